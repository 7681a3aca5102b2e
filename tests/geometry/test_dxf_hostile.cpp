// The DXF reader on hostile and broken files: files cut short, every kind of line end,
// coordinates beyond the limit, and drawings whose every entity is too large to read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "dxf_reader.h"
#include "dxf_test_files.h"
#include "polyline.h"

using dxf_test::entities;
using dxf_test::header;
using dxf_test::TempDir;
using geometry::Polyline;
using geometry::Polys;

namespace {

// Compared as a whole, so any change to the message must be repeated here. The other two are
// beginnings that the tests match or complete.
const std::string LIMIT_TEXT = "Crtezot ima koordinata nad 1000000 mm.";
const std::string CUT_TEXT = "Fajlot e necelosen ili osteten: ";
const std::string SIZE_TEXT = "Site elementi na DXF crtezot se izostaveni kako pregolemi: ";

std::string data(const std::string& name) { return std::string(VOLMARIN_TEST_DATA) + "/dxf/" + name; }

std::string slurp(const std::string& path) {
    // Binary mode keeps line ends as they are in the file; the line-end test depends on that.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text. Otherwise replacing "\n" with "\r\n" would find
    // its own line feed again and never finish. The text searched for must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text of the error load_dxf throws, or "" when it reads the file.
std::string refusal(const std::string& path) {
    // Only std::runtime_error counts as a refusal; an exception of another type escapes and fails
    // the test.
    try {
        geometry::load_dxf(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string line(double x1, double y1, double x2, double y2) {
    std::ostringstream s;
    // The default six digits would print 1000001 as 1e+06, which is exactly the limit, and the
    // case just past it would vanish.
    s.precision(17);
    s << "0\nLINE\n8\n0\n10\n" << x1 << "\n20\n" << y1 << "\n11\n" << x2 << "\n21\n" << y2 << "\n";
    return s.str();
}

// Serves as a marker: when it comes out of a drawing, the reader got past whatever stood before
// it.
const std::string SOUND_LINE = line(0, 0, 4, 0);

std::string block(const std::string& name, const std::string& body) {
    // The base point is (0, 0), so inserting the block at the origin leaves its contents where
    // they are.
    return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n" + body + "0\nENDBLK\n8\n0\n";
}

std::string blocks(const std::string& defs) { return "0\nSECTION\n2\nBLOCKS\n" + defs + "0\nENDSEC\n"; }

std::string insert(const std::string& name, const std::string& groups = "") {
    // The extra groups follow the default insertion point, so a caller can pass another group 10
    // and have the later value take effect.
    return "0\nINSERT\n8\n0\n2\n" + name + "\n10\n0\n20\n0\n" + groups;
}

// A drawing of blocks and model-space entities, in mm.
std::string drawing(const std::string& defs, const std::string& model) {
    return header(4) + blocks(defs) + entities(model);
}

std::string lwpolyline(int vertices) {
    std::string s = "0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(vertices) + "\n70\n0\n";
    // Vertices fill rows of 1000, so 120000 of them stay within 999 x 119 mm and the drawing can
    // be refused for their number but not for their coordinates.
    for (int i = 0; i < vertices; ++i)
        s += "10\n" + std::to_string(i % 1000) + "\n20\n" + std::to_string(i / 1000) + "\n";
    return s;
}

// A Bezier spline of the given degree, its control points on a parabola.
std::string spline(int degree) {
    const int n = degree + 1;
    std::string s = "0\nSPLINE\n8\n0\n70\n8\n71\n" + std::to_string(degree) + "\n72\n" + std::to_string(2 * n) +
                    "\n73\n" + std::to_string(n) + "\n74\n0\n";
    // A single Bezier segment has degree + 1 points and twice as many knots, the first half 0 and
    // the second half 1. Degree 3 gives 4 points and 8 knots.
    for (int i = 0; i < 2 * n; ++i) s += std::string("40\n") + (i < n ? "0" : "1") + "\n";
    // The remainder keeps y between 0 and 6 at any degree. The limit test replaces the text of the
    // point with x = 3, so the order of groups 10 and 20 matters there.
    for (int i = 0; i < n; ++i) s += "10\n" + std::to_string(i) + "\n20\n" + std::to_string(i * i % 7) + "\n30\n0\n";
    return s;
}

// Blocks N0 .. N<depth>, each but N0 inserting the one below it; N0 holds a line.
std::string nested_blocks(int depth) {
    std::string defs = block("N0", SOUND_LINE);
    // Makes depth + 1 blocks. Inserting the topmost from the model adds one more reference, so N40
    // is reached through 41 nested references.
    for (int i = 1; i <= depth; ++i) defs += block("N" + std::to_string(i), insert("N" + std::to_string(i - 1)));
    return defs;
}

}  // namespace

TEST(DxfEnd, FilesEndingBeforeTheirEndGroupAreRefused) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> cases = {
        {"committed truncated file", slurp(data("truncated.dxf"))},
        {"empty", ""},
        {"two words", "hello\nworld\n"},
        {"a section's start", "0\nSECTION\n"},
        {"binary bytes", std::string("\x00\xff\x01", 3)},
        {"a header only", header(1)},
    };
    for (const char* name : {"curves.dxf", "blocks.dxf"}) {
        const std::string whole = slurp(data(name));
        // Cuts at one and two thirds fall wherever the size puts them, possibly in the middle of a
        // line or a number.
        for (int third = 1; third <= 2; ++third)
            cases.emplace_back(std::string(name) + " cut at " + std::to_string(third) + "/3",
                               whole.substr(0, whole.size() * third / 3));
        // This leaves the group code 0 of the last pair without its value, so the file is nearly
        // whole but still has no end.
        cases.emplace_back(std::string(name) + " without its last line", whole.substr(0, whole.rfind("EOF")));
    }
    for (const auto& [what, text] : cases) {
        const std::string error = refusal(dir.write("cut.dxf", text));
        // rfind with position 0 can match only at the start, which makes this a test for the
        // beginning of the message.
        EXPECT_EQ(error.rfind(CUT_TEXT, 0), 0u) << what << ": " << error;
    }
}

TEST(DxfEnd, TheEndGroupIsFoundWithSpacesAndWithoutTheLastLineEnd) {
    TempDir dir;
    // The section is written out by hand because entities() already supplies an end group, and
    // this test needs to vary it.
    const std::string body = header(4) + "0\nSECTION\n2\nENTITIES\n" + SOUND_LINE + "0\nENDSEC\n";
    // The variants are no final line end, spaces around code and value, CR LF after plain LF
    // lines, and further groups after the end, which are ignored.
    for (const char* end : {"0\nEOF", "  0\nEOF  \n", "0\r\nEOF\r\n", "0\nEOF\n999\nafter the end\n"}) {
        const Polys polys = geometry::load_dxf(dir.write("e.dxf", body + end));
        ASSERT_EQ(polys.size(), 1u) << end;
        EXPECT_EQ(polys[0], (Polyline{{0, 0}, {4, 0}}));
    }
    // a complete file with nothing to read is read as empty, not as broken
    EXPECT_TRUE(geometry::load_dxf(dir.write("g.dxf", "hello\nworld\n0\nEOF\n")).empty());
}

TEST(DxfText, EveryKindOfLineEndReadsTheSame) {
    TempDir dir;
    for (const char* name : {"curves.dxf", "blocks.dxf"}) {
        const std::string lf = slurp(data(name));
        // The replacement below assumes plain LF. A fixture that already held CRs would produce
        // mixed ends and test something else.
        ASSERT_EQ(lf.find('\r'), std::string::npos) << name;
        const Polys want = geometry::load_dxf(data(name));
        // Without this, two empty results would compare equal and prove nothing.
        ASSERT_FALSE(want.empty());
        // The three-byte end has to count as one line end. Read as two, it would insert an empty
        // line and shift every code and value pair after it.
        for (const std::string end : {"\r\n", "\r", "\r\r\n"}) {
            const Polys got = geometry::load_dxf(dir.write("ends.dxf", replace_all(lf, "\n", end)));
            EXPECT_EQ(got, want) << name << " with " << end.size() << "-byte line ends";
        }
    }
    // lines ending in a lone CR keep their empty values, such as an empty layer name
    const std::string cr = replace_all(header(4) + entities("0\nLINE\n8\n\n10\n1\n20\n2\n11\n3\n21\n4\n"), "\n", "\r");
    const Polys polys = geometry::load_dxf(dir.write("cr.dxf", cr));
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0], (Polyline{{1, 2}, {3, 4}}));
}

TEST(DxfLimit, CoordinatesBeyondTheLimitRefuseTheFile) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string unit = block("U", SOUND_LINE);
    // The limit applies to results in millimetres, not to the numbers as written. 39371 inches is
    // 1000023.4 mm, a circle at 999000 with radius 2000 reaches 1001000, and the third column of
    // an array spaced 600000 apart starts at 1200000. One such coordinate refuses the whole file.
    const Case cases[] = {
        {"a line just past the limit", header(4) + entities(line(0, 0, 1000001, 0))},
        {"a negative coordinate past the limit", header(4) + entities(line(0, -1000000.5, 0, 0))},
        {"39371 inches", header(1) + entities(line(0, 0, 39371, 0))},
        {"a circle of radius 1e12 mm", header(4) + entities("0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n1e12\n")},
        {"a circle whose centre overflows", header(4) + entities("0\nCIRCLE\n8\n0\n10\n1e999\n20\n0\n40\n5\n")},
        {"a circle reaching past the limit", header(4) + entities("0\nCIRCLE\n8\n0\n10\n999000\n20\n0\n40\n2000\n")},
        {"an arc of radius 2e6 mm", header(4) + entities("0\nARC\n8\n0\n10\n0\n20\n0\n40\n2e6\n50\n0\n51\n1\n")},
        {"an ellipse with a 1e308 axis",
         header(4) + entities("0\nELLIPSE\n8\n0\n10\n0\n20\n0\n11\n1e308\n21\n0\n40\n0.5\n41\n0\n42\n1\n")},
        {"a polyline vertex past the limit",
         header(4) + entities("0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n0\n20\n0\n10\n5\n20\n-2e6\n")},
        {"a spline control point past the limit",
         header(4) + entities(replace_all(spline(3), "10\n3\n20\n", "10\n5e6\n20\n"))},
        {"a spline fit point past the limit",
         header(4) + entities("0\nSPLINE\n8\n0\n71\n3\n74\n3\n11\n0\n21\n0\n11\n5e6\n21\n1\n11\n2\n21\n0\n")},
        {"a block placed 2 km away", drawing(unit, insert("U", "10\n2e6\n"))},
        {"a block scaled by 1e308", drawing(unit, insert("U", "41\n1e308\n42\n1e308\n"))},
        {"an array whose last cell lies past the limit",
         drawing(unit, insert("U", "70\n3\n71\n1\n44\n600000\n45\n0\n"))},
        {"the committed absurd numbers", slurp(data("absurd.dxf"))},
    };
    TempDir dir;
    for (const Case& c : cases) EXPECT_EQ(refusal(dir.write("far.dxf", c.text)), LIMIT_TEXT) << c.name;

    // the limit itself is inside, in millimetres and in inches
    const Polys at_limit = geometry::load_dxf(dir.write("at.dxf", header(4) + entities(line(0, -1e6, 1e6, 0))));
    EXPECT_EQ(at_limit, (Polys{{{0, -1e6}, {1e6, 0}}}));
    // 39370 inches is 999998 mm, just inside, while one inch more is refused above.
    EXPECT_EQ(geometry::load_dxf(dir.write("in.dxf", header(1) + entities(line(0, 0, 39370, 0)))).size(), 1u);
}

TEST(DxfLimit, UnsoundEntitiesWithinTheLimitAreStillSkippedOneByOne) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string unit = block("U", SOUND_LINE);
    // None of these is refused with the limit message. The faulty entity is dropped or read as far
    // as it can be, and the sound line placed after it must still arrive. The array asks for
    // 100000 x 100000 cells, which also shows that the count is judged before the copies are made.
    const Case cases[] = {
        {"a negative radius", header(4) + entities("0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n-5\n" + SOUND_LINE)},
        {"an overflowing bulge",
         header(4) +
             entities("0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n0\n20\n0\n42\n1e308\n10\n10\n20\n0\n" + SOUND_LINE)},
        {"a degree-99 spline of two points",
         header(4) + entities("0\nSPLINE\n8\n0\n70\n8\n71\n99\n73\n2\n10\n0\n20\n0\n10\n1\n20\n1\n" + SOUND_LINE)},
        {"an array of 10^10 cells", drawing(unit, insert("U", "70\n100000\n71\n100000\n") + SOUND_LINE)},
        {"a block scaled by 0",
         drawing(block("C", "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n5\n"), insert("C", "41\n0\n42\n0\n") + SOUND_LINE)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const Polys polys = geometry::load_dxf(dir.write("one.dxf", c.text));
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(polys.empty()) << c.name;
        // Only the last polyline is pinned, so whatever the unsound entity itself may yield is
        // left open.
        EXPECT_EQ(polys.back(), (Polyline{{0, 0}, {4, 0}})) << c.name;
    }
}

TEST(DxfDamage, DrawingsWhoseEveryEntityIsTooLargeSayWhy) {
    // Blocks and model entities are kept apart because they belong to different sections, which
    // drawing() puts together.
    struct Case {
        const char* name;
        std::string defs;
        std::string model;
        std::string reason;
    };
    const std::string unit = block("U", SOUND_LINE);
    // Each case breaks one size limit and keeps clear of the others: 1000 x 1000 is a million
    // copies against 100000, but of a single short line.
    const Case cases[] = {
        {"a polyline of 120000 vertices", "", lwpolyline(120000), "polilinii ili krivi so povekje od 100000 tocki"},
        {"a 1000 x 1000 array", unit, insert("U", "70\n1000\n71\n1000\n"),
         "nizi od blokovi so povekje od 100000 kopii"},
        {"blocks nested 40 deep", nested_blocks(40), insert("N40"), "blokovi vgnezdeni vo povekje od 32 nivoa"},
        {"a spline of degree 100", "", spline(100), "splajnovi od stepen nad 15"},
    };
    TempDir dir;
    std::string all_defs, all_model;
    for (const Case& c : cases) {
        // A file is refused for size only when nothing else in it could be read. The message is
        // then the common beginning, the reason and a full stop.
        EXPECT_EQ(refusal(dir.write("big.dxf", drawing(c.defs, c.model))), SIZE_TEXT + c.reason + ".") << c.name;
        // beside something that is read, the drawing is read without it
        const Polys polys = geometry::load_dxf(dir.write("beside.dxf", drawing(c.defs, c.model + line(0, 0, 4, 1))));
        // The exact match shows that the oversized entity leaves nothing behind, not even a
        // shortened part.
        EXPECT_EQ(polys, (Polys{{{0, 0}, {4, 1}}})) << c.name;
        all_defs += c.defs;
        all_model += c.model;
    }
    all_defs = nested_blocks(40) + unit;  // the unit block once
    // With all four causes in one drawing, each reason is named once, separated by semicolons.
    // Their order is the reader's own: the spline comes last in the model but second in the
    // message.
    const std::string error = refusal(dir.write("all.dxf", drawing(all_defs, all_model)));
    EXPECT_EQ(error,
              SIZE_TEXT +
                  "polilinii ili krivi so povekje od 100000 tocki; splajnovi od stepen nad 15; blokovi vgnezdeni "
                  "vo povekje od 32 nivoa; nizi od blokovi so povekje od 100000 kopii.");
}

TEST(DxfDamage, ThirtyTwoNestedReferencesAreReadAndThirtyThreeAreNot) {
    TempDir dir;
    // The model's insert of N31 is the first reference and the chain down to N0 adds 31 more, 32
    // in all. Starting at N32 makes 33, one past the limit.
    const Polys polys = geometry::load_dxf(dir.write("n.dxf", drawing(nested_blocks(31), insert("N31"))));
    EXPECT_EQ(polys, (Polys{{{0, 0}, {4, 0}}}));
    EXPECT_EQ(refusal(dir.write("n.dxf", drawing(nested_blocks(32), insert("N32")))),
              SIZE_TEXT + "blokovi vgnezdeni vo povekje od 32 nivoa.");
}
