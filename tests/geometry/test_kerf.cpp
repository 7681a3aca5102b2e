/*
 * Tests the kerf offset and the area code beneath it: closed rings are combined by the even-odd
 * rule, grown or shrunk by half the kerf, and turned back into rings, with open lines passed
 * through behind them. Nesting of rings into pieces with holes is checked on small tables. The
 * last test compares the grouped offset with a single offset of the whole area, on random drawings
 * from a fixed seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "kerf.h"

using namespace geometry;

namespace {

// Runs counter-clockwise from the lower left corner when x0 < x1 and y0 < y1, and repeats the
// first point to close.
Polyline rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

// A polygon of n corners lying on the circle, so its area is a little below that of the true
// circle. The closing point is a copy of the first, which avoids the rounding of a full turn.
Polyline circle(Point c, double r, int n = 64) {
    Polyline p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        p.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    p.push_back(p.front());
    return p;
}

Box box_of(const Polyline& p) { return bbox({p}); }

void expect_box(const Box& b, const Box& want) {
    EXPECT_NEAR(b.min_x, want.min_x, 1e-9);
    EXPECT_NEAR(b.min_y, want.min_y, 1e-9);
    EXPECT_NEAR(b.max_x, want.max_x, 1e-9);
    EXPECT_NEAR(b.max_y, want.max_y, 1e-9);
}

// A sharp rectangle stays 5 points; a rounded one gets 8 chords at each corner.
size_t corner_points(bool rounded) { return rounded ? 4 * 9 + 1 : 5; }

}  // namespace

TEST(Kerf, NothingToOffsetReturnsInputUnchanged) {
    const Polys closed{rect(0, 0, 10, 10)};
    const Polys open{{{0, 0}, {5, 5}}, {{1, 0}, {2, 0}, {3, 1}}};
    // Three ways to have nothing to do: a kerf of zero or next to it (5e-10), no closed ring, or
    // no input. Exact equality shows that the points did not pass through an offset.
    EXPECT_EQ(apply_kerf(closed, 0.0), closed);
    EXPECT_EQ(apply_kerf(closed, 5e-10), closed);
    EXPECT_EQ(apply_kerf(open, 2.0), open);
    EXPECT_EQ(apply_kerf({}, 2.0), Polys{});
}

TEST(Kerf, RectangleGrowsByHalfTheKerfWithRoundCorners) {
    const Polys out = apply_kerf({rect(0, 0, 20, 10)}, 2.0);
    ASSERT_EQ(out.size(), 1u);
    expect_box(box_of(out[0]), {-1, -1, 21, 11});
    EXPECT_EQ(out[0].size(), corner_points(true));
    // Points beyond both sides of the lower left corner belong to its arc, so they must lie 1,
    // half the kerf, from (0, 0).
    for (const Point& p : out[0]) {
        if (p.x < 0 && p.y < 0) {
            EXPECT_NEAR(dist(p, {0, 0}), 1.0, 1e-9);
        }
    }
}

TEST(Kerf, SquareWithHoleBothSigns) {
    struct Row {
        const char* name;
        double kerf;
        Box outer;
        bool outer_round;
        Box hole;
        bool hole_round;
    };
    // Half the kerf is 1. A positive kerf grows the material, so the outline moves out and the
    // hole 20..30 shrinks to 21..29; a negative one does the reverse. Only the boundary that grows
    // gets round corners.
    const Row rows[] = {
        {"positive keeps the piece", 2.0, {-1, -1, 51, 51}, true, {21, 21, 29, 29}, false},
        {"negative keeps the opening", -2.0, {1, 1, 49, 49}, false, {19, 19, 31, 31}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Polys out = apply_kerf({rect(0, 0, 50, 50), rect(20, 20, 30, 30)}, r.kerf);
        ASSERT_EQ(out.size(), 2u);
        expect_box(box_of(out[0]), r.outer);
        EXPECT_EQ(out[0].size(), corner_points(r.outer_round));
        expect_box(box_of(out[1]), r.hole);
        EXPECT_EQ(out[1].size(), corner_points(r.hole_round));
    }
}

TEST(Kerf, ThinStripVanishesAndOpenLinesFollowInOrder) {
    const Polyline mark1{{0, 20}, {5, 20}};
    const Polyline mark2{{0, 30}, {5, 35}};
    // The strip is 1 high and would lose 1 from each side, so nothing of it is left. The square
    // 40..50 shrinks to 41..49 and comes first, though a mark precedes it in the input.
    const Polys out = apply_kerf({mark1, rect(0, 0, 30, 1), mark2, rect(40, 0, 50, 10)}, -2.0);
    ASSERT_EQ(out.size(), 3u);
    expect_box(box_of(out[0]), {41, 1, 49, 9});
    EXPECT_EQ(out[1], mark1);
    EXPECT_EQ(out[2], mark2);
}

TEST(Kerf, RingsCloserThanTheKerfMerge) {
    struct Row {
        const char* name;
        Polys rings;
        double kerf;
        std::vector<Box> want;
    };
    // Each ring grows by 0.5, so gaps under 1.0 close: 0.5 merges, 1.5 leaves 0.5 open. In the
    // chain row the first two rings are 10.8 apart, and the third links them with a gap of 0.4 on
    // either side, so grouping has to follow such links.
    const Row rows[] = {
        {"0.5 apart side by side", {rect(0, 0, 10, 10), rect(10.5, 0, 20, 10)}, 1.0, {{-0.5, -0.5, 20.5, 10.5}}},
        {"0.5 apart one above the other, listed far apart",
         {rect(0, 0, 10, 10), rect(100, 0, 110, 10), rect(0, 10.5, 10, 20)},
         1.0,
         {{-0.5, -0.5, 10.5, 20.5}, {99.5, -0.5, 110.5, 10.5}}},
        {"1.5 apart stay apart",
         {rect(0, 0, 10, 10), rect(11.5, 0, 20, 10)},
         1.0,
         {{-0.5, -0.5, 10.5, 10.5}, {11, -0.5, 20.5, 10.5}}},
        {"a chain of near rings becomes one",
         {rect(0, 0, 10, 10), rect(20.8, 0, 30, 10), rect(10.4, 0, 20.4, 10)},
         1.0,
         {{-0.5, -0.5, 30.5, 10.5}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Polys out = apply_kerf(r.rings, r.kerf);
        ASSERT_EQ(out.size(), r.want.size());
        for (size_t k = 0; k < out.size(); ++k) expect_box(box_of(out[k]), r.want[k]);
    }
}

TEST(Kerf, RingClosedWithinTheToleranceIsOffset) {
    Polyline r = rect(0, 0, 10, 10);
    r.back() = {5e-7, 0};  // closed by our rule, not exactly
    const Polys out = apply_kerf({r}, 2.0);
    ASSERT_EQ(out.size(), 1u);
    expect_box(box_of(out[0]), {-1, -1, 11, 11});
}

TEST(Area, EvenOddRuleMakesOverlapOfTwoCirclesAHole) {
    const geos::Context ctx;
    // The centres are 10 apart with radius 10, so (5, 0) is in both circles and counts as outside.
    // The two-point line is not a ring and adds nothing.
    const geos::Geom a = polys_to_geom(ctx, {circle({0, 0}, 10), circle({10, 0}, 10), {{0, 0}, {3, 3}}});
    const geos::Prepared area = ctx.prepare(a);
    EXPECT_FALSE(area.contains(ctx.point({5, 0})));
    EXPECT_TRUE(area.contains(ctx.point({-5, 0})));
    EXPECT_TRUE(area.contains(ctx.point({15, 0})));
    // A far ring adds its own area and leaves the rest as it was.
    const geos::Geom with_far = polys_to_geom(ctx, {circle({0, 0}, 10), rect(100, 100, 110, 110), circle({10, 0}, 10)});
    EXPECT_NEAR(with_far.area(), a.area() + 100.0, 1e-6);
    EXPECT_EQ(geom_to_polys(with_far).size(), geom_to_polys(a).size() + 1);
    const geos::Geom one = polys_to_geom(ctx, {circle({0, 0}, 10)});
    const geos::Geom overlap = one.intersection(polys_to_geom(ctx, {circle({10, 0}, 10)}));
    // The overlap is counted in both circles and belongs to neither side of the even-odd area, so
    // it is taken off twice.
    EXPECT_NEAR(a.area(), 2 * one.area() - 2 * overlap.area(), 1e-6);
}

TEST(Area, NoUsableRingGivesNullAndEmptyRings) {
    const geos::Context ctx;
    EXPECT_TRUE(polys_to_geom(ctx, {{{0, 0}, {1, 1}}}).is_null());
    // This ring is closed but folded flat on the x axis, so it has no area and is as unusable as
    // the open line above.
    EXPECT_TRUE(polys_to_geom(ctx, {{{0, 0}, {10, 0}, {20, 0}, {0, 0}}}).is_null());
    EXPECT_TRUE(geom_to_polys(geos::Geom{}).empty());
    EXPECT_TRUE(geom_to_polys(ctx.empty_polygon()).empty());
}

TEST(Area, GeomToPolysGivesExteriorThenHolesOfEveryPolygon) {
    const geos::Context ctx;
    const geos::Geom g = polys_to_geom(ctx, {rect(0, 0, 50, 50), rect(20, 20, 30, 30), rect(60, 0, 70, 10)});
    const Polys rings = geom_to_polys(g);
    ASSERT_EQ(rings.size(), 3u);
    double area = 0;
    for (const Polyline& r : rings) {
        EXPECT_EQ(r.front(), r.back());
        area += _ring_area(r);
    }
    // Ring areas carry no sign, so the hole adds its 100 and is not subtracted.
    EXPECT_DOUBLE_EQ(area, 2500 + 100 + 100);
}

TEST(Rings, PointInPolyAreaAndBoxes) {
    const Polyline sq = rect(0, 0, 10, 10);
    struct Row {
        Point p;
        bool inside;
    };
    // No row lies on an edge, so nothing here fixes on which side a boundary point falls.
    for (const Row& r :
         {Row{{5, 5}, true}, Row{{-1, 5}, false}, Row{{11, 5}, false}, Row{{5, 12}, false}, Row{{0.1, 9.9}, true}}) {
        EXPECT_EQ(point_in_poly(r.p, sq), r.inside) << r.p.x << "," << r.p.y;
    }
    EXPECT_FALSE(point_in_poly({1, 1}, {}));
    EXPECT_DOUBLE_EQ(_ring_area(sq), 100.0);
    // Reversing the direction must not change the area or its sign.
    EXPECT_DOUBLE_EQ(_ring_area({sq.rbegin(), sq.rend()}), 100.0);
    EXPECT_EQ(_bb(sq), (Box{0, 0, 10, 10}));
    // Touching sides still count as inside, so a box is inside itself.
    EXPECT_TRUE(_bb_inside({0, 0, 10, 10}, {0, 0, 10, 10}));
    EXPECT_FALSE(_bb_inside({0, 0, 10.1, 10}, {0, 0, 10, 10}));
}

TEST(Pieces, NestingGivesPiecesHolesAndDepths) {
    const geos::Context ctx;
    // Rings are named by their index in the row's input, so the test can compare them with the
    // original points.
    struct Expect {
        size_t outer_ring;
        int depth;
        std::vector<size_t> holes;
    };
    // A ring at even depth is a piece, one at odd depth a hole in the piece around it. The five
    // nested rings have depths 0 to 4 and give pieces at 0, 2 and 4, the innermost without a hole.
    // Identical rings do not contain each other, so both stay at depth 0.
    struct Row {
        const char* name;
        Polys rings;
        std::vector<Expect> pieces;
    };
    // The last case has ring 2 crossing ring 1, so ring 3's smallest container is a hole.
    const Row rows[] = {
        {"letter O", {rect(0, 0, 50, 50), rect(20, 20, 30, 30)}, {{0, 0, {1}}}},
        {"dot in the O's hole",
         {rect(0, 0, 50, 50), rect(20, 20, 30, 30), rect(24, 24, 26, 26)},
         {{0, 0, {1}}, {2, 2, {}}}},
        {"hole listed before its piece", {rect(20, 20, 30, 30), rect(0, 0, 50, 50)}, {{1, 0, {0}}}},
        {"two identical rings", {rect(0, 0, 10, 10), rect(0, 0, 10, 10)}, {{0, 0, {}}, {1, 0, {}}}},
        {"island in hole of island",
         {rect(0, 0, 100, 100), rect(10, 10, 90, 90), rect(20, 20, 80, 80), rect(30, 30, 70, 70), rect(40, 40, 60, 60)},
         {{0, 0, {1}}, {2, 2, {3}}, {4, 4, {}}}},
        {"odd ring inside a hole is dropped",
         {rect(0, 0, 100, 100), rect(10, 10, 60, 90), rect(40, 20, 90, 80), rect(45, 40, 55, 60)},
         {{0, 0, {1, 2}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // In the last row ring 3 lies inside rings 0, 1 and 2, which makes its depth 3, an odd
        // number. Its smallest container is ring 2, with an area of 3000 against 4000 for ring 1,
        // and that is a hole, so there is no piece to give it to.
        const std::vector<Piece> pieces = _build_pieces(ctx, r.rings);
        // Stops the row here on a mismatch, since the loop indexes both lists.
        ASSERT_EQ(pieces.size(), r.pieces.size());
        for (size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ(pieces[k].kind, PieceKind::closed);
            EXPECT_EQ(pieces[k].outer, r.rings[r.pieces[k].outer_ring]);
            EXPECT_EQ(pieces[k].depth, r.pieces[k].depth);
            ASSERT_EQ(pieces[k].holes.size(), r.pieces[k].holes.size());
            for (size_t h = 0; h < pieces[k].holes.size(); ++h)
                EXPECT_EQ(pieces[k].holes[h], r.rings[r.pieces[k].holes[h]]);
            ASSERT_FALSE(pieces[k].poly.is_null());
            EXPECT_EQ(pieces[k].bounds, pieces[k].poly.bounds());
        }
    }
}

TEST(Pieces, MaterialIsOuterMinusHoles) {
    const geos::Context ctx;
    const std::vector<Piece> pieces = _build_pieces(ctx, {rect(0, 0, 50, 50), rect(20, 20, 30, 30)});
    ASSERT_EQ(pieces.size(), 1u);
    // 2500 for the square less 100 for the hole. The bounds below depend on the outer ring alone.
    EXPECT_DOUBLE_EQ(pieces[0].poly.area(), 2400.0);
    EXPECT_EQ(pieces[0].bounds, (Box{0, 0, 50, 50}));
}

TEST(Pieces, FlatRingGetsNoPolygonAndNoBounds) {
    const geos::Context ctx;
    // A ring without area still yields a piece, so code that uses pieces must expect a null
    // polygon and missing bounds.
    const std::vector<Piece> pieces = _build_pieces(ctx, {{{0, 0}, {10, 0}, {20, 0}, {0, 0}}});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(pieces[0].poly.is_null());
    EXPECT_FALSE(pieces[0].bounds);
}

namespace {

// The even-odd area of all closed rings folded one after another, without any grouping.
geos::Geom plain_fold(const geos::Context& ctx, const Polys& polys) {
    // Null means that nothing has been added yet. The first usable ring is moved in, and later
    // ones are folded by symmetric difference, so a spot covered twice drops out and one covered
    // three times is back in.
    geos::Geom area;
    for (const Polyline& p : polys) {
        if (!is_closed(p)) continue;
        // A buffer of zero rebuilds the ring as a valid area; a flat ring comes out empty and is
        // skipped.
        geos::Geom g = ctx.polygon(p).buffer(0.0);
        if (g.is_empty()) continue;
        area = area.is_null() ? std::move(g) : area.sym_difference(g);
    }
    return area;
}

// GEOS thins the input of an offset by a hundredth of the distance, starting from where
// each ring happens to begin, so two offsets of one area may differ by that much along
// their edges; each must lie within that band around the other.
void expect_same_offset(const geos::Context& ctx, const geos::Geom& want, const geos::Geom& got, double kerf) {
    // Two offsets that each stray by a hundredth of the distance can differ by two hundredths; the
    // rest is margin. A kerf of 2 gives a band of 0.025 plus 1e-6 for rounding.
    const double band = 0.025 * std::abs(kerf) / 2.0 + 1e-6;
    // An empty area has no edges to compare within a band, so here both must be empty.
    if (want.is_empty() || got.is_empty()) {
        EXPECT_EQ(want.is_empty(), got.is_empty());
        return;
    }
    // Both directions are needed: one alone would pass if the other area had lost a part.
    EXPECT_TRUE(ctx.prepare(want.buffer(band, 8)).covers(got));
    EXPECT_TRUE(ctx.prepare(got.buffer(band, 8)).covers(want));
}

double area_apart(const geos::Geom& a, const geos::Geom& b) {
    // Against an empty area the difference is simply the area of the other one, so no overlay is
    // run on an empty operand.
    if (a.is_empty() || b.is_empty()) return (a.is_empty() ? 0.0 : a.area()) + (b.is_empty() ? 0.0 : b.area());
    return a.sym_difference(b).area();
}

// Rings scattered over a small field: overlapping, nested, a fraction of a kerf apart, and
// far apart, in random order and orientation, with open lines among them.
Polys random_rings(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Polys out;
    // Between 2 and 15 rounds; a round that adds a neighbour gives two rings.
    const int n = 2 + static_cast<int>(u(rng) * 14);
    for (int k = 0; k < n; ++k) {
        if (u(rng) < 0.15) {
            out.push_back({{u(rng) * 120, u(rng) * 80}, {u(rng) * 120, u(rng) * 80}});
            continue;
        }
        const Point c{u(rng) * 120, u(rng) * 80};
        Polyline r;
        if (u(rng) < 0.5) {
            // Sides run from 1 up to 31. A neighbour, when there is one, starts 0.2 to 1.2 to the
            // right, while the kerfs in the test below run from 0.1 to 3.1, so such pairs
            // sometimes merge and sometimes stay apart.
            const double w = 1 + u(rng) * 30;
            const double h = 1 + u(rng) * 30;
            r = rect(c.x, c.y, c.x + w, c.y + h);
            // Now and then a neighbour just beside it, closer than most kerfs.
            if (u(rng) < 0.4) out.push_back(rect(c.x + w + 0.2 + u(rng), c.y, c.x + 2 * w, c.y + h));
        } else {
            // From 3 to 42 corners, so these range from triangles to nearly round shapes.
            r = circle(c, 0.5 + u(rng) * 20, 3 + static_cast<int>(u(rng) * 40));
        }
        if (u(rng) < 0.5) std::reverse(r.begin(), r.end());
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(Kerf, GroupedOffsetEqualsOneOffsetOfTheWholeArea) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const geos::Context ctx;
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const Polys polys = random_rings(rng);
        // The size is at least 0.1, so input returned unchanged can never be put down to a kerf
        // near zero.
        const double kerf = (u(rng) < 0.5 ? -1 : 1) * (0.1 + 3 * u(rng));
        const geos::Geom plain = plain_fold(ctx, polys);
        const geos::Geom grouped = polys_to_geom(ctx, polys);
        // Grouping may change the order in which rings are combined but not the resulting area.
        EXPECT_LE(area_apart(plain, grouped), 1e-6);

        Polys open;
        for (const Polyline& p : polys) {
            if (!is_closed(p)) open.push_back(p);
        }
        const Polys out = apply_kerf(polys, kerf);
        // Without any area there is nothing to offset, and the input must come back as it was,
        // open lines in their places.
        if (plain.is_empty()) {
            EXPECT_EQ(out, polys);
            continue;
        }
        // Guards the iterator arithmetic below, which steps back from the end by the number of
        // open lines.
        ASSERT_GE(out.size(), open.size());
        EXPECT_EQ(Polys(out.end() - static_cast<std::ptrdiff_t>(open.size()), out.end()), open);
        // The reference is one offset of the undivided area by half the kerf, with the same 8
        // segments per quarter circle that the corner counts above expect.
        const geos::Geom want = plain.buffer(kerf / 2.0, 8);
        // The returned rings carry no mark that tells holes from outlines, so folding them by the
        // even-odd rule restores the area.
        const geos::Geom got =
            plain_fold(ctx, Polys(out.begin(), out.end() - static_cast<std::ptrdiff_t>(open.size())));
        SCOPED_TRACE(testing::Message() << "kerf " << kerf);
        expect_same_offset(ctx, want, got, kerf);
        // The band could hide a tiny ring that was lost or added; the ring count catches that.
        EXPECT_EQ(geom_to_polys(want).size(), out.size() - open.size());
    }
}
