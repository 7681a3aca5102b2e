// The rings of a polygon that needs no repair, given without GEOS, held to what GEOS's
// zero-width buffer makes of the same polygon: coordinate for coordinate, ring for ring, on
// named shapes, random shapes with holes, and the pieces of real drawings; and declined
// wherever a repair could change something.
#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <random>
#include <string>

#include "import.h"
#include "kerf.h"
#include "zero_buffer.h"

using namespace geometry;
namespace fs = std::filesystem;

namespace {

// Counter-clockwise from (x0, y0) as long as x0 < x1 and y0 < y1, with the first point repeated at
// the end, so a rectangle has five points.
Polyline rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

// Flips the turn but keeps the first point, since a closed ring begins and ends on the same one.
Polyline reversed(const Polyline& r) { return {r.rbegin(), r.rend()}; }

// The same closed ring started k points later.
Polyline started_at(const Polyline& r, size_t k) {
    // The closing point is left out of the rotation and added again from the new front. rect(0, 0,
    // 10, 8) with k = 2 gives (10,8), (0,8), (0,0), (10,0), (10,8). The ring needs at least two
    // points.
    Polyline out;
    for (size_t i = 0; i + 1 < r.size(); ++i) out.push_back(r[(i + k) % (r.size() - 1)]);
    out.push_back(out.front());
    return out;
}

// A counter-clockwise ring around c whose radius swings between r(1 - wobble) and r(1 + wobble)
// five times a turn. With wobble below 1 and n at least 3 it is star-shaped about c, so it doesn't
// cross itself.
Polyline wobbly(Point c, double r, int n, double phase, double wobble = 0.12) {
    Polyline p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double rr = r * (1.0 + wobble * std::sin(5 * a + phase));
        p.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    // Copied, not computed at i = n, where rounding in sin and cos could miss the first point and
    // leave the ring open.
    p.push_back(p.front());
    return p;
}

// A bar along y = 0 with slots one wide cut from y = 10 down to y = 3, walked right to left after
// the base. For 6 teeth the first slot spans x = 11.5 to 10.5 and the last 1.5 to 0.5.
Polyline comb(int teeth) {
    Polyline p{{0, 0}, {2.0 * teeth, 0}};
    for (int k = teeth - 1; k >= 0; --k) {
        p.push_back({2.0 * k + 1.5, 10});
        p.push_back({2.0 * k + 1.5, 3});
        p.push_back({2.0 * k + 0.5, 3});
        p.push_back({2.0 * k + 0.5, 10});
    }
    p.push_back({0, 10});
    p.push_back({0, 0});
    return p;
}

geos::Geom buffered(const geos::Context& ctx, const Polyline& shell, const Polys& holes) {
    return ctx.polygon(shell, holes).buffer(0.0);
}

// The rings given must be the buffer's, and make a geometry of the buffer's kind.
void expect_as_buffer(const geos::Context& ctx, const Polyline& shell, const Polys& holes, const std::string& what) {
    SCOPED_TRACE(what);
    const auto rings = clean_buffer_rings(shell, holes);
    // Guards the dereferences below. A failed ASSERT leaves only this helper, so the calling test
    // goes on to its next shape.
    ASSERT_TRUE(rings.has_value());
    const geos::Geom want = buffered(ctx, shell, holes);
    ASSERT_EQ(want.polygons().size(), 1u);
    // Exact equality with no tolerance: a different first point, turn or order of holes fails too.
    EXPECT_EQ(want.polygons().front(), *rings);
    const Polys inner(rings->begin() + 1, rings->end());
    EXPECT_EQ(ctx.polygon(rings->front(), inner).kind(), want.kind());
}

struct Shape {
    const char* name;
    Polyline shell;
    Polys holes;
};

}  // namespace

TEST(ZeroBuffer, CleanPolygonsComeOutAsTheBufferGivesThem) {
    const Polyline blob = wobbly({20, 20}, 12, 150, 0.7);
    // Vertices reach at most 2.5 * 1.12 = 2.8 from centres 8 apart, so the holes stay clear of
    // each other, and within 6.8 of the middle, inside the blob's least vertex radius of 10.56.
    const Polyline left = wobbly({16, 20}, 2.5, 40, 0.0), right = wobbly({24, 20}, 2.5, 40, 1.0);
    const std::vector<Shape> shapes{
        {"counter-clockwise", blob, {}},
        {"clockwise", reversed(blob), {}},
        {"started elsewhere", started_at(blob, 37), {}},
        {"rectangle", rect(0, 0, 10, 8), {}},
        {"rectangle from its top right", started_at(rect(0, 0, 10, 8), 2), {}},
        {"rectangle with points along its sides", {{0, 0}, {5, 0}, {10, 0}, {10, 4}, {10, 8}, {0, 8}, {0, 0}}, {}},
        {"triangle", {{0, 0}, {4, 1}, {1, 3}, {0, 0}}, {}},
        {"comb", comb(6), {}},
        {"hole counter-clockwise", blob, {wobbly({20, 20}, 5, 60, 0.3)}},
        {"hole clockwise", blob, {reversed(wobbly({20, 20}, 5, 60, 0.3))}},
        {"two holes, left first", blob, {left, right}},
        {"two holes, right first", blob, {right, left}},
        {"holes of both turns, started elsewhere",
         reversed(blob),
         {started_at(reversed(left), 9), started_at(right, 30)}},
        {"square holes in a square", rect(0, 0, 30, 30), {rect(2, 2, 8, 8), rect(12, 20, 19, 28), rect(21, 3, 28, 9)}},
        {"far from the origin", wobbly({9.0e5, -4.0e5}, 40, 90, 0.2), {wobbly({9.0e5, -4.0e5}, 10, 30, 0.0)}},
    };
    const geos::Context ctx;
    for (const Shape& s : shapes) expect_as_buffer(ctx, s.shell, s.holes, s.name);
}

TEST(ZeroBuffer, PolygonsThatMayNeedRepairAreLeftToTheBuffer) {
    const Polyline square = rect(0, 0, 10, 10);
    const std::vector<Shape> shapes{
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}, {}},
        {"spike back along an edge", {{0, 0}, {10, 0}, {10, 10}, {10, 5}, {10, 12}, {0, 10}, {0, 0}}, {}},
        {"point repeated", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}},
        {"not closed exactly", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 1e-9}}, {}},
        {"two points", {{0, 0}, {10, 0}, {0, 0}}, {}},
        {"flat", {{0, 0}, {5, 0}, {10, 0}, {0, 0}}, {}},
        {"hole touching the shell at a corner", square, {{{0, 0}, {3, 1}, {1, 3}, {0, 0}}}},
        {"hole touching the shell along an edge", square, {rect(2, 0, 4, 3)}},
        {"hole a hair from the shell", square, {rect(2, 1e-12, 4, 3)}},
        {"holes touching", square, {rect(1, 1, 4, 4), rect(4, 2, 6, 5)}},
        {"holes crossing", square, {rect(1, 1, 5, 5), rect(3, 3, 7, 7)}},
        {"holes of the same greatest x", square, {rect(1, 1, 4, 3), rect(2, 5, 4, 8)}},
        {"hole reaching the shell's greatest x", {{0, 0}, {10, 5}, {0, 10}, {0, 0}}, {rect(1, 4, 10, 6)}},
        {"point at infinity", {{0, 0}, {10, 0}, {INFINITY, 10}, {0, 10}, {0, 0}}, {}},
    };
    // Only the refusal is tested; the buffer isn't run. Some rows are valid polygons, such as the
    // two separate holes that both end at x = 4, and must be declined all the same.
    for (const Shape& s : shapes) EXPECT_FALSE(clean_buffer_rings(s.shell, s.holes).has_value()) << s.name;
}

// Random star-shaped shells with up to six holes laid on a grid inside them, of random turns
// and first points; nearly all of them are clean, and each clean one is the buffer's.
TEST(ZeroBuffer, RandomPolygonsWithHolesAgreeWithTheBuffer) {
    // The fixed seed repeats the run on one toolchain. Adding or removing a draw changes the cases
    // after it.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const geos::Context ctx;
    int given = 0;
    const int cases = 300;
    for (int c = 0; c < cases; ++c) {
        const Point at{u(rng) * 1000 - 500, u(rng) * 1000 - 500};
        const int n = 3 + static_cast<int>(u(rng) * 200);
        // Vertices lie at least 30 * 0.8 = 24 from the centre, but the sides of a shell with few
        // points pass much closer and can cut through a hole.
        Polyline shell = wobbly(at, 30 + 20 * u(rng), n, 6 * u(rng), 0.2 * u(rng));
        if (u(rng) < 0.5) shell = reversed(shell);
        shell = started_at(shell, static_cast<size_t>(u(rng) * n));
        Polys holes;
        const int count = static_cast<int>(u(rng) * 7);
        for (int h = 0; h < count; ++h) {
            // Three columns and two rows, 12 apart: h = 4 lands near (at.x, at.y + 6). Jitter
            // leaves centres at least 11 apart, more than two largest hole radii of 4 * 1.3 = 5.2.
            const Point centre{at.x - 12 + 12 * (h % 3) + u(rng), at.y - 6 + 12 * (h / 3) + u(rng)};
            const int m = 3 + static_cast<int>(u(rng) * 40);
            Polyline hole = wobbly(centre, 2 + 2 * u(rng), m, 6 * u(rng), 0.3 * u(rng));
            if (u(rng) < 0.5) hole = reversed(hole);
            holes.push_back(started_at(hole, static_cast<size_t>(u(rng) * m)));
        }
        if (!clean_buffer_rings(shell, holes)) continue;
        ++given;
        expect_as_buffer(ctx, shell, holes, "case " + std::to_string(c));
    }
    // Keeps the test from passing by declining everything: at least 271 of the 300 must be given.
    EXPECT_GT(given, cases * 9 / 10);
}

// Every piece of every fixture drawing holds the material the zero-width buffer gives it.
TEST(ZeroBuffer, PiecesOfRealDrawingsHoldTheBuffersMaterial) {
    const fs::path drawings = fs::path(VOLMARIN_FIXTURES) / "drawings";
    if (!fs::exists(drawings)) GTEST_SKIP() << "no fixture drawings at " << drawings;
    const geos::Context ctx;
    size_t pieces = 0, clean = 0;
    for (const auto& entry : fs::directory_iterator(drawings)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".svg" && ext != ".dxf") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Polys closed;
        for (const Polyline& p : load_file(entry.path().string())) {
            if (is_closed(p)) closed.push_back(p);
        }
        for (const Piece& pc : _build_pieces(ctx, closed)) {
            Polys holes = pc.holes;
            // Overwrites the last point so the ring closes exactly, as GEOS requires of a ring and
            // as clean_buffer_rings needs in order not to decline.
            for (Polyline& h : holes) h.back() = h.front();
            Polyline shell = pc.outer;
            shell.back() = shell.front();
            const geos::Geom want = buffered(ctx, shell, holes);
            // Counts the pieces given without GEOS. Declining is no failure here, as the piece is
            // compared with the buffer either way.
            clean += clean_buffer_rings(shell, holes).has_value();
            // A null poly must go with an empty buffer; such a piece has nothing more to compare
            // and isn't counted.
            ASSERT_EQ(pc.poly.is_null(), want.is_empty());
            if (pc.poly.is_null()) continue;
            EXPECT_EQ(pc.poly.polygons(), want.polygons());
            EXPECT_EQ(pc.poly.kind(), want.kind());
            ++pieces;
        }
    }
    EXPECT_GT(pieces, 10u);
    // More than half must take the path without GEOS: with 11 pieces, at least 6.
    EXPECT_GT(clean, pieces / 2);
}
