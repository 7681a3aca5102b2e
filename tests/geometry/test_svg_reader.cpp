// The SVG reader on whole documents: sizing, styles, references, shapes, bad input, and the
// real drawings made by other tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "svg_reader.h"

namespace fs = std::filesystem;
using geometry::bbox;
using geometry::Box;
using geometry::is_closed;
using geometry::load_svg;
using geometry::Polys;

namespace {

// Writes small SVG documents to a temporary folder, reads them back with load_svg and compares the
// polylines by count, closedness and bounding box. Most tests go through svg, which wraps a body
// in a root element, and read_svg_text, which keeps the folder alive for the duration of the read.
// Expected values are written in user units or millimetres with y down and turned over in the
// check, since the reader returns y up. The last test does the same with drawings listed in a
// manifest.
constexpr double K = 25.4 / 96.0;

// A temporary folder of this test process, removed at the end.
class TempDir {
 public:
    // The process id keeps parallel test processes apart, and the counter keeps apart several
    // folders of one process, so no two tests write over each other's t.svg.
    TempDir() {
        static std::atomic<int> n{0};
        path_ = fs::temp_directory_path() / ("vm_svg_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With an error code remove_all reports a failure there and doesn't throw it; an exception
        // leaving a destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path write(const std::string& name, const std::string& text) const {
        const fs::path p = path_ / name;
        // Binary mode keeps the bytes as given on platforms that translate line ends. The stream
        // is a temporary, so it is flushed and closed at the end of this statement, before the
        // caller opens the path.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

 private:
    fs::path path_;
};

Polys read_svg_text(const std::string& text) {
    // The folder must outlive the read: the return value is complete before dir is destroyed and
    // the file removed.
    TempDir dir;
    return load_svg(dir.write("t.svg", text).string());
}

// Both namespaces are declared here, so bodies can use plain SVG names and xlink:href. The body is
// pasted in unescaped and must be well-formed XML by itself.
std::string svg(const std::string& body, const std::string& root_attrs = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + root_attrs +
           ">" + body + "</svg>";
}

int closed_count(const Polys& polys) {
    int n = 0;
    for (const auto& p : polys) n += is_closed(p) ? 1 : 0;
    return n;
}

void expect_box(const Box& got, const Box& want, double tol, const std::string& what) {
    EXPECT_NEAR(got.min_x, want.min_x, tol) << what;
    EXPECT_NEAR(got.min_y, want.min_y, tol) << what;
    EXPECT_NEAR(got.max_x, want.max_x, tol) << what;
    EXPECT_NEAR(got.max_y, want.max_y, tol) << what;
}

// Largest distance of a ring's points from a centre, and the smallest.
std::pair<double, double> radius_range(const geometry::Polyline& p, geometry::Point c) {
    // Start values that the first point replaces; a ring without points would come back as {1e300,
    // 0} and fail any comparison with a real radius.
    double lo = 1e300, hi = 0;
    for (const auto& q : p) {
        const double r = geometry::dist(q, c);
        lo = std::min(lo, r), hi = std::max(hi, r);
    }
    // The smallest distance comes first, as the callers' [lo, hi] expects.
    return {lo, hi};
}

}  // namespace

TEST(SvgDocument, MillimetreViewBoxGivesRectangleAndCircleInMillimetres) {
    // 100 mm over a viewBox 100 wide makes one user unit one millimetre, so the numbers in the
    // shapes can be compared directly.
    const Polys got = read_svg_text(svg("<rect width='100' height='50'/><circle cx='50' cy='25' r='10'/>",
                                        "width='100mm' height='50mm' viewBox='0 0 100 50'"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(is_closed(got[0]));
    EXPECT_TRUE(is_closed(got[1]));
    expect_box(bbox({got[0]}), {0, -50, 100, 0}, 1e-9, "rect");
    // Four corners and the first one again, as a closed ring repeats its start.
    EXPECT_EQ(got[0].size(), 5u);
    // The centre (50, 25) is at y -25 after the flip. Chord ends lie on the circle itself, so the
    // nearest and the farthest point are both at 10 mm.
    const auto [lo, hi] = radius_range(got[1], {50, -25});
    EXPECT_NEAR(lo, 10.0, 1e-9);
    EXPECT_NEAR(hi, 10.0, 1e-9);
    // four quarter arcs of 15.7 mm each, at one chord per half millimetre
    EXPECT_EQ(got[1].size(), 1u + 4 * 32);
}

TEST(SvgDocument, UserUnitsWithoutPhysicalSizeArePixels) {
    const Polys got = read_svg_text(svg("<rect x='0' y='0' width='100' height='100'/>"));
    ASSERT_EQ(got.size(), 1u);
    // Without a size or viewBox one user unit is one pixel, so 100 of them come to 26.458 mm.
    expect_box(bbox(got), {0, -100 * K, 100 * K, 0}, 1e-12, "square");
    EXPECT_LT(100 * K, 26.5);
}

// Root sizing: width/height units against the viewBox and preserveAspectRatio.
TEST(SvgDocument, RootSizeAndViewBoxTable) {
    struct Case {
        const char* name;
        const char* root;
        Box want;  // of a rect covering the user square 0..10
    };
    // For 40 x 20 mm over a 10 x 10 viewBox the scales are 4 and 2. Meet takes 2: the square is 20
    // mm wide and half of the spare 20 mm puts it at x 10 to 30. Slice takes 4: the square is 40
    // mm high, 10 mm stick out at either end, and y runs from -30 to 10. With only a width, the
    // scale of 2 holds for both axes.
    const Case cases[] = {
        {"mm", "width='20mm' height='20mm' viewBox='0 0 10 10'", {0, -20, 20, 0}},
        {"cm", "width='2cm' height='2cm' viewBox='0 0 10 10'", {0, -20, 20, 0}},
        {"in", "width='1in' height='1in' viewBox='0 0 10 10'", {0, -25.4, 25.4, 0}},
        {"pt", "width='72pt' height='72pt' viewBox='0 0 10 10'", {0, -25.4, 25.4, 0}},
        {"pc", "width='6pc' height='6pc' viewBox='0 0 10 10'", {0, -25.4, 25.4, 0}},
        {"px", "width='96px' height='96px' viewBox='0 0 10 10'", {0, -25.4, 25.4, 0}},
        {"no unit", "width='96' height='96' viewBox='0 0 10 10'", {0, -25.4, 25.4, 0}},
        {"size without viewBox", "width='100mm' height='100mm'", {0, -10 * K, 10 * K, 0}},
        {"viewBox only, offset", "viewBox='5 5 10 10'", {-5 * K, -5 * K, 5 * K, 5 * K}},
        {"meet centres", "width='40mm' height='20mm' viewBox='0 0 10 10'", {10, -20, 30, 0}},
        {"xMinYMin meet",
         "width='40mm' height='20mm' viewBox='0 0 10 10' preserveAspectRatio='xMinYMin'",
         {0, -20, 20, 0}},
        {"xMaxYMax meet",
         "width='40mm' height='20mm' viewBox='0 0 10 10' preserveAspectRatio='xMaxYMax meet'",
         {20, -20, 40, 0}},
        {"slice",
         "width='40mm' height='20mm' viewBox='0 0 10 10' preserveAspectRatio='xMidYMid slice'",
         {0, -30, 40, 10}},
        {"none stretches",
         "width='40mm' height='20mm' viewBox='0 0 10 10' preserveAspectRatio='none'",
         {0, -20, 40, 0}},
        {"only width", "width='20mm' viewBox='0 0 10 5'", {0, -20, 20, 0}},
        {"percent is no size", "width='100%' height='100%' viewBox='0 0 10 10'", {0, -10 * K, 10 * K, 0}},
    };
    for (const Case& c : cases) {
        const Polys got = read_svg_text(svg("<rect width='10' height='10'/>", c.root));
        // One polyline is needed before its box means anything; the name tells which row stopped
        // the test.
        ASSERT_EQ(got.size(), 1u) << c.name;
        expect_box(bbox(got), c.want, 1e-9, c.name);
    }
}

TEST(SvgDocument, PathMoveTwoLinesCloseIsOneClosedRingOfFourPoints) {
    // The close has to add the way back to 0,0 itself, which makes three given corners four
    // points.
    const Polys got = read_svg_text(svg("<path d='M 0 0 L 10 0 L 10 10 Z'/>"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 4u);
    EXPECT_TRUE(is_closed(got[0]));
    // a third line back to the start instead of Z: same points, the end equal to the start
    const Polys open = read_svg_text(svg("<path d='M 0 0 L 10 0 L 10 10 L 0 0'/>"));
    ASSERT_EQ(open.size(), 1u);
    // Compared point for point without a tolerance, so Z and a written line back must give
    // identical coordinates.
    EXPECT_EQ(open[0], got[0]);
}

// Which of three shapes (ids a, b, c) are read, given styles and structure.
TEST(SvgDocument, VisibilityDisplayAndNotDrawnContainersTable) {
    struct Case {
        const char* name;
        const char* body;
        // The number of polylines read, one per visible shape; shapes lying on top of each other
        // count separately.
        int want;
    };
    // Held in a variable that outlives the table, since the last row keeps just a pointer into it.
    const std::string three = "<rect width='1' height='1'/><rect width='2' height='2'/><rect width='3' height='3'/>";
    // Two rules are told apart here: visibility is inherited and a child may turn it on again,
    // while display none removes the whole subtree. For one property the order of strength is
    // presentation attribute, sheet rule by type, class and id, style attribute, then !important;
    // between equal selectors the later rule wins. Selectors with a descendant part are passed
    // over, so their shape stays.
    const Case cases[] = {
        {"hidden parent", "<g visibility='hidden'><rect width='1' height='1'/></g><rect width='2' height='2'/>", 1},
        {"child visible again",
         "<g style='visibility:hidden'><rect width='1' height='1'/><rect visibility='visible' width='2' "
         "height='2'/></g>",
         1},
        {"collapse", "<rect visibility='collapse' width='1' height='1'/>", 0},
        {"display none subtree",
         "<g display='none'><rect width='1' height='1'/><g><rect width='1' height='1'/></g></g>", 0},
        {"display none via class",
         "<style>.cls-1{display:none}</style><rect class='a cls-1' width='1' height='1'/>"
         "<rect class='cls-2' width='1' height='1'/>",
         1},
        {"display none via id", "<style>#x{display:none}</style><rect id='x' width='1' height='1'/>", 0},
        {"display none via type", "<style>circle{display:none}</style><circle r='1'/><rect width='1' height='1'/>", 1},
        {"grouped selectors",
         "<style>.p, #q, ellipse { display: none }</style><rect class='p' width='1' height='1'/>"
         "<rect id='q' width='1' height='1'/><ellipse rx='1' ry='1'/><rect width='1' height='1'/>",
         1},
        {"compound selector",
         "<style>rect.p{display:none}</style><rect class='p' width='1' height='1'/><circle class='p' r='1'/>", 1},
        {"descendant selector not applied", "<style>g rect{display:none}</style><g><rect width='1' height='1'/></g>",
         1},
        {"cdata sheet",
         "<style><![CDATA[ /* c */ .h{visibility:hidden} ]]></style><rect class='h' width='1' height='1'/>", 0},
        {"other sheet type ignored",
         "<style type='text/x-other'>rect{display:none}</style><rect width='1' height='1'/>", 1},
        {"style attribute beats sheet",
         "<style>#a{display:none}</style><rect id='a' style='display:inline' width='1' height='1'/>", 1},
        {"important beats style attribute",
         "<style>#a{display:none !important}</style><rect id='a' style='display:inline' width='1' height='1'/>", 0},
        {"id beats class",
         "<style>#a{visibility:visible} .c{visibility:hidden}</style><rect id='a' class='c' width='1' height='1'/>", 1},
        {"later rule wins",
         "<style>.c{visibility:hidden} .c{visibility:visible}</style><rect class='c' width='1' height='1'/>", 1},
        {"sheet beats presentation attribute",
         "<style>.c{visibility:hidden}</style><rect class='c' visibility='visible' width='1' height='1'/>", 0},
        {"unclosed last block still applies",
         "<style>rect{visibility:visible} .h{display:none</style><rect class='h' width='1' height='1'/>", 0},
        {"import line skipped",
         "<style>@import url(x.css); .h{display:none}</style><rect class='h' width='1' height='1'/>", 0},
        {"media block skipped",
         "<style>@media print { rect{display:none} } circle{display:none}</style><rect width='1' height='1'/><circle "
         "r='1'/>",
         1},
        {"defs clipPath pattern mask symbol",
         "<defs><rect width='1' height='1'/></defs><clipPath><rect width='1' height='1'/></clipPath>"
         "<pattern><rect width='1' height='1'/></pattern><mask><rect width='1' height='1'/></mask>"
         "<symbol><rect width='1' height='1'/></symbol>",
         0},
        {"text and image are not shapes", "<text x='1' y='1'>A</text><image width='5' height='5'/>", 0},
        {"switch draws its first child only", "<switch><circle r='4'/><rect width='1' height='1'/></switch>", 1},
        {"switch passes over a child that needs an extension",
         "<switch><foreignObject requiredExtensions='http://ns.adobe.com/AdobeIllustrator/10.0/' width='1' height='1'/>"
         "<g><rect width='1' height='1'/><rect width='2' height='2'/></g><rect width='3' height='3'/></switch>",
         2},
        {"unknown element with its children",
         "<foo><rect width='1' height='1'/></foo><a><rect width='1' height='1'/></a>", 1},
        {"three shapes", three.c_str(), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_svg_text(svg(c.body)).size(), static_cast<std::size_t>(c.want)) << c.name;
    }
}

TEST(SvgDocument, ElementsWithAPrefixOfTheSvgNamespaceAreRead) {
    const Polys got = read_svg_text(
        "<ns0:svg xmlns:ns0='http://www.w3.org/2000/svg' xmlns:other='urn:x'>"
        "<ns0:g><ns0:rect width='1' height='1'/></ns0:g><other:rect width='1' height='1'/>"
        "<svg:circle xmlns:svg='http://www.w3.org/2000/svg' r='1'/></ns0:svg>");
    // The namespace decides, not the prefix: ns0:rect and svg:circle are bound to the SVG one and
    // count, while other:rect is bound to urn:x and doesn't.
    EXPECT_EQ(got.size(), 2u);
}

TEST(SvgDocument, UseIsExpandedInPlaceWithOffsetAndTransform) {
    const Polys got =
        read_svg_text(svg("<defs><rect id='r' width='10' height='10'/></defs>"
                          "<use href='#r' x='20' y='0'/><use xlink:href='#r' transform='translate(0,30)' x='5'/>"
                          "<symbol id='s' viewBox='0 0 1 1'><rect width='1' height='1'/></symbol><use href='#s' x='50' "
                          "width='4' height='4'/>"
                          "<use href='#r' transform='scale(2)' x='10'/>"));
    // One ring for each use, in document order; the definitions inside defs and symbol add none of
    // their own.
    ASSERT_EQ(got.size(), 4u);
    expect_box(bbox({got[0]}), {20 * K, -10 * K, 30 * K, 0}, 1e-9, "href with x");
    // x 5 and the translation by 30 add up: the rect covers 5 to 15 across and 30 to 40 down,
    // which the flip turns into -40 to -30.
    expect_box(bbox({got[1]}), {5 * K, -40 * K, 15 * K, -30 * K}, 1e-9, "xlink:href with transform and x");
    // The symbol's viewBox of 1 x 1 is fitted into 4 x 4, so its unit rect becomes 4 px wide,
    // starting at x 50.
    expect_box(bbox({got[2]}), {50 * K, -4 * K, 54 * K, 0}, 1e-9, "symbol through use");
    // x and y move the target inside the use's own transform
    expect_box(bbox({got[3]}), {20 * K, -20 * K, 40 * K, 0}, 1e-9, "x under the use's scale");
}

TEST(SvgDocument, UseInheritsVisibilityFromTheUseNotFromItsDefinition) {
    const Polys got =
        read_svg_text(svg("<g visibility='hidden'><rect id='r' width='10' height='10'/></g>"
                          "<use href='#r' visibility='visible'/><use href='#r'/>"));
    // The rect in the hidden group is not drawn in place, but each use draws it once: the first
    // states visible itself, the second takes it from the root. Visibility taken from the
    // definition's parent would lose the second.
    EXPECT_EQ(got.size(), 2u);
}

TEST(SvgDocument, TransformsOfNestedGroupsAndElementsCompose) {
    struct Case {
        const char* name;
        const char* body;
        Box want;  // in user units, before the y flip
    };
    // In a list the rightmost transform meets the point first: translate(10,0) scale(2) sends 0 to
    // 1 to 10 to 12, and the reverse order sends it to 20 to 22. rotate(90) maps (x, y) to (-y,
    // x), so a 2 x 1 rect covers x -1 to 0 and y 0 to 2. One unknown name voids the whole list,
    // the sound translate before it included.
    const Case cases[] = {
        {"translate", "<rect transform='translate(10 20)' width='1' height='1'/>", {10, 20, 11, 21}},
        {"translate x only", "<rect transform='translate(10)' width='1' height='1'/>", {10, 0, 11, 1}},
        {"scale one", "<rect transform='scale(3)' width='1' height='1'/>", {0, 0, 3, 3}},
        {"scale two", "<rect transform='scale(2,-1)' width='1' height='1'/>", {0, -1, 2, 0}},
        {"rotate", "<rect transform='rotate(90)' width='2' height='1'/>", {-1, 0, 0, 2}},
        {"rotate about centre", "<rect transform='rotate(180 5 5)' width='1' height='1'/>", {9, 9, 10, 10}},
        {"skewX", "<rect transform='skewX(45)' width='1' height='1'/>", {0, 0, 2, 1}},
        {"skewY", "<rect transform='skewY(45)' width='1' height='1'/>", {0, 0, 1, 2}},
        {"matrix", "<rect transform='matrix(1 0 0 1 7 8)' width='1' height='1'/>", {7, 8, 8, 9}},
        {"list applies right to left",
         "<rect transform='translate(10,0) scale(2)' width='1' height='1'/>",
         {10, 0, 12, 2}},
        {"list with commas", "<rect transform='scale(2),translate(10,0)' width='1' height='1'/>", {20, 0, 22, 2}},
        {"nested groups",
         "<g transform='translate(100 0)'><g transform='scale(2)'><rect transform='translate(1 1)' width='1' "
         "height='1'/></g></g>",
         {102, 2, 104, 4}},
        {"invalid list is ignored", "<rect transform='translate(10,0) bogus(3)' width='1' height='1'/>", {0, 0, 1, 1}},
        {"nested svg",
         "<svg x='10' y='10' width='20' height='20' viewBox='0 0 2 2'><rect width='1' height='1'/></svg>",
         {10, 10, 20, 20}},
    };
    for (const Case& c : cases) {
        const Polys got = read_svg_text(svg(c.body));
        ASSERT_EQ(got.size(), 1u) << c.name;
        // The flip swaps the ends of the y range: user y 20 to 21 becomes -21 to -20, so the new
        // minimum comes from the old maximum.
        expect_box(bbox(got), {c.want.min_x * K, -c.want.max_y * K, c.want.max_x * K, -c.want.min_y * K}, 1e-9, c.name);
    }
}

// Outlines of the basic shapes: count of polylines, closedness and box in user units.
TEST(SvgDocument, BasicShapesTable) {
    struct Case {
        const char* name;
        const char* body;
        int polylines;
        // How many of the polylines are closed; line and polyline stay open, which the box alone
        // would not show.
        int closed;
        Box want;
    };
    // A zero or negative size draws nothing, but a negative corner radius just counts as not
    // given. In the row in mm the document has no size, so lengths become pixels at 96 / 25.4 =
    // 3.78 per millimetre before they are compared.
    const Case cases[] = {
        {"rect rx only rounds both", "<rect width='10' height='10' rx='2'/>", 1, 1, {0, 0, 10, 10}},
        {"rect radii clamped to half", "<rect width='10' height='4' rx='20' ry='20'/>", 1, 1, {0, 0, 10, 4}},
        {"rect negative rx is auto", "<rect width='10' height='10' rx='-2' ry='3'/>", 1, 1, {0, 0, 10, 10}},
        {"rect zero width", "<rect width='0' height='10'/>", 0, 0, {}},
        {"rect negative height", "<rect width='5' height='-10'/>", 0, 0, {}},
        {"rect in mm",
         "<rect x='1mm' width='10mm' height='10mm'/>",
         1,
         1,
         {96 / 25.4, 0, 11 * 96 / 25.4, 10 * 96 / 25.4}},
        {"circle", "<circle cx='5' cy='5' r='5'/>", 1, 1, {0, 0, 10, 10}},
        {"circle negative r", "<circle r='-5'/>", 0, 0, {}},
        {"ellipse", "<ellipse cx='10' cy='5' rx='10' ry='5'/>", 1, 1, {0, 0, 20, 10}},
        {"ellipse ry auto", "<ellipse cx='3' cy='3' rx='3'/>", 1, 1, {0, 0, 6, 6}},
        {"ellipse zero rx", "<ellipse rx='0' ry='5'/>", 0, 0, {}},
        {"line", "<line x1='1' y1='2' x2='3' y2='4'/>", 1, 0, {1, 2, 3, 4}},
        {"polyline", "<polyline points='0,0 10,0 10,10'/>", 1, 0, {0, 0, 10, 10}},
        {"polyline odd count drops last", "<polyline points='0,0 10,0 10,10 5'/>", 1, 0, {0, 0, 10, 10}},
        {"polygon", "<polygon points='0 0 10 0 10 10'/>", 1, 1, {0, 0, 10, 10}},
        {"polygon single point", "<polygon points='3 3'/>", 0, 0, {}},
    };
    for (const Case& c : cases) {
        const Polys got = read_svg_text(svg(c.body));
        ASSERT_EQ(static_cast<int>(got.size()), c.polylines) << c.name;
        EXPECT_EQ(closed_count(got), c.closed) << c.name;
        // Nothing was drawn, as the row expects, so there is no box to compare.
        if (got.empty()) continue;
        expect_box(bbox(got), {c.want.min_x * K, -c.want.max_y * K, c.want.max_x * K, -c.want.min_y * K}, 1e-9, c.name);
    }
}

// Corner radii by their area: a rounded rectangle of w x h with radii rx, ry encloses
// w*h - (4 - pi)*rx*ry. Units are millimetres here.
TEST(SvgDocument, RectCornerRadiiTable) {
    struct Case {
        const char* name;
        const char* radii;
        double rx, ry;  // the radii the outline must have
    };
    // A missing radius copies the other before clamping, and each is then clamped to half of its
    // own side: rx 40 gives ry 40, which the height of 60 cuts to 30 while rx stays. With rx 0 the
    // corners are square whatever ry says.
    const Case cases[] = {
        {"rx only: ry equals it", "rx='10'", 10, 10},
        {"ry only: rx equals it", "ry='10'", 10, 10},
        {"both given", "rx='20' ry='10'", 20, 10},
        {"both clamped to half the sides", "rx='80' ry='80'", 50, 30},
        {"rx only, then each clamped to its own side", "rx='40'", 40, 30},
        {"negative rx counts as not given", "rx='-5' ry='10'", 10, 10},
        {"zero rx gives square corners", "rx='0' ry='10'", 0, 0},
        {"percent of the viewport", "rx='10%'", 10, 10},
        {"none", "", 0, 0},
    };
    for (const Case& c : cases) {
        // The viewBox makes units millimetres, and its width of 100 is what the 10% is taken of.
        const Polys got = read_svg_text(svg(std::string("<rect width='100' height='60' ") + c.radii + "/>",
                                            "width='100mm' height='100mm' viewBox='0 0 100 100'"));
        ASSERT_EQ(got.size(), 1u) << c.name;
        ASSERT_TRUE(is_closed(got[0])) << c.name;
        // Twice the signed area by the shoelace formula: the cross products of neighbouring points
        // are summed. The loop stops one short because the last point repeats the first and so
        // closes the sum.
        double twice_area = 0;
        for (std::size_t i = 0; i + 1 < got[0].size(); ++i) {
            twice_area += got[0][i].x * got[0][i + 1].y - got[0][i + 1].x * got[0][i].y;
        }
        // The sign depends on the direction of the ring, so it is dropped. For radii 20 and 10 the
        // area is 6000 - 0.858 * 200 = 5828.3. Chords cut a little off each corner, which the
        // tolerance of 1 covers, while radii 10 and 10 taken for square corners would be off by
        // 86.
        EXPECT_NEAR(std::fabs(twice_area) / 2, 6000 - (4 - std::numbers::pi) * c.rx * c.ry, 1.0) << c.name;
        // Rounding takes nothing from the extent, so the box is the same for every row.
        expect_box(bbox(got), {0, -60, 100, 0}, 1e-9, c.name);
    }
}

TEST(SvgDocument, BadInputGivesAClearErrorOrWhatIsSound) {
    TempDir dir;
    EXPECT_THROW(load_svg((fs::path("/nonexistent") / "x.svg").string()), std::runtime_error);
    try {
        load_svg(dir.write("bad.svg", "<svg xmlns='http://www.w3.org/2000/svg'>\n<rect width='1'\n<g></svg>").string());
        FAIL() << "malformed XML was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("XML"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("red 3"), std::string::npos) << e.what();
    }
    try {
        load_svg(dir.write("html.svg", "<html><body/></html>").string());
        FAIL() << "a non-SVG root was accepted";
    } catch (const std::runtime_error& e) {
        // The message must name the root element it found, so that a user sees what kind of file
        // was opened.
        EXPECT_NE(std::string(e.what()).find("<html>"), std::string::npos) << e.what();
    }
    EXPECT_THROW(load_svg(dir.write("empty.svg", "").string()), std::runtime_error);
}

TEST(SvgDocument, CircularUseReferencesEndAndSoundShapesStay) {
    // A reference back to an element that is being expanded ends there and keeps what was drawn so
    // far. References to a missing id or without a # draw nothing and are no error.
    const Polys got =
        read_svg_text(svg("<use id='self' href='#self'/>"
                          "<g id='ancestor'><rect width='1' height='1'/><use href='#ancestor'/></g>"
                          "<g id='a'><use href='#b'/></g><g id='b'><circle r='1'/><use href='#a'/></g>"
                          "<use href='#missing'/><use href='no-hash'/>"));
    // the rect once, and the circle as drawn in place plus once through a's use of b
    EXPECT_EQ(got.size(), 3u);
}

TEST(SvgDocument, ExponentialUseFanOutIsRefusedWithAMessage) {
    std::string body = "<defs><rect id='l0' width='1' height='1'/>";
    // Each level uses the one below twice, so level i stands for 2^i rects and level 30 for
    // 1073741824, from a document of a few kilobytes.
    for (int i = 1; i <= 30; ++i) {
        const std::string prev = "#l" + std::to_string(i - 1);
        body += "<g id='l" + std::to_string(i) + "'><use href='" + prev + "'/><use href='" + prev + "'/></g>";
    }
    // Definitions are not drawn, so this one use is what sets off the expansion.
    body += "</defs><use href='#l30'/>";
    EXPECT_THROW(read_svg_text(svg(body)), std::runtime_error);
}

TEST(SvgDocument, TenThousandNestedGroupsAreWalkedWithoutOverflow) {
    std::string body;
    for (int i = 0; i < 10000; ++i) body += "<g transform='translate(1 0)'>";
    body += "<rect width='1' height='1'/>";
    // The groups are closed again to keep the document well-formed; the depth of 10000 is what
    // strains a reader that calls itself for each level.
    for (int i = 0; i < 10000; ++i) body += "</g>";
    const Polys got = read_svg_text(svg(body));
    ASSERT_EQ(got.size(), 1u);
    // Each group moves by 1 px, so the offset shows that none was skipped: 10000 px are 2645.83
    // mm. The tolerance is wider than elsewhere for the rounding of so many composed transforms.
    EXPECT_NEAR(bbox(got).min_x, 10000 * K, 1e-6);
}

TEST(SvgDocument, CoordinatesBeyondTheLimitRefuseTheDrawing) {
    // user units are millimetres here, so that the limit of 1000000 mm can be written as it is
    const std::string mm = "width='10mm' height='10mm' viewBox='0 0 10 10'";
    struct Case {
        const char* name;
        std::string body;
        std::string root;
    };
    // The limit holds for more than end points. The quadratic with its control at y 2000000 rises
    // to just 1000000 itself, yet is refused for the control. The large arc of radius 600000 has
    // its ends 1 mm apart and still reaches about 1200000 mm away. Offsets of groups and uses
    // count as well.
    const Case cases[] = {
        {"a line just past the limit", "<path d='M 0 0 L 1000001 0'/>", mm},
        {"a negative coordinate past the limit", "<path d='M 0 0 L 0 -1000001'/>", mm},
        {"an overflowing coordinate", "<path d='M 0 0 L 1e999 1'/>", ""},
        {"a scale of 1e300", "<rect transform='scale(1e300)' width='1' height='1'/>", ""},
        {"a 1e308 scale overflowing to infinity", "<rect transform='scale(1e308)' width='1e308' height='1'/>", ""},
        {"curve points of 1e200", "<path d='M0 0 C 0 1e200 1e200 1e200 1e200 0'/>", ""},
        {"a control point past the limit", "<path d='M0 0 Q 500000 2000000 10 0'/>", mm},
        {"a circle of radius 1e12 mm", "<circle r='1e12'/>", mm},
        {"a group moved 2 km away", "<g transform='translate(2000000 0)'><rect width='1' height='1'/></g>", mm},
        {"an arc whose ends are near but whose body is not", "<path d='M 0 0 A 600000 600000 0 1 1 1 0'/>", mm},
        {"a use moved past the limit", "<rect id='r' width='1' height='1'/><use href='#r' x='1500000'/>", mm},
    };
    for (const Case& c : cases) {
        try {
            read_svg_text(svg(c.body, c.root));
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "read without complaint: " << c.name;
        } catch (const std::runtime_error& e) {
            // The whole text is compared, so a refusal for another reason, such as too many
            // points, doesn't pass for this one.
            EXPECT_STREQ(e.what(), "Crtezot ima koordinata nad 1000000 mm.") << c.name;
        }
    }
    // The other side of the limit: 999999 mm in both directions is still read, with its
    // coordinates kept.
    const Polys inside = read_svg_text(svg("<path d='M 0 0 L 999999 0 L 999999 -999999'/>", mm));
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_NEAR(bbox(inside).max_x, 999999, 1e-6);
}

TEST(SvgDocument, ShapesThatAreNeverDrawnAreNotCheckedAgainstTheLimit) {
    // Each of the first three rects would break the limit if it were drawn, so one polyline and no
    // exception shows that the check comes after visibility.
    const Polys got = read_svg_text(
        svg("<defs><rect width='1e300' height='1'/></defs><rect visibility='hidden' width='1e300' height='1'/>"
            "<rect display='none' width='1e300' height='1'/><rect width='1' height='1'/>"));
    EXPECT_EQ(got.size(), 1u);
}

TEST(SvgDocument, UnreadableNumbersFollowSvgRules) {
    struct Case {
        const char* name;
        const char* body;
        int want;
    };
    // Words such as nan and inf are not numbers in SVG: in path data they end the reading, and as
    // a radius or width they leave nothing to draw. Arc radii are more lenient: their sign is
    // dropped, and even 1e308 must give one polyline and not a refusal.
    const Case cases[] = {
        {"NaN coordinate", "<path d='M NaN 0 L 1 1'/>", 0},  // not a number token: data stops at once
        {"huge arc radii draw the chord's arc", "<path d='M0 0 A 1e308 1e308 0 0 1 10 0'/>", 1},
        {"negative arc radii are taken positive", "<path d='M0 0 A -5 -5 0 0 1 10 0'/>", 1},
        {"circle NaN radius", "<circle r='nan'/>", 0},
        {"rect inf width", "<rect width='inf' height='1'/>", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(read_svg_text(svg(c.body)).size()), c.want) << c.name;
    }
}

TEST(SvgDocument, TheLimitIsCheckedBeforeCurvesAreFlattened) {
    // 300 curves of about 2 km need 30 million points, past the drawing's limit of points;
    // the coordinate past the limit at the end of the same path is what the reader reports.
    const std::string mm = "width='10mm' height='10mm' viewBox='0 0 10 10'";
    // Every coordinate of the curves stays within 900000, so the final line is the only part of
    // the path past the coordinate limit.
    std::string d = "M0 0";
    for (int i = 0; i < 300; ++i) d += " C 0 900000 900000 900000 900000 0";
    try {
        read_svg_text(svg("<path d='" + d + " L 1000001 0'/>", mm));
        FAIL() << "read without complaint";
    } catch (const std::runtime_error& e) {
        // Flattening first would run into the limit of points and give another message, so the
        // exact text proves the order of the two checks.
        EXPECT_STREQ(e.what(), "Crtezot ima koordinata nad 1000000 mm.");
    }
}

TEST(SvgDocument, DoctypeEntitiesAreNeverExpanded) {
    // One entity holds a whole rect and the other path data, so expansion in element content and
    // in an attribute are both covered.
    const std::string text =
        "<?xml version='1.0'?>\n"
        "<!DOCTYPE svg [ <!ENTITY shape \"<rect width='10' height='10'/>\"> <!ENTITY d \"M0 0 L 5 5\"> ]>\n"
        "<svg xmlns='http://www.w3.org/2000/svg'>&shape;<path d='&d;'/><path d='M0 0 L1 1'/></svg>";
    const Polys got = read_svg_text(text);
    ASSERT_EQ(got.size(), 1u);  // only the literal path
    // The literal path ends at 1 px; an expanded rect would reach 10 px and expanded path data 5.
    EXPECT_NEAR(bbox(got).max_x, K, 1e-12);
}

// The real drawings of the shared fixtures, against the counts and boxes of independent readers.
TEST(SvgFixtures, ManifestCountsAndBoxes) {
    const fs::path dir = fs::path(VOLMARIN_FIXTURES) / "drawings";
    // The drawings are shared and may not be there, so the test is skipped and not failed without
    // them.
    if (!fs::exists(dir / "manifest.tsv")) GTEST_SKIP() << "shared fixtures not found at " << dir;
    std::ifstream manifest(dir / "manifest.tsv");
    std::string line;
    std::getline(manifest, line);  // header
    int checked = 0;
    while (std::getline(manifest, line)) {
        std::istringstream row(line);
        std::string file, kind, source, what, box_text, closed_text, open_text;
        std::getline(row, file, '\t');
        std::getline(row, kind, '\t');
        std::getline(row, source, '\t');
        std::getline(row, what, '\t');
        std::getline(row, box_text, '\t');
        std::getline(row, closed_text, '\t');
        std::getline(row, open_text, '\t');
        if (kind != "svg") continue;
        Box want;
        // The box field holds four numbers separated by blanks, in the order min x, min y, max x,
        // max y, in millimetres with y up as load_svg returns them.
        std::istringstream(box_text) >> want.min_x >> want.min_y >> want.max_x >> want.max_y;
        const Polys got = load_svg((dir / file).string());
        const int closed = closed_count(got);
        EXPECT_EQ(closed, std::stoi(closed_text)) << file;
        // load_svg returns open lines beside closed rings, so whatever isn't closed is open.
        EXPECT_EQ(static_cast<int>(got.size()) - closed, std::stoi(open_text)) << file;
        const Box b = bbox(got);
        const double extent = std::max(want.max_x - want.min_x, want.max_y - want.min_y);
        // The allowance grows with the drawing: 0.05 mm plus a thousandth of the longer side,
        // which makes 0.25 mm for a drawing of 200 mm.
        expect_box(b, want, 0.05 + 0.001 * extent, file);
        ++checked;
    }
    // Without this a manifest with no svg rows, or just a header, would pass with nothing
    // compared.
    EXPECT_GT(checked, 0);
}
