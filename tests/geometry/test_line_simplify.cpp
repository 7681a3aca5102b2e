// Our Douglas-Peucker against GEOS's simplifier, the reference it must match to the bit: on
// the shared fixtures' polylines, on random polylines of the shapes that make ties and
// unbalanced splits, and on long generated paths read from real SVG files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dxf_reader.h"
#include "geos.h"
#include "import.h"
#include "line_simplify.h"
#include "polyline.h"
#include "svg_reader.h"

namespace fs = std::filesystem;
using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

namespace {

Polyline geos_simplify(const Polyline& p, double tol) {
    const geometry::geos::Context ctx;
    return ctx.line_string(p).simplify(tol).coords();
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Same points in the same order, compared bit for bit; names the first difference.
::testing::AssertionResult same_as_geos(const Polyline& p, double tol) {
    const Polyline want = geos_simplify(p, tol);
    const auto got = geometry::douglas_peucker(p, tol);
    if (!got) return ::testing::AssertionFailure() << "the input was refused";
    if (got->size() != want.size())
        return ::testing::AssertionFailure() << got->size() << " points kept, GEOS keeps " << want.size();
    for (std::size_t k = 0; k < want.size(); ++k) {
        if (!same_bits((*got)[k].x, want[k].x) || !same_bits((*got)[k].y, want[k].y))
            return ::testing::AssertionFailure() << "point " << k << " is (" << (*got)[k].x << ", " << (*got)[k].y
                                                 << "), GEOS has (" << want[k].x << ", " << want[k].y << ")";
    }
    return ::testing::AssertionSuccess();
}

const double TOLERANCES[] = {0.0, geometry::SIMPLIFY_TOL, 0.3, 5.0};

// Shapes that stress the choice of the split point: equal distances (collinear runs,
// repeated points, symmetric zigzags), spikes and closed rings, far from the origin too.
Polyline random_shape(std::mt19937& rng, int kind, std::size_t n, double offset) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Polyline p;
    Point at{offset, -offset};
    for (std::size_t k = 0; k < n; ++k) {
        switch (kind) {
            case 0:
                at = {at.x + u(rng), at.y + u(rng)};
                break;  // random walk
            case 1:
                at = {offset + static_cast<double>(k), offset + (k % 2 ? 1.0 : -1.0)};
                break;  // zigzag
            case 2:
                at = {offset + 0.5 * static_cast<double>(k / 7), offset};
                break;  // collinear, repeated
            case 3:
                at = {offset + static_cast<double>(k), offset + (k % 13 == 0 ? 40.0 * u(rng) : 0.01 * u(rng))};
                break;  // spikes
            case 4:
                at = {offset + static_cast<double>(k), offset + 1e-9 * u(rng)};
                break;  // rounding-level bumps
            default: {
                const double t = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(n);
                at = {offset + 20.0 * std::cos(t) + 0.05 * u(rng), offset + 20.0 * std::sin(t)};  // ring
            }
        }
        p.push_back(at);
    }
    if (kind == 1 || kind == 5) p.push_back(p.front());  // closed: the last point is the first
    return p;
}

TEST(DouglasPeucker, MatchesGeosOnRandomPolylines) {
    std::mt19937 rng(20261221);
    for (int kind = 0; kind < 6; ++kind) {
        for (const double offset : {0.0, 12345.678, 9.9e5}) {
            for (const std::size_t n : {3u, 4u, 17u, 40u, 300u, 5000u}) {
                const Polyline p = random_shape(rng, kind, n, offset);
                for (const double tol : TOLERANCES)
                    EXPECT_TRUE(same_as_geos(p, tol))
                        << "kind " << kind << ", offset " << offset << ", " << n << " points, tol " << tol;
            }
        }
    }
}

TEST(DouglasPeucker, MatchesGeosOnSmallCases) {
    struct Case {
        const char* name;
        Polyline pts;
        double tol;  // where the case shows its fault; the common tolerances run too
    };
    const Case cases[] = {
        {"all one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 0.0},
        {"closed triangle", {{0, 0}, {10, 0}, {5, 8}, {0, 0}}, 8.0},
        {"collapsing closed sliver", {{0, 0}, {10, 0.001}, {20, 0}, {10, -0.001}, {0, 0}}, 0.01},
        {"equal peaks: the first is kept, the second dropped", {{0, 0}, {1, 1}, {3, 1}, {4, 0}}, 0.7},
        {"equal peaks of a long plateau", {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 0}}, 0.9},
        {"backtracking line", {{0, 0}, {10, 0}, {-5, 0}, {3, 0}}, 1.0},
        {"point beyond the chord's end", {{0, 0}, {20, 0.5}, {10, 0}}, 10.0},
        {"negative zero", {{-0.0, 0.0}, {5, -0.0}, {10, 0}}, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same_as_geos(c.pts, c.tol)) << c.name << ", tol " << c.tol;
        for (const double tol : TOLERANCES) EXPECT_TRUE(same_as_geos(c.pts, tol)) << c.name << ", tol " << tol;
    }
}

// The polylines of every shared drawing, as the import joins them before thinning.
TEST(DouglasPeucker, MatchesGeosOnTheFixtureDrawings) {
    const fs::path dir = fs::path(VOLMARIN_FIXTURES) / "drawings";
    if (!fs::exists(dir / "manifest.tsv")) GTEST_SKIP() << "shared fixtures not found at " << dir;
    int polylines = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".svg" && ext != ".dxf") continue;
        const Polys raw =
            ext == ".svg" ? geometry::load_svg(entry.path().string()) : geometry::load_dxf(entry.path().string());
        for (const Polyline& p : geometry::join_polylines(raw)) {
            if (p.size() < 3) continue;
            ++polylines;
            for (const double tol : TOLERANCES)
                EXPECT_TRUE(same_as_geos(p, tol)) << entry.path().filename() << ", tol " << tol;
        }
    }
    EXPECT_GT(polylines, 20);
}

class TempDir {
 public:
    TempDir() : path_(fs::temp_directory_path() / ("vm_line_simplify_" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path file(const std::string& name) const { return path_ / name; }

 private:
    fs::path path_;
};

// One path of n small curves that alternate up and down: the first chord is level with
// every peak, and each split leaves almost the whole path on one side.
fs::path write_wave(const TempDir& dir, int n, bool closed) {
    const fs::path file = dir.file("wave" + std::to_string(n) + (closed ? "z" : "") + ".svg");
    std::ofstream out(file, std::ios::binary);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0,0";
    for (int i = 0; i < n; ++i) out << (i % 2 ? " c 1,1 2,1 3,0" : " c 1,-1 2,-1 3,0");
    out << (closed ? " v 5 H 0 z" : "") << "\"/></svg>\n";
    return file;
}

TEST(DouglasPeucker, MatchesGeosOnLongGeneratedPaths) {
    const TempDir dir;
    for (const int n : {1000, 10000}) {
        for (const bool closed : {false, true}) {
            const Polys joined = geometry::join_polylines(geometry::load_svg(write_wave(dir, n, closed).string()));
            ASSERT_EQ(joined.size(), 1u);
            EXPECT_GT(joined.front().size(), static_cast<std::size_t>(n));
            EXPECT_TRUE(same_as_geos(joined.front(), geometry::SIMPLIFY_TOL)) << n << " curves, closed " << closed;
        }
    }
}

// What our thinning refuses goes to GEOS, whose answer the import keeps as before.
TEST(DouglasPeucker, RefusesWhatItCannotMatchAndTheImportFallsBack) {
    const Polyline line{{0, 0}, {1, 0.001}, {2, 0}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(geometry::douglas_peucker(line, -0.01));
    EXPECT_FALSE(geometry::douglas_peucker(line, nan));
    EXPECT_FALSE(geometry::douglas_peucker({{0, 0}, {inf, 0}, {2, 0}}, 0.01));
    EXPECT_FALSE(geometry::douglas_peucker({{0, 0}, {1, nan}, {2, 0}}, 0.01));
    EXPECT_FALSE(geometry::douglas_peucker({{0, 0}, {1e200, 0}, {2, 0}}, 0.01));
    EXPECT_EQ(geometry::simplify({line}, -0.01), Polys{line});  // GEOS refuses a negative tolerance
    EXPECT_EQ(geometry::simplify({line}, 0.01), (Polys{{{0, 0}, {2, 0}}}));
}

}  // namespace
