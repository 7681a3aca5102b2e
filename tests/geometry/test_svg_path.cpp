// Path data, outline segments and the conversion of one shape into polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "svg_flatten.h"
#include "svg_path.h"

using namespace geometry;
using namespace geometry::svg;

namespace {

// Checks path data and flattening one stage at a time. Path strings go through parse into
// segments, whose kinds and end points are compared with tables; single segments are then measured
// with length and point_at. The flattening tests build their segments by hand and pass them to
// shape_polylines, so their results don't depend on the parser. Segments are in pixels with y
// down, polylines in millimetres with y up, and K is the factor between the two.
constexpr double K = 25.4 / 96.0;
constexpr double PI = std::numbers::pi;

// Runs a whole path string through a fresh PathBuilder and takes its segments. Data that breaks
// off at an error gives the segments before it, so callers see a shorter list and not an
// exception.
std::vector<Segment> parse(const std::string& d, const Affine& ctm = {}) {
    PathBuilder b(ctm);
    parse_path_data(d, b);
    return b.take();
}

// One letter per segment kind and the end points, e.g. "M L Z".
std::string kinds(const std::vector<Segment>& segs) {
    // Indexed by the alternative the variant holds, so this order must follow the order of the
    // types in Segment; a type added or moved there needs the same change here.
    static constexpr const char* letters[] = {"M", "L", "Z", "Q", "C", "A"};
    std::string out;
    for (const Segment& s : segs) out += std::string(out.empty() ? "" : " ") + letters[s.index()];
    return out;
}

std::vector<Point> ends(const std::vector<Segment>& segs) {
    std::vector<Point> out;
    for (const Segment& s : segs) out.push_back(end_point(s));
    return out;
}

void expect_point(const Point& got, const Point& want, double tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
}

}  // namespace

TEST(SvgPathData, CommandsNumbersAndRepeatsTable) {
    struct Case {
        const char* name;
        const char* d;
        const char* kinds;
        // End point of each segment in turn. A close has one too, the start of its subpath: the
        // first row below ends at 0,0 after its Z.
        std::vector<Point> ends;
    };
    // In the compact row a second point or a sign starts a new number: ".5.5" is 0.5 and 0.5,
    // "1e-3-2E1" is 0.001 and -20, and the pair left over makes an implicit line. In "1110 0" each
    // arc flag takes one digit, so it reads as flags 1 and 1, then x 10 and y 0.
    const Case cases[] = {
        {"absolute lines and close", "M 0 0 L 10 0 L 10 10 Z", "M L L Z", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
        {"relative lines", "m 1 1 l 2 0 0 2 z", "M L L Z", {{1, 1}, {3, 1}, {3, 3}, {1, 1}}},
        {"implicit line after move", "M 30 40 150 160 100 50", "M L L", {{30, 40}, {150, 160}, {100, 50}}},
        {"implicit relative line after m", "m 1 1 2 2 3 3", "M L L", {{1, 1}, {3, 3}, {6, 6}}},
        {"H and V, absolute and relative", "M1 2H5V7h-1v-2", "M L L L L", {{1, 2}, {5, 2}, {5, 7}, {4, 7}, {4, 5}}},
        {"compact numbers", "M.5.5L1e-3-2E1 .5-.5", "M L L", {{0.5, 0.5}, {0.001, -20}, {0.5, -0.5}}},
        {"signs glue numbers", "M10-20l-5-5", "M L", {{10, -20}, {5, -25}}},
        {"commas and newlines", "M 1,2\n\tL3,4", "M L", {{1, 2}, {3, 4}}},
        {"repeated cubic", "M0 0C1 1 2 1 3 0 4 -1 5 -1 6 0", "M C C", {{0, 0}, {3, 0}, {6, 0}}},
        {"relative cubic and smooth", "M0 0c1 1 2 1 3 0s2-1 3 0", "M C C", {{0, 0}, {3, 0}, {6, 0}}},
        {"quadratic and smooth", "M0 0Q1 1 2 0T4 0t2 0", "M Q Q Q", {{0, 0}, {2, 0}, {4, 0}, {6, 0}}},
        {"arc flags without separators", "M0 0A5 5 0 1110 0", "M A", {{0, 0}, {10, 0}}},
        {"relative arc with packed flags", "M0 0a5,5 0 0,1 10,0", "M A", {{0, 0}, {10, 0}}},
        {"arc with zero radius is a line", "M0 0A0 5 0 0 1 10 0", "M L", {{0, 0}, {10, 0}}},
        {"arc to its own start is left out", "M1 1A5 5 0 0 1 1 1L2 2", "M L", {{1, 1}, {2, 2}}},
        {"second subpath after close", "M0 0L1 0ZM5 5L6 5", "M L Z M L", {{0, 0}, {1, 0}, {0, 0}, {5, 5}, {6, 5}}},
        {"line after close starts at the subpath start", "M2 2L3 2Zl1 1", "M L Z L", {{2, 2}, {3, 2}, {2, 2}, {3, 3}}},
        {"relative move after close starts from the subpath start",
         "M2 2L3 2L3 3zm1 1l1 0",
         "M L L Z M L",
         {{2, 2}, {3, 2}, {3, 3}, {2, 2}, {3, 3}, {4, 3}}},
        {"error keeps what came before", "M0 0L1 1L2 x 3 3", "M L", {{0, 0}, {1, 1}}},
        {"missing coordinate is an error", "M0 0L1", "M", {{0, 0}}},
        {"bad flag is an error", "M0 0A5 5 0 2 1 10 0", "M", {{0, 0}}},
        {"must begin with a move", "L1 1 2 2", "", {}},
        {"numbers after close are an error", "M0 0L1 1Z 5 5", "M L Z", {{0, 0}, {1, 1}, {0, 0}}},
        {"empty", "", "", {}},
    };
    for (const Case& c : cases) {
        const auto segs = parse(c.d);
        EXPECT_EQ(kinds(segs), c.kinds) << c.name;
        const auto got = ends(segs);
        // A fatal check, as the loop below indexes the expected list by the size of the parsed
        // one.
        ASSERT_EQ(got.size(), c.ends.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) expect_point(got[i], c.ends[i], 1e-12, c.name);
    }
}

TEST(SvgPathData, SmoothCurvesReflectThePreviousControlPoint) {
    const auto cubic = parse("M0 0C0 1 2 1 2 0S4 -1 4 0");
    // Segment 0 is the move and 1 the C, so 2 is the S. The C's second control (2, 1) mirrored
    // about the current point (2, 0) gives (2*2 - 2, 2*0 - 1) = (2, -1).
    const auto& s = std::get<CubicSeg>(cubic[2]);
    expect_point(s.c1, {2, -1}, 1e-12, "S after C reflects c2");
    const auto lone = parse("M0 0S4 -1 4 0");
    expect_point(std::get<CubicSeg>(lone[1]).c1, {0, 0}, 1e-12, "S without a previous C starts at the current point");
    const auto quad = parse("M0 0Q1 1 2 0T4 0");
    expect_point(std::get<QuadSeg>(quad[2]).c, {3, -1}, 1e-12, "T after Q reflects the control");
    const auto after_line = parse("M0 0Q1 1 2 0L3 0T5 0");
    // The L between the Q and the T clears the remembered control, so the new control falls on the
    // current point (3, 0) and the curve is straight.
    expect_point(std::get<QuadSeg>(after_line[3]).c, {3, 0}, 1e-12, "T after a line has no control to reflect");
}

TEST(SvgSegments, LengthsAndPointsTable) {
    struct Case {
        const char* name;
        const char* d;
        double length;
        Point mid;  // point at t = 0.5
        double tol;
        Affine ctm = {};
    };
    // A circle of radius 10 through both ends of a chord of 10 has its centre sqrt(100 - 25) =
    // 8.66 from the chord. The small arc therefore peaks at 8.66 - 10 = -1.34 and the large one at
    // -10 - 8.66 = -18.66.
    const double r75 = std::sqrt(75.0);
    // half perimeters of ellipses with semi-axes 10, 5 and 5, 2.5 (numerical integration)
    const double half_10_5 = 24.221120551369694, half_5_2_5 = 12.110560275684847;
    // Lengths and midpoints are those after ctm: the half circle of 5 pi under scale(2, 2)
    // measures 10 pi. Radii too short for the chord grow by one common factor: 2 and 1 over a
    // chord of 10 are multiplied by 2.5 and become 5 and 2.5.
    const Case cases[] = {
        {"line", "M0 0L3 4", 5.0, {1.5, 2}, 1e-12},
        {"straight cubic", "M0 0C1 0 2 0 3 0", 3.0, {1.5, 0}, 1e-12},
        {"straight quadratic", "M0 0Q2 0 4 0", 4.0, {2, 0}, 1e-12},
        // the parabola y = x^2 on [0, 1]
        {"parabolic quadratic", "M0 0Q0.5 0 1 1", (2 * std::sqrt(5.0) + std::asinh(2.0)) / 4, {0.5, 0.25}, 1e-9},
        {"half circle, sweep 1", "M0 0A5 5 0 0 1 10 0", 5 * PI, {5, -5}, 1e-9},
        {"half circle, sweep 0", "M0 0A5 5 0 0 0 10 0", 5 * PI, {5, 5}, 1e-9},
        {"radii too small are scaled up", "M0 0A1 1 0 0 1 10 0", 5 * PI, {5, -5}, 1e-9},
        {"scaled radii keep their ratio", "M0 0A2 1 0 0 1 10 0", half_5_2_5, {5, -2.5}, 1e-6},
        {"small arc", "M0 0A10 10 0 0 1 10 0", 10 * PI / 3, {5, r75 - 10}, 1e-9},
        {"large arc", "M0 0A10 10 0 1 1 10 0", 10 * (2 * PI - PI / 3), {5, -10 - r75}, 1e-9},
        {"rotated ellipse axes", "M0 0A10 5 90 0 1 0 20", half_10_5, {5, 10}, 1e-6},
        {"arc under a scale", "M0 0A5 5 0 0 1 10 0", 10 * PI, {10, -10}, 1e-9, scale(2, 2)},
    };
    for (const Case& c : cases) {
        const auto segs = parse(c.d, c.ctm);
        // The move and the one segment under test; an arc turned into a line would still pass
        // here, but not the length check.
        ASSERT_EQ(segs.size(), 2u) << c.name;
        const Segment& s = segs[1];
        EXPECT_NEAR(length(s), c.length, c.tol) << c.name;
        expect_point(point_at(s, 0.5), c.mid, c.tol, c.name);
        // The ends are compared exactly, without tol: a segment must begin and end on its stored
        // points, or neighbours in a path would no longer meet.
        EXPECT_EQ(point_at(s, 0.0), *start_point(s)) << c.name;
        EXPECT_EQ(point_at(s, 1.0), end_point(s)) << c.name;
    }
}

// The conversion steps of one shape: k, the Y flip, the chord count and the close rule.
TEST(SvgFlatten, ShapeConversionStepsTable) {
    struct Case {
        const char* name;
        std::vector<Segment> segs;
        std::vector<std::size_t> sizes;  // points of each emitted polyline
        // What is_closed says of each polyline, in step with sizes. An out-and-back line closed
        // with Z has three points and still counts as open, as the row about the segment after a
        // close shows.
        std::vector<bool> closed;
    };
    const double px = 1 / K;  // pixels per millimetre
    // A curve of n chords adds n points to the one already there. At half a millimetre per chord
    // 9.9 mm gives 19.8, rounded up to 20 chords and 21 points, while 10.1 mm gives 20.2 and so 21
    // chords and 22 points. Short curves are held at 4 chords.
    const Case cases[] = {
        {"move, two lines, close",
         {MoveSeg{{}, {0, 0}}, LineSeg{{0, 0}, {96, 0}}, LineSeg{{96, 0}, {96, 96}}, CloseSeg{{96, 96}, {0, 0}}},
         {4},
         {true}},
        {"close adds no point within 1e-9 mm",
         {MoveSeg{{}, {0, 0}}, LineSeg{{0, 0}, {9, 0}}, LineSeg{{9, 0}, {9, 9}}, LineSeg{{9, 9}, {1e-9, 0}},
          CloseSeg{{1e-9, 0}, {0, 0}}},
         {4},
         {true}},
        {"close adds a point 1e-8 mm away",
         {MoveSeg{{}, {0, 0}}, LineSeg{{0, 0}, {9, 0}}, LineSeg{{9, 0}, {9, 9}}, LineSeg{{9, 9}, {1e-8 / K, 0}},
          CloseSeg{{1e-8 / K, 0}, {0, 0}}},
         {5},
         {true}},
        {"lone move and lone close emit nothing",
         {MoveSeg{{}, {5, 5}}, CloseSeg{{5, 5}, {5, 5}}, MoveSeg{Point{5, 5}, {1, 1}}},
         {},
         {}},
        {"each move ends the polyline",
         {MoveSeg{{}, {0, 0}}, LineSeg{{0, 0}, {1, 0}}, MoveSeg{Point{1, 0}, {5, 5}}, LineSeg{{5, 5}, {6, 5}}},
         {2, 2},
         {false, false}},
        {"segment after close starts at its start",
         {MoveSeg{{}, {0, 0}}, LineSeg{{0, 0}, {1, 0}}, CloseSeg{{1, 0}, {0, 0}}, LineSeg{{0, 0}, {0, 1}}},
         {3, 2},
         {false, false}},
        {"9.9 mm curve gets 20 chords",
         {MoveSeg{{}, {0, 0}}, CubicSeg{{0, 0}, {3.3 * px, 0}, {6.6 * px, 0}, {9.9 * px, 0}}},
         {21},
         {false}},
        {"10.1 mm curve gets 21 chords",
         {MoveSeg{{}, {0, 0}}, QuadSeg{{0, 0}, {5.05 * px, 0}, {10.1 * px, 0}}},
         {22},
         {false}},
        {"tiny curve still gets 4 chords", {MoveSeg{{}, {0, 0}}, QuadSeg{{0, 0}, {0.01, 0}, {0.02, 0}}}, {5}, {false}},
        // speed overflows to infinity while every point stays finite: taken as 10 mm long
        {"curve of unknown length is taken as 10 mm",
         {MoveSeg{{}, {0, 0}}, CubicSeg{{0, 0}, {1e308, 0}, {-1e308, 0}, {1, 0}}},
         {21},
         {false}},
    };
    for (const Case& c : cases) {
        const Polys got = shape_polylines(c.segs);
        // Fatal, since sizes and closed are indexed below by the number of polylines received.
        ASSERT_EQ(got.size(), c.sizes.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].size(), c.sizes[i]) << c.name << " #" << i;
            EXPECT_EQ(is_closed(got[i]), c.closed[i]) << c.name << " #" << i;
        }
    }
}

TEST(SvgFlatten, PointsAreMillimetresWithYUpAtEqualParameterSteps) {
    // a cubic whose speed varies: equal steps of t, not of length
    const CubicSeg c{{0, 0}, {0, 0}, {96, 0}, {96, 0}};
    // The controls sit on the ends, so the curve runs straight along x with x = 96 * (3t^2 -
    // 2t^3): a quarter of the way in t it has reached 15 px, not 24. Points spaced evenly by
    // length would fail below.
    const Polys got = shape_polylines({MoveSeg{{}, {0, 0}}, c, LineSeg{{96, 0}, {96, 96}}});
    ASSERT_EQ(got.size(), 1u);
    // The points are the start, one per chord and the end of the line, so two of them don't belong
    // to a chord: 53 points leave 51, which is 25.4 / 0.5 = 50.8 rounded up.
    const std::size_t n = got[0].size() - 2;  // chords of the curve
    EXPECT_EQ(n, static_cast<std::size_t>(std::ceil(25.4 / SEG_LEN)));
    for (std::size_t i = 0; i <= n; ++i) {
        const Point want = point_at(Segment{c}, static_cast<double>(i) / static_cast<double>(n));
        expect_point(got[0][i], {want.x * K, -want.y * K}, 1e-12, "curve point " + std::to_string(i));
    }
    expect_point(got[0].back(), {25.4, -25.4}, 1e-12, "line end, y flipped");
}

// A hostile shape is refused before its points are made: the budget counts each point as
// it is about to be added, a curve's chords all at once, and lone moves give theirs back.
TEST(SvgFlatten, PointBudgetIsCheckedBeforeThePointsAreMade) {
    const Segment huge = CubicSeg{{0, 0}, {0, 1e300}, {1e300, 1e300}, {1e300, 0}};  // capped at MAX_CURVE_STEPS
    const std::vector<Segment> square{MoveSeg{{}, {0, 0}}, LineSeg{{0, 0}, {9, 0}}, LineSeg{{9, 0}, {9, 9}},
                                      CloseSeg{{9, 9}, {0, 0}}};
    struct Case {
        const char* name;
        std::vector<Segment> segs;
        // The largest number of points the shape may make; reaching it exactly is allowed.
        std::size_t budget;
        bool refused;
    };
    // The capped curve needs its start point besides one point per chord, hence MAX_CURVE_STEPS is
    // one too few. In the last row three moves are made but just the final one is followed by a
    // line, so two points are enough.
    const Case cases[] = {
        {"square fits its four points", square, 4, false},
        {"square needs a fourth point for the close", square, 3, true},
        {"a capped curve over the budget", {MoveSeg{{}, {0, 0}}, huge}, MAX_CURVE_STEPS, true},
        {"a capped curve within the budget", {MoveSeg{{}, {0, 0}}, huge}, MAX_CURVE_STEPS + 1, false},
        {"lone moves cost nothing",
         {MoveSeg{{}, {0, 0}}, MoveSeg{Point{0, 0}, {1, 1}}, MoveSeg{Point{1, 1}, {2, 2}}, LineSeg{{2, 2}, {3, 3}}},
         2,
         false},
    };
    for (const Case& c : cases) {
        if (c.refused) {
            EXPECT_THROW(shape_polylines(c.segs, c.budget), std::runtime_error) << c.name;
        } else {
            EXPECT_NO_THROW(shape_polylines(c.segs, c.budget)) << c.name;
        }
    }
    // many capped curves in one path: refused when the budget runs out, not after making them all
    std::vector<Segment> many{MoveSeg{{}, {0, 0}}};
    many.insert(many.end(), 5000, huge);  // 500 million points if they were made
    try {
        // The start point and two curves take 2 * MAX_CURVE_STEPS + 1 points, so the third curve
        // already goes over the budget and the remaining ones are not reached.
        shape_polylines(many, 3 * MAX_CURVE_STEPS);
        FAIL() << "a shape of 500 million points was accepted";
    } catch (const std::runtime_error& e) {
        // The word ties the exception to the point budget; another runtime_error would not do.
        EXPECT_NE(std::string(e.what()).find("predetalen"), std::string::npos) << e.what();
    }
}
