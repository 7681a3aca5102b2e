// The DXF reader on small drawings of our own: units, entity kinds, flattening accuracy,
// block references, paper space and damaged input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "dxf_drawing.h"
#include "dxf_flatten.h"
#include "dxf_reader.h"
#include "dxf_test_files.h"
#include "polyline.h"

namespace fs = std::filesystem;
using dxf_test::entities;
using dxf_test::header;
using dxf_test::TempDir;
using geometry::Box;
using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

namespace {

// The root comes from a macro that the build has to define as a string. Names are taken relative
// to the dxf folder below it.
std::string data(const std::string& name) { return std::string(VOLMARIN_TEST_DATA) + "/dxf/" + name; }

// Pairs of group code and value, one per line. Flag 70 = 1 closes the outline, so four vertices
// are enough and the first is not repeated.
std::string unit_square() {
    return "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n10\n0\n20\n1\n";
}

double width(const Box& b) { return b.max_x - b.min_x; }
double height(const Box& b) { return b.max_y - b.min_y; }

// Largest distance between the true circle and the chords of pts.
double circle_deviation(const Polyline& pts, const Point& c, double r) {
    // If both ends of a chord lie on the circle, its midpoint is the point nearest the centre, so
    // testing vertices and midpoints covers the whole chord. Vertices count as off in either
    // direction, midpoints only inwards. An empty polyline gives 0, so a bound on this value needs
    // a size, end point or box check beside it to show that a curve is there.
    double worst = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        worst = std::max(worst, std::abs(geometry::dist(pts[i], c) - r));
        if (i == 0) continue;
        const Point mid{(pts[i - 1].x + pts[i].x) / 2, (pts[i - 1].y + pts[i].y) / 2};
        worst = std::max(worst, r - geometry::dist(mid, c));
    }
    return worst;
}

// Distance from q to the nearest segment, not to its endless line. For the segment (0,0)-(4,0) and
// q = (6,0), t is 24/16 = 1.5, clamped to 1, and the distance is 2. A segment of zero length
// counts as its start point. With fewer than two points the result stays 1e300 and fails any
// sensible limit.
double distance_to(const Polyline& pts, const Point& q) {
    double best = 1e300;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const Point a = pts[i - 1], b = pts[i];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, geometry::dist(q, {a.x + t * dx, a.y + t * dy}));
    }
    return best;
}

// The tolerance is inclusive and applies to each side by itself. A NaN side compares false and so
// counts as a mismatch.
bool near_box(const Box& got, const Box& want, double tol) {
    return std::abs(got.min_x - want.min_x) <= tol && std::abs(got.min_y - want.min_y) <= tol &&
           std::abs(got.max_x - want.max_x) <= tol && std::abs(got.max_y - want.max_y) <= tol;
}

::testing::AssertionResult has_box(const Polyline& p, const Box& want, double tol = 1e-9) {
    // bbox takes a set of polylines, so the single one is wrapped in braces.
    const Box b = geometry::bbox({p});
    if (near_box(b, want, tol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "box (" << b.min_x << ", " << b.min_y << ", " << b.max_x << ", " << b.max_y
                                         << ")";
}

}  // namespace

// Only the inch code changes the size, by 25.4. Centimetres and metres are deliberately left at
// factor 1, so the same unit square must come back with side 1.
TEST(DxfUnits, InsunitsChoosesTheFactor) {
    struct Case {
        const char* name;
        std::optional<int> insunits;
        double side;
    };
    const Case cases[] = {
        {"inches", 1, 25.4},           {"missing counts as mm", std::nullopt, 1.0},
        {"millimetres", 4, 1.0},       {"centimetres read as mm", 5, 1.0},
        {"metres read as mm", 6, 1.0}, {"unitless", 0, 1.0},
    };
    TempDir dir;
    // Each round overwrites the same u.dxf, which works because load_dxf has returned its
    // polylines before the next write.
    for (const auto& c : cases) {
        const Polys polys = geometry::load_dxf(dir.write("u.dxf", header(c.insunits) + entities(unit_square())));
        ASSERT_EQ(polys.size(), 1u) << c.name;
        const Box b = geometry::bbox(polys);
        EXPECT_NEAR(width(b), c.side, 1e-9) << c.name;
        EXPECT_NEAR(height(b), c.side, 1e-9) << c.name;
    }
}

TEST(DxfUnits, CommittedInchAndCentimetreSquares) {
    EXPECT_NEAR(width(geometry::bbox(geometry::load_dxf(data("unit_square_1.dxf")))), 25.4, 1e-9);
    EXPECT_NEAR(width(geometry::bbox(geometry::load_dxf(data("unit_square_5.dxf")))), 1.0, 1e-9);
}

TEST(DxfEntities, EveryCurveKindFlattensWithinTheDeviation) {
    const Polys polys = geometry::load_dxf(data("curves.dxf"));
    // The checks below index polys by the order of the entities in the file. ASSERT leaves the
    // test on a wrong count, before any index can run past the end.
    ASSERT_EQ(polys.size(), 6u);

    // ARC r 100, 0..90 degrees: on the circle, chords within 0.02, not wildly over-sampled.
    EXPECT_LE(circle_deviation(polys[0], {0, 0}, 100), 0.02);
    EXPECT_TRUE(has_box(polys[0], {0, 0, 100, 100}));
    // A chord over the angle a leaves the circle by r(1 - cos(a/2)). With r 100 and 0.02 that
    // gives a of about 0.04 rad, so a quarter circle needs about 40 chords or 41 points. The limit
    // allows roughly twice that.
    EXPECT_LT(polys[0].size(), 80u);
    EXPECT_EQ(polys[0].front(), (Point{100, 0}));

    // Half ELLIPSE, major 50 along x, ratio 0.5, parameters 0..pi: the upper half.
    EXPECT_TRUE(has_box(polys[1], {150, 0, 250, 25}, 1e-6));
    // Scaled by its half axes the ellipse becomes the unit circle. This proves that the vertices
    // lie on the curve but says nothing about the chords between them.
    for (const Point& p : polys[1]) {
        const double u = (p.x - 200) / 50, v = p.y / 25;
        EXPECT_NEAR(u * u + v * v, 1.0, 1e-9);
    }

    // LWPOLYLINE with bulge 1 on its first segment: a half circle of r 5 below (300,0)-(310,0),
    // then a straight segment up to (310,10).
    EXPECT_TRUE(has_box(polys[2], {300, -5, 310, 10}, 1e-3));
    EXPECT_EQ(polys[2].back(), (Point{310, 10}));

    // Closed POLYLINE of two vertices with bulges 1: a full circle of r 10 around (410,0).
    EXPECT_TRUE(geometry::is_closed(polys[3]));
    EXPECT_LE(circle_deviation(polys[3], {410, 0}, 10), 0.02);

    // Rational quadratic SPLINE with weights 1, sqrt(1/2), 1: exactly a quarter circle r 10
    // around (500,0).
    EXPECT_EQ(polys[4].front(), (Point{510, 0}));
    // The end is compared with a small tolerance because dividing by the weights may leave
    // rounding errors.
    EXPECT_NEAR(polys[4].back().x, 500, 1e-12);
    EXPECT_NEAR(polys[4].back().y, 10, 1e-12);
    EXPECT_LE(circle_deviation(polys[4], {500, 0}, 10), 0.02);

    // SPLINE given only by fit points passes through every one of them.
    EXPECT_EQ(polys[5].front(), (Point{600, 0}));
    EXPECT_EQ(polys[5].back(), (Point{630, 5}));
    // The inner fit points need not be vertices of the result, so they are measured against the
    // chords.
    for (const Point& f : {Point{610, 5}, Point{620, 0}}) EXPECT_LE(distance_to(polys[5], f), 0.02) << f.x;
}

// The four sides stay four separate polylines. They are neither joined into a contour, nor sorted,
// nor turned round: the first still runs from (10,10) down to (10,0).
TEST(DxfEntities, StoredOrderIsKept) {
    const Polys polys = geometry::load_dxf(data("square_lines.dxf"));
    ASSERT_EQ(polys.size(), 4u);
    EXPECT_EQ(polys[0], (Polyline{{10, 10}, {10, 0}}));
    EXPECT_EQ(polys[3], (Polyline{{0, 0}, {10, 0}}));
}

// The LINE stands between ignored kinds, so skipping must work both before and after an entity
// that counts.
TEST(DxfEntities, OtherEntityKindsAreIgnored) {
    TempDir dir;
    const std::string text =
        "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n5\n1\nHallo\n0\nPOINT\n8\n0\n10\n3\n20\n3\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n4\n21\n0\n0\nHATCH\n8\n0\n";
    const Polys polys = geometry::load_dxf(dir.write("t.dxf", header(4) + entities(text)));
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0], (Polyline{{0, 0}, {4, 0}}));
}

TEST(DxfBlocks, ReferencesArePlacedByPointScaleRotationAndArray) {
    const Polys polys = geometry::load_dxf(data("blocks.dxf"));
    // Block SQ is the unit square at (1,1)..(2,2) with base point (1,1).
    struct Case {
        const char* name;
        Box box;
    };
    // The base point goes to the origin first, then come scale, rotation and the move to the
    // insertion point. With x scale -3 the square spans x -3..0 and lands at 17..20 when placed at
    // x 20. Turned by 90 degrees it spans x -1..0, hence 29..30 when placed at x 30. Array cells
    // are 2 apart in x and 4 in y, and the columns of one row come before the next row.
    const Case cases[] = {
        {"moved to (10,10)", {10, 10, 11, 11}},    {"x scale -3 mirrors to the left", {17, 10, 20, 11}},
        {"rotated 90 degrees", {29, 10, 30, 11}},  {"array cell 0,0", {40, 10, 41, 11}},
        {"array cell 1,0", {42, 10, 43, 11}},      {"array cell 2,0", {44, 10, 45, 11}},
        {"array cell 0,1", {40, 14, 41, 15}},      {"array cell 1,1", {42, 14, 43, 15}},
        {"array cell 2,1", {44, 14, 45, 15}},      {"nested, name in other case", {60, 10, 61, 11}},
        {"nested and scaled 2", {65, 10, 67, 12}},
    };
    ASSERT_EQ(polys.size(), std::size(cases)) << "the reference to a missing block adds nothing";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(has_box(polys[i], cases[i].box, 1e-9)) << cases[i].name;
        EXPECT_TRUE(geometry::is_closed(polys[i])) << cases[i].name;
    }
}

// The circle has r 1 in its block and 100 in the drawing. Flattened to 0.02 before scaling it
// would get about 16 chords and end up as much as 2 units off. Measured in final units it needs
// about 158, which is why more than 100 points are demanded.
TEST(DxfBlocks, ScaledReferenceKeepsTheDeviationInFinalUnits) {
    TempDir dir;
    const std::string blocks =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nC\n70\n0\n10\n0\n20\n0\n"
        "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n1\n0\nENDBLK\n8\n0\n0\nENDSEC\n";
    const std::string refs = "0\nINSERT\n8\n0\n2\nC\n10\n0\n20\n0\n41\n100\n42\n100\n";
    const Polys polys = geometry::load_dxf(dir.write("s.dxf", header(4) + blocks + entities(refs)));
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_LE(circle_deviation(polys[0], {0, 0}, 100), 0.02);
    EXPECT_GT(polys[0].size(), 100u);
}

// A cycle is not an error: the reference that would reopen a block still being expanded is dropped
// and load_dxf returns normally. This differs from the block bomb below, which has no cycle and
// must throw.
TEST(DxfBlocks, SelfInsertingBlocksStopAndTheRestIsRead) {
    const Polys polys = geometry::load_dxf(data("self_insert.dxf"));
    // LOOP: its own line once; A -> B -> (A skipped): two lines; then the circle.
    ASSERT_EQ(polys.size(), 4u);
    EXPECT_EQ(polys[0], (Polyline{{0, 0}, {1, 0}}));
    EXPECT_EQ(polys[1], (Polyline{{10, 1}, {11, 1}}));
    EXPECT_EQ(polys[2], (Polyline{{10, 3}, {11, 3}}));
    EXPECT_TRUE(has_box(polys[3], {-5, -5, 5, 5}, 1e-9));
}

TEST(DxfPaperSpace, OnlyModelSpaceIsRead) {
    const Polys polys = geometry::load_dxf(data("paper_space.dxf"));
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_TRUE(has_box(polys[0], {-5, -5, 5, 5}, 1e-9));
    EXPECT_EQ(polys[1], (Polyline{{0, 10}, {10, 10}}));
}

TEST(DxfDamage, UnreadableFilesFailWithTheirPath) {
    TempDir dir;
    // The folder gets its name from a file written into the temporary directory, so it lies there
    // too. On Linux a directory can be opened for reading and fails only at the first read, so
    // checking the open alone would miss this case.
    const std::string folder = dir.write("x.txt", "") + ".d.dxf";
    fs::create_directories(folder);
    for (const std::string& path : {dir.write("y.txt", "") + ".missing.dxf", folder}) {
        try {
            geometry::load_dxf(path);
            // ADD_FAILURE does not leave the test, so the second path is tried even if the first
            // one gave no error.
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(DxfDamage, BlockBombIsRefusedWithAMessage) {
    // Ten levels, each inserting the level below in a 10 x 10 array: 10^20 lines.
    std::string blocks =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nL0\n70\n0\n10\n0\n20\n0\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDBLK\n8\n0\n";
    for (int i = 1; i <= 10; ++i) {
        blocks += "0\nBLOCK\n8\n0\n2\nL" + std::to_string(i) + "\n70\n0\n10\n0\n20\n0\n";
        // Codes 70 and 71 give the columns and rows, 44 and 45 their spacing. Each level
        // multiplies the count by 100, so ten levels make 100^10 = 10^20.
        blocks += "0\nINSERT\n8\n0\n2\nL" + std::to_string(i - 1) + "\n10\n0\n20\n0\n70\n10\n71\n10\n44\n2\n45\n2\n";
        blocks += "0\nENDBLK\n8\n0\n";
    }
    blocks += "0\nENDSEC\n";
    TempDir dir;
    const std::string path =
        dir.write("bomb.dxf", header(4) + blocks + entities("0\nINSERT\n8\n0\n2\nL10\n10\n0\n20\n0\n"));
    try {
        // The limit has to take effect while the blocks are being expanded. A check on the
        // finished result would never be reached.
        geometry::load_dxf(path);
        FAIL() << "the bomb was expanded";
    } catch (const std::runtime_error& e) {
        // This fragment must match the wording of the thrown message. The last test of this file
        // looks for the same one, so a change of the text touches both.
        EXPECT_NE(std::string(e.what()).find("pregolem"), std::string::npos) << e.what();
    }
}

TEST(DxfSpline, ClampedCubicEndsOnItsEndControlPoints) {
    geometry::dxf::Spline s;
    s.degree = 3;
    s.control = {{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}};
    s.weights.assign(5, 1.0);
    // Five control points of degree 3 need 5 + 3 + 1 = 9 knots. The first and last are repeated
    // four times, which pins the curve to its end control points. The end value 1 must be
    // evaluated in the last span that has a length, 0.5..1.
    s.knots = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    const Polyline pts = geometry::dxf::flatten_spline(s, 0.02);
    ASSERT_GE(pts.size(), 8u);
    EXPECT_EQ(pts.front(), (Point{0, 0}));
    EXPECT_NEAR(pts.back().x, 6, 1e-12);
    EXPECT_NEAR(pts.back().y, 1, 1e-12);
}

TEST(DxfSpline, FlatteningStaysWithinTheDeviationOfRandomSplines) {
    // Wiggly splines of degree 1 to 5 with uneven knots and weights: every point of a much
    // finer flattening lies within 0.02 of the coarse one.
    std::mt19937 rng(7);
    // The fixed seed makes runs repeatable with one standard library. The distributions may turn
    // the same generator output into other numbers with another library.
    std::uniform_real_distribution<double> coord(-50, 50), weight(0.3, 3), gap(0.1, 2);
    for (int round = 0; round < 100; ++round) {
        geometry::dxf::Spline s;
        // The degree cycles through 1..5 and the count through degree + 1 to degree + 7. Round 34,
        // for example, has degree 5 and 12 points. As 5 and 7 share no factor, all 35 pairs occur
        // within 35 rounds.
        s.degree = 1 + round % 5;
        const int n = s.degree + 1 + round % 7;
        for (int i = 0; i < n; ++i) {
            s.control.push_back({coord(rng), coord(rng)});
            // Odd rounds are rational with random weights, even ones have equal weights. Together
            // with the 35 pairs this repeats after 70 rounds, so 100 rounds cover every
            // combination.
            s.weights.push_back(round % 2 ? weight(rng) : 1.0);
        }
        s.knots.assign(s.degree + 1, 0.0);
        double k = 0;
        // These are the inner knots, each at least 0.1 above the one before. With degree + 1 equal
        // knots at either end the total is n + degree + 1, the count that a spline needs.
        for (int i = 0; i < n - s.degree - 1; ++i) s.knots.push_back(k += gap(rng));
        // The end knot lies above the last inner one, so the final span never has zero length.
        s.knots.insert(s.knots.end(), s.degree + 1, k + gap(rng));
        const Polyline coarse = geometry::dxf::flatten_spline(s, 0.02);
        const Polyline fine = geometry::dxf::flatten_spline(s, 0.0005);
        ASSERT_GE(coarse.size(), 2u) << "round " << round;
        double worst = 0;
        for (const Point& p : fine) worst = std::max(worst, distance_to(coarse, p));
        // The second term allows for the deviation of the fine flattening itself.
        EXPECT_LE(worst, 0.02 + 0.0005) << "round " << round << ", degree " << s.degree;
    }
}

TEST(DxfSpline, InconsistentSplinesAreRefused) {
    using geometry::dxf::Spline;
    struct Case {
        const char* name;
        Spline s;
    };
    // Refusal means an empty result, not an exception. Four points of degree 3 need 8 knots and
    // get 4. The falling knots and the zero weight come with correct counts, 6 and 4, so that only
    // the named fault can cause the refusal. Degree 3 needs at least 4 points and gets 2.
    const Case cases[] = {
        {"too few knots", Spline{3, {0, 0, 1, 1}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {1, 1, 1, 1}, {}}},
        {"knots going down", Spline{1, {0, 0, 2, 1, 3, 3}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {1, 1, 1, 1}, {}}},
        {"zero weight", Spline{1, {0, 0, 1, 1}, {{0, 0}, {1, 1}}, {1, 0}, {}}},
        {"fewer points than degree", Spline{3, {}, {{0, 0}, {1, 1}}, {1, 1}, {}}},
        {"no points", Spline{3, {}, {}, {}, {}}},
    };
    for (const auto& c : cases) EXPECT_TRUE(geometry::dxf::flatten_spline(c.s, 0.02).empty()) << c.name;
}

TEST(DxfFlatten, UnsoundNumbersGiveNothing) {
    using namespace geometry::dxf;
    // Every ordering comparison with NaN is false, so a test such as r <= 0 lets it through. Each
    // kind of shape therefore gets its own NaN case.
    const double nan = std::nan("");
    struct Case {
        const char* name;
        Shape shape;
    };
    // The huge circle has finite, valid numbers and is refused for its size alone: at a deviation
    // of 0.02 it would take about 5e8 chords.
    const Case cases[] = {
        {"NaN circle centre", Circle{{nan, 0}, 5}},
        {"negative radius", Circle{{0, 0}, -5}},
        {"zero radius", Circle{{0, 0}, 0}},
        {"infinite radius", Arc{{0, 0}, INFINITY, 0, 90}},
        {"radius needing millions of chords", Circle{{0, 0}, 1e15}},
        {"NaN arc angle", Arc{{0, 0}, 5, nan, 90}},
        {"NaN bulge", Poly{{{{0, 0}, nan}, {{1, 0}, 0}}, false}},
        {"NaN ellipse axis", Ellipse{{0, 0}, {nan, 0}, {0, 1}, 0, 1}},
        {"zero ellipse", Ellipse{{0, 0}, {0, 0}, {0, 0}, 0, 1}},
    };
    for (const auto& c : cases) EXPECT_TRUE(flatten(c.shape, FLATTEN_TOL).empty()) << c.name;
}

TEST(DxfDamage, OverlongLinesAndFalseCountsDoNotStopTheReader) {
    // dxflib's own reader never finishes on a line longer than 1023 bytes, allocates
    // whatever vertex, knot and point counts an entity declares, and leaves a number read
    // from an empty value uninitialised.
    struct Case {
        const char* name;
        std::string body;
    };
    // This sound LINE follows the damage in all cases but one. Getting it back shows that the
    // reader found its place among the code and value pairs again. The case with empty coordinates
    // carries its own LINE, whose blank start values must read as 0.
    const std::string line = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n4\n21\n0\n";
    const Case cases[] = {
        {"3000-byte text value", "0\nTEXT\n8\n0\n1\n" + std::string(3000, 'x') + "\n" + line},
        {"3000-byte group code line", std::string(3000, '7') + "\nx\n" + line},
        {"LWPOLYLINE declaring 2e8 vertices", "0\nLWPOLYLINE\n8\n0\n90\n200000000\n70\n0\n10\n9\n20\n9\n" + line},
        {"SPLINE declaring 3e8 knots and points",
         "0\nSPLINE\n8\n0\n71\n3\n72\n300000000\n73\n300000000\n74\n300000000\n10\n0\n20\n0\n" + line},
        {"LEADER declaring 2e8 vertices", "0\nLEADER\n8\n0\n76\n200000000\n10\n0\n20\n0\n" + line},
        {"empty coordinate values", "0\nLINE\n8\n0\n10\n\n20\n  \n11\n4\n21\n0\n"},
        {"HATCH with absurd loop and edge counts",
         "0\nHATCH\n8\n0\n91\n200000000\n92\n1\n93\n200000000\n72\n1\n10\n\n20\n0\n" + line},
        {"negative counts", "0\nLWPOLYLINE\n8\n0\n90\n-5\n10\n9\n20\n9\n0\nSPLINE\n72\n-1\n73\n-9\n" + line},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Polys polys = geometry::load_dxf(dir.write("c.dxf", header(4) + entities(c.body)));
        // Calling back() on an empty vector is undefined, so this has to end the test first.
        ASSERT_FALSE(polys.empty()) << c.name;
        // Only the last polyline is compared, because the damaged entity may leave something of
        // its own before it.
        EXPECT_EQ(polys.back(), (Polyline{{0, 0}, {4, 0}})) << c.name;
    }
}

TEST(DxfEntities, ObjectCoordinatesAndPolylineFlagsAreHonoured) {
    struct Case {
        const char* name;
        std::string body;
        Box box;
        std::size_t points;  // 0: any number
    };
    // An extrusion of (0,0,-1) turns the object's x axis round and keeps y.
    const std::string ext = "210\n0\n220\n0\n230\n-1\n";
    // The arc spans x 10..15 in its own system and so -15..-10 in the drawing. The ellipse gives
    // centre and major axis in drawing coordinates, so only its minor axis flips and the quarter
    // runs from (4,0) to (0,-2). In the spline-fit polyline, vertex flag 8 marks fit points and 16
    // the frame, so (50,50) must not widen the box. The mesh adds nothing, and the one polyline
    // expected there is the LINE after it.
    const Case cases[] = {
        {"ARC seen from below is mirrored in x",
         "0\nARC\n8\n0\n10\n10\n20\n0\n30\n0\n40\n5\n" + ext + "50\n0\n51\n90\n",
         {-15, 0, -10, 5},
         0},
        {"LWPOLYLINE seen from below",
         "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n" + ext + "10\n1\n20\n2\n10\n3\n20\n4\n",
         {-3, 2, -1, 4},
         2},
        {"ELLIPSE seen from below runs the other way round",
         "0\nELLIPSE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n4\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n1.5707963267948966\n" + ext,
         {0, -2, 4, 0},
         0},
        {"spline-fit POLYLINE keeps its fit vertices, not its frame",
         "0\nPOLYLINE\n8\n0\n66\n1\n70\n4\n0\nVERTEX\n8\n0\n10\n0\n20\n0\n70\n8\n0\nVERTEX\n8\n0\n10\n50\n20\n50\n70\n1"
         "6\n"
         "0\nVERTEX\n8\n0\n10\n2\n20\n1\n70\n8\n0\nSEQEND\n8\n0\n",
         {0, 0, 2, 1},
         2},
        {"3D POLYLINE drops z",
         "0\nPOLYLINE\n8\n0\n66\n1\n70\n8\n0\nVERTEX\n8\n0\n10\n1\n20\n1\n30\n7\n70\n32\n"
         "0\nVERTEX\n8\n0\n10\n2\n20\n3\n30\n-7\n70\n32\n0\nSEQEND\n8\n0\n",
         {1, 1, 2, 3},
         2},
        {"polyface mesh is not a contour",
         "0\nPOLYLINE\n8\n0\n66\n1\n70\n64\n71\n3\n72\n1\n0\nVERTEX\n8\n0\n10\n0\n20\n0\n70\n192\n"
         "0\nVERTEX\n8\n0\n10\n0\n20\n0\n70\n128\n71\n1\n72\n2\n73\n3\n0\nSEQEND\n8\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n11"
         "\n1\n21\n1\n",
         {0, 0, 1, 1},
         2},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Polys polys = geometry::load_dxf(dir.write("o.dxf", header(4) + entities(c.body)));
        ASSERT_EQ(polys.size(), 1u) << c.name;
        EXPECT_TRUE(has_box(polys[0], c.box, 1e-9)) << c.name;
        // The number of points on a curve follows from the tolerance, so the ARC and ELLIPSE cases
        // leave it open.
        if (c.points) {
            EXPECT_EQ(polys[0].size(), c.points) << c.name;
        }
    }
}

TEST(DxfDamage, CurvesThatRunOutOfPointsUseUpTheDrawingsBudget) {
    // A polyline of 500 half circles needs more points than one entity may take, which shows
    // only after most of them are made; placed 10,000 times it would keep the reader busy for
    // minutes unless every such attempt counts against the drawing.
    std::string poly = "0\nLWPOLYLINE\n8\n0\n90\n501\n70\n0\n";
    // Vertices 1900 apart with bulge 1 give half circles of r 950, each about 243 chords at a
    // deviation of 0.02, or some 120,000 points in all. The outline is open, so 501 vertices make
    // 500 segments and the last bulge is not used.
    for (int i = 0; i <= 500; ++i) poly += "10\n" + std::to_string(i * 1900) + "\n20\n0\n42\n1\n";
    const std::string blocks =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nW\n70\n0\n10\n0\n20\n0\n" + poly + "0\nENDBLK\n8\n0\n0\nENDSEC\n";
    // One reference with 100 columns and 100 rows makes the 10,000 placements.
    const std::string refs = "0\nINSERT\n8\n0\n2\nW\n10\n0\n20\n0\n70\n100\n71\n100\n44\n1\n45\n1\n";
    TempDir dir;
    try {
        geometry::load_dxf(dir.write("w.dxf", header(4) + blocks + entities(refs)));
        FAIL() << "read without complaint";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("pregolem"), std::string::npos) << e.what();
    }
}
