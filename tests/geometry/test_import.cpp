// Joining, thinning and the open-line rule of the import pipeline, on polylines in memory
// and on small drawings of our own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "import.h"
#include "polyline.h"

namespace fs = std::filesystem;
using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

namespace {

// VOLMARIN_TEST_DATA has to be defined at compile time as the folder that holds dxf/.
std::string data(const std::string& name) { return std::string(VOLMARIN_TEST_DATA) + "/dxf/" + name; }

// Works on its own copy, so the caller's polyline keeps its direction.
Polyline reversed(Polyline p) {
    std::reverse(p.begin(), p.end());
    return p;
}

int count_closed(const Polys& polys) {
    return static_cast<int>(std::count_if(polys.begin(), polys.end(), geometry::is_closed));
}

// A scratch folder that lives as long as the object. The process id in its name keeps test
// processes that run at once apart; within one process the name is the same each time, so a test
// holds just one of these.
class TempDir {
 public:
    TempDir() : path_(fs::temp_directory_path() / ("vm_import_" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string copy(const std::string& from, const std::string& name) const {
        fs::copy_file(from, path_ / name, fs::copy_options::overwrite_existing);
        return (path_ / name).string();
    }
    // Binary mode writes the line ends exactly as given. The stream is a temporary, so it is
    // flushed and closed at the end of that statement, before a reader gets the path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return (path_ / name).string();
    }

 private:
    fs::path path_;
};

// The joining steps written out plainly, scanning every piece, to check the indexed version.
Polys join_by_scanning(const Polys& polys, double tol) {
    // Two lists, so that closed rings can be returned ahead of the open pieces whatever their
    // order in the input.
    Polys closed, open;
    for (const auto& p : polys) {
        // Repeated points go first, so a piece that shrinks to a single point is dropped and the
        // closing test below counts distinct neighbours only.
        Polyline q = geometry::dedupe(p);
        if (q.size() < 2) continue;
        // A two-point line with close ends stays open. For a longer piece the last point is
        // overwritten with the first, which makes the closure exact and not merely within tol.
        if (q.size() > 2 && geometry::dist(q.front(), q.back()) <= tol) {
            q.back() = q.front();
            closed.push_back(q);
        } else {
            open.push_back(q);
        }
    }
    auto near = [tol](const Point& a, const Point& b) { return geometry::dist(a, b) <= tol; };
    std::size_t i = 0;
    // Greedy pass: piece i is grown until no later piece fits it. Pieces before i are finished, so
    // only later ones are tried.
    while (i < open.size()) {
        Polyline a = open[i];
        std::size_t j = i + 1;
        while (j < open.size()) {
            const Polyline b = open[j];
            Polyline grown;
            // The order of these four tests is part of the expected result. When several fit, the
            // first one decides the direction of the chain and which of the two joint points
            // survives.
            if (near(a.back(), b.front())) {
                grown = a;
                // Skipping b's first point keeps a's end as the joint: (1, 0) meeting (1.01, 0)
                // leaves (1, 0). In the two branches that put b first, b's point survives instead.
                grown.insert(grown.end(), b.begin() + 1, b.end());
            } else if (near(a.back(), b.back())) {
                grown = a;
                grown.insert(grown.end(), b.rbegin() + 1, b.rend());
            } else if (near(a.front(), b.back())) {
                grown = b;
                grown.insert(grown.end(), a.begin() + 1, a.end());
            } else if (near(a.front(), b.front())) {
                grown = reversed(b);
                grown.insert(grown.end(), a.begin() + 1, a.end());
            } else {
                ++j;
                continue;
            }
            // The chain has a new end now, so pieces that were passed over may fit. The used piece
            // is removed and the scan starts again right after i.
            a = grown;
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(j));
            j = i + 1;
        }
        // A ring needs at least four points with the closing one, as in a triangle. When the chain
        // closes it leaves the open list, and i stays put because the next piece has moved into
        // its place.
        if (a.size() > 3 && near(a.front(), a.back())) {
            a.back() = a.front();
            closed.push_back(a);
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            open[i] = a;
            ++i;
        }
    }
    closed.insert(closed.end(), open.begin(), open.end());
    return closed;
}

}  // namespace

TEST(JoinPolylines, IndexedJoinEqualsThePlainScan) {
    // Short pieces whose ends fall on a coarse lattice, jittered around the tolerance, so that
    // ends meet often, sometimes several at once, and sometimes just miss.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> cell(0, 5), count(1, 40), length(2, 4);
    std::uniform_real_distribution<double> jitter(-0.04, 0.04);
    for (int round = 0; round < 300; ++round) {
        Polys pieces(count(rng));
        for (auto& p : pieces) {
            const int n = length(rng);
            for (int k = 0; k < n; ++k) p.push_back({cell(rng) + jitter(rng), cell(rng) + jitter(rng)});
        }
        // Jitter of 0.04 either way leaves two ends at one lattice point up to 0.08 apart on each
        // axis, and about 0.113 across the diagonal, so both tolerances give hits and misses.
        const double tol = round % 3 == 0 ? 0.08 : 0.05;
        // Coordinates and order are compared exactly, so this also pins the choice of partner and
        // of joint point. The first differing round ends the test and is named.
        ASSERT_EQ(geometry::join_polylines(pieces, tol), join_by_scanning(pieces, tol)) << "round " << round;
    }
}

TEST(JoinPolylines, SquareOfFourLinesInAnyOrderAndDirectionCloses) {
    // Taken in this order the four sides run once round the square, each starting where the one
    // before ends.
    const Polyline bottom{{0, 0}, {10, 0}}, right{{10, 0}, {10, 10}}, top{{10, 10}, {0, 10}}, left{{0, 10}, {0, 0}};
    struct Case {
        const char* name;
        Polys lines;
    };
    const Case cases[] = {
        {"in order, one direction", {bottom, right, top, left}},
        {"reverse order", {left, top, right, bottom}},
        {"shuffled", {top, bottom, left, right}},
        {"alternating directions", {bottom, reversed(right), top, reversed(left)}},
        {"all reversed and shuffled", {reversed(right), reversed(left), reversed(bottom), reversed(top)}},
        {"opposite sides first", {bottom, top, reversed(left), right}},
    };
    for (const auto& c : cases) {
        const Polys out = geometry::join_polylines(c.lines);
        ASSERT_EQ(out.size(), 1u) << c.name;
        // Four corners plus the repeated first point; each joint between two sides is stored once.
        EXPECT_EQ(out[0].size(), 5u) << c.name;
        EXPECT_TRUE(geometry::is_closed(out[0])) << c.name;
        EXPECT_EQ(out[0].front(), out[0].back()) << c.name;
        const geometry::Box b = geometry::bbox(out);
        EXPECT_EQ(b, (geometry::Box{0, 0, 10, 10})) << c.name;
    }
}

TEST(JoinPolylines, GapAtTheToleranceJoinsAndWiderDoesNot) {
    struct Case {
        const char* name;
        double gap;
        std::size_t pieces;
        double end = 0.0;  // where the first line ends
    };
    // The tolerance itself still joins. In the last row the ends are 0.05 apart after rounding,
    // but divided into cells of 0.05 they fall in cells -1 and 1, so a search limited to adjacent
    // cells would miss the pair.
    const Case cases[] = {{"exactly 0.05", 0.05, 1},
                          {"0.06", 0.06, 2},
                          {"touching", 0.0, 1},
                          {"0.05 with the ends two tolerance cells apart", 0.05, 1, -1e-18}};
    for (const auto& c : cases) {
        // No tolerance is passed, so these rows pin the default one.
        const Polys out = geometry::join_polylines({{{-1, 0}, {c.end, 0}}, {{c.gap, 0}, {1, 0}}});
        EXPECT_EQ(out.size(), c.pieces) << c.name;
    }
}

TEST(JoinPolylines, GreedyOrderAndJointPoints) {
    struct Case {
        const char* name;
        Polys in;
        Polys out;
    };
    // In the shared end row both later pieces start at (1, 0); the earlier one is taken, the chain
    // then ends at (1, 5), and the third no longer fits. In the grown chain row the second piece
    // is skipped at first, then fits once the third has moved the end to (2, 0). In the closed
    // input row (0.01, 0.01) is about 0.014 from the start, so it is replaced by (0, 0).
    const Case cases[] = {
        {"end to start keeps a's end point", {{{0, 0}, {1, 0}}, {{1.01, 0}, {2, 0}}}, {{{0, 0}, {1, 0}, {2, 0}}}},
        {"end to end appends b reversed", {{{0, 0}, {1, 0}}, {{2, 0}, {1.01, 0}}}, {{{0, 0}, {1, 0}, {2, 0}}}},
        {"start to end puts b first and keeps its end point",
         {{{1, 0}, {2, 0}}, {{0, 0}, {1.01, 0}}},
         {{{0, 0}, {1.01, 0}, {2, 0}}}},
        {"start to start puts b reversed first",
         {{{1, 0}, {2, 0}}, {{1.01, 0}, {0, 0}}},
         {{{0, 0}, {1.01, 0}, {2, 0}}}},
        {"the first piece in order wins a shared end",
         {{{0, 0}, {1, 0}}, {{1, 0}, {1, 5}}, {{1, 0}, {5, 0}}},
         {{{0, 0}, {1, 0}, {1, 5}}, {{1, 0}, {5, 0}}}},
        {"a grown chain is tried again against earlier-skipped pieces",
         {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, {{1, 0}, {2, 0}}},
         {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}},
        {"closed input comes first, open pieces keep their order",
         {{{5, 5}, {6, 5}}, {{0, 0}, {1, 0}, {1, 1}, {0.01, 0.01}}, {{7, 7}, {8, 8}}},
         {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {{5, 5}, {6, 5}}, {{7, 7}, {8, 8}}}},
        {"two points with close ends stay open", {{{0, 0}, {0.01, 0}}}, {{{0, 0}, {0.01, 0}}}},
        {"a chain of three points does not close",
         {{{0, 0}, {1, 0}}, {{1, 0}, {0.01, 0}}},
         {{{0, 0}, {1, 0}, {0.01, 0}}}},
        {"dedupe first, then drop what has one point", {{{3, 3}, {3, 3 + 1e-7}}, {{0, 0}, {1, 0}}}, {{{0, 0}, {1, 0}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(geometry::join_polylines(c.in), c.out) << c.name;
}

TEST(JoinPolylines, LongChainFromScatteredPiecesIsOneRing) {
    // A 2000-sided polygon cut into its edges, stored in a scrambled order and directions.
    const int n = 2000;
    Polys edges;
    for (int k = 0; k < n; ++k) {
        const int i = (k * 7919) % n;  // 7919 is prime, so this visits every edge once
        // Neighbouring edges compute their shared corner from the same angle, apart from the last
        // edge, which ends at a full turn instead of 0 and differs by rounding. An edge is about
        // 0.31 long, well above the joining tolerance, so only true neighbours meet.
        const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
        Polyline e{{100 * std::cos(a0), 100 * std::sin(a0)}, {100 * std::cos(a1), 100 * std::sin(a1)}};
        edges.push_back(k % 3 == 0 ? reversed(e) : e);
    }
    const Polys out = geometry::join_polylines(edges);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), static_cast<std::size_t>(n + 1));
    EXPECT_TRUE(geometry::is_closed(out[0]));
}

TEST(Simplify, DouglasPeuckerKeepsShapeAndCount) {
    struct Case {
        const char* name;
        Polyline in;
        Polyline out;
    };
    // The point (3, 0.005) strays 0.005 from the line between the ends and goes, while the corner
    // (1, 0) stands about 0.7 off its line and stays. In the ring only (5, 0) is redundant.
    const Case cases[] = {
        {"collinear middle points go", {{0, 0}, {1, 0}, {2, 0}, {3, 0.005}, {4, 0}}, {{0, 0}, {4, 0}}},
        {"a real corner stays", {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}},
        {"two points pass through", {{0, 0}, {0, 0.001}}, {{0, 0}, {0, 0.001}}},
        {"square ring keeps its 5 points",
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
    };
    for (const auto& c : cases) {
        const Polys out = geometry::simplify({c.in});
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0], c.out) << c.name;
    }
}

TEST(Simplify, RingLeftWithFewerThanFourPointsIsNoLongerClosed) {
    const Polyline sliver{{0, 0}, {10, 0}, {5, 0.005}, {0, 0}};
    ASSERT_TRUE(geometry::is_closed(sliver));
    // The point (5, 0.005) lies almost on the way back from (10, 0) to the start, so thinning
    // removes it. What is left still ends where it began but has too few points to count as a
    // ring.
    const Polys out = geometry::simplify({sliver});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_LT(out[0].size(), 4u);
    EXPECT_FALSE(geometry::is_closed(out[0]));
}

TEST(LoadFile, OpenLinesAreDroppedOnlyBesideClosedContours) {
    struct Case {
        const char* file;
        int closed;
        int open;
        int dropped;
    };
    // The first drawing has closed contours, so its three open lines are dropped and counted. The
    // second has none, so its three lines are the drawing and all stay.
    const Case cases[] = {
        {"outlines_marks.dxf", 2, 0, 3},
        {"open_only.dxf", 0, 3, 0},
        {"square_lines.dxf", 1, 0, 0},
    };
    for (const auto& c : cases) {
        // The count is shared state that outlives a call. Starting from -1 proves that a load with
        // nothing to drop really writes 0.
        geometry::last_dropped = -1;
        const Polys out = geometry::load_file(data(c.file));
        EXPECT_EQ(count_closed(out), c.closed) << c.file;
        EXPECT_EQ(static_cast<int>(out.size()) - count_closed(out), c.open) << c.file;
        EXPECT_EQ(geometry::last_dropped, c.dropped) << c.file;
    }
}

// The drawing holds a line from (50, 0) to (60, 0) and then a circle of radius 5 round the origin.
// The circle is a closed contour, so the line is dropped.
TEST(LoadFile, ClosedContoursComeFirst) {
    TempDir dir;
    // An open line stored before a circle: with only the circle kept, it must be first anyway.
    const std::string path = dir.write("mixed.dxf",
                                       "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n50\n20\n0\n11\n60\n21\n0\n"
                                       "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n5\n0\nENDSEC\n0\nEOF\n");
    const Polys out = geometry::load_file(path);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(geometry::is_closed(out[0]));
    EXPECT_EQ(geometry::last_dropped, 1);
}

TEST(LoadFile, ExtensionDecidesTheReader) {
    TempDir dir;
    geometry::last_dropped = 0;
    // The same drawing under an upper-case name must give the same two contours and three dropped
    // lines.
    const std::string upper = dir.copy(data("outlines_marks.dxf"), "MARKS.DXF");
    EXPECT_EQ(geometry::load_file(upper).size(), 2u);
    EXPECT_EQ(geometry::last_dropped, 3);

    // Page size and viewBox have the same numbers, so one unit is one millimetre and the rectangle
    // must measure 100 by 50.
    const std::string svg =
        dir.write("SHAPE.SVG",
                  "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='50mm' viewBox='0 0 100 50'>"
                  "<rect x='0' y='0' width='100' height='50'/></svg>");
    const Polys rect = geometry::load_file(svg);
    ASSERT_EQ(rect.size(), 1u);
    EXPECT_TRUE(geometry::is_closed(rect[0]));
    const geometry::Box b = geometry::bbox(rect);
    EXPECT_NEAR(b.max_x - b.min_x, 100.0, 1e-6);
    EXPECT_NEAR(b.max_y - b.min_y, 50.0, 1e-6);
    // The DXF load before this left 3, so 0 shows that a successful SVG load writes the count too.
    EXPECT_EQ(geometry::last_dropped, 0);
    // Put back to a value other than 0, so that a refused file resetting the count would show up
    // below.
    geometry::last_dropped = 3;

    // The content is a readable DXF each time, so only the name can cause the refusal: a known
    // extension that is not the last one, no extension at all, or one that merely begins with svg.
    for (const char* name : {"drawing.eps", "drawing.dxf.bak", "drawing", "svg", "drawing.svgz"}) {
        const std::string path = dir.copy(data("outlines_marks.dxf"), name);
        try {
            geometry::load_file(path);
            // This records a failure without throwing, so the loop goes on to the next name.
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Podrzani se samo SVG i DXF fajlovi.") << name;
        }
        EXPECT_EQ(geometry::last_dropped, 3) << "unchanged after " << name;
    }
}

TEST(LoadFile, ReaderErrorsPassUnchanged) {
    // None of the loads below succeeds, so the 7 must survive them all.
    geometry::last_dropped = 7;
    EXPECT_THROW(geometry::load_file("/nonexistent/folder/drawing.dxf"), std::runtime_error);
    EXPECT_EQ(geometry::last_dropped, 7);

    // both readers refuse a coordinate past the limit with the same text
    TempDir dir;
    const std::string limit = "Crtezot ima koordinata nad 1000000 mm.";
    // The files are written while this table is being built, so all three exist before the loop
    // starts. The coordinate 2e6 is twice the limit named in the message.
    const std::pair<std::string, std::string> refused[] = {
        {dir.copy(data("truncated.dxf"), "cut.dxf"),
         "Fajlot e necelosen ili osteten: DXF fajlot zavrsuva bez grupata za kraj (0 / EOF)."},
        {dir.write("far.dxf",
                   "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n2e6\n21\n0\n"
                   "0\nENDSEC\n0\nEOF\n"),
         limit},
        {dir.write("far.svg",
                   "<svg xmlns='http://www.w3.org/2000/svg' width='10mm' height='10mm' viewBox='0 0 10 10'>"
                   "<path d='M 0 0 L 2e6 0'/></svg>"),
         limit},
    };
    for (const auto& [path, text] : refused) {
        try {
            geometry::load_file(path);
            ADD_FAILURE() << path << " was read";
        } catch (const std::runtime_error& e) {
            // The expected text is a std::string, so this compares contents and not pointers.
            EXPECT_EQ(e.what(), text) << path;
        }
        EXPECT_EQ(geometry::last_dropped, 7) << path;
    }
}
