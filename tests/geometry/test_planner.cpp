/*
 * Checks the cut planner from its ring-walking helpers up to whole planned paths. The early tests
 * pin down arc-length arithmetic on closed rings, the amount of material on a straight line, the
 * row order and the spacing of entry candidates. The later ones run plan_path on small drawings
 * and read the resulting segments by position, so most assert the sequence of kinds or the size
 * first, because a failed ASSERT leaves the test before an index can go wrong. Expected points
 * follow from the direction in which the rect helper lists its corners, so changing that order
 * would change many of the expected values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "planner.h"

using namespace geometry;

namespace {

// The ring is closed by repeating the first corner, and with y upwards it runs counter-clockwise
// from (x0, y0). Arc positions in the tests rely on this: on a 10 by 10 square, 0 to 10 is the
// bottom edge, 10 to 20 the right, 20 to 30 the top and 30 to 40 the left.
Polyline rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

std::vector<std::string> kinds(const CutPath& path) {
    std::vector<std::string> out;
    for (const Segment& s : path) out.emplace_back(kind_name(s.kind));
    return out;
}

bool near(const Point& a, const Point& b, double tol = 1e-9) { return dist(a, b) <= tol; }

// Which of the given boxes holds the points of each "cut" segment, in path order, with
// consecutive repeats folded (a piece cut in stretches counts once).
std::vector<int> cut_order(const CutPath& path, const std::vector<Box>& boxes) {
    std::vector<int> order;
    for (const Segment& s : path) {
        if (s.kind != SegKind::cut) continue;
        // The box covers this one segment, not the whole piece, so a ring cut in stretches is
        // still matched by containment instead of by equal boxes.
        const Box b = bbox({s.pts});
        int which = -1;
        // The loop doesn't stop at a match, so with overlapping boxes the last one would win.
        // Callers pass boxes that lie apart. A segment that fits no box is recorded as -1, which
        // makes the comparison fail instead of passing unnoticed.
        for (size_t k = 0; k < boxes.size(); ++k) {
            const Box& o = boxes[k];
            if (b.min_x >= o.min_x - 1e-9 && b.max_x <= o.max_x + 1e-9 && b.min_y >= o.min_y - 1e-9 &&
                b.max_y <= o.max_y + 1e-9) {
                which = static_cast<int>(k);
            }
        }
        // Only neighbouring repeats are folded: a piece that is left for another one and resumed
        // later shows up twice, as in 0, 1, 0.
        if (order.empty() || order.back() != which) order.push_back(which);
    }
    return order;
}

}  // namespace

// ---- Walking along rings ----

TEST(RingWalk, CumulativeLengthsAndRestarts) {
    const Polyline sq = rect(0, 0, 10, 10);
    // There is one entry per point, starting at 0, so the last entry is the ring's length. Exact
    // comparison works here because the lengths are small whole numbers.
    EXPECT_EQ(_cum(sq), (std::vector<double>{0, 10, 20, 30, 40}));
    EXPECT_TRUE(_cum({}).empty());
    struct Row {
        const char* name;
        double d;
        Polyline want;
    };
    // The ring is 40 long, so 55 wraps to 15, which is 5 up the right edge at (10, 5), and -5
    // wraps to 35, which is (0, 5) on the left edge. The old start (0, 0) then appears once inside
    // the result, and the new start is repeated at the end to close the ring.
    const Row rows[] = {
        {"at the first point", 0, sq},
        {"mid edge", 15, {{10, 5}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 5}}},
        {"on a vertex", 20, {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}},
        {"beyond the length wraps", 55, {{10, 5}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 5}}},
        {"negative wraps", -5, {{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}},
    };
    for (const Row& r : rows) EXPECT_EQ(_ring_start_at(sq, r.d), r.want) << r.name;
    // The doubled corner puts two points at arc length 10. Restarting there must give (10, 0) once
    // at the front and once as the closing point, with no zero-length edge left over.
    const Polyline stutter{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_EQ(_ring_start_at(stutter, 10), (Polyline{{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}}));
}

TEST(RingWalk, WalksTakeTheShorterWayAndTiesGoForward) {
    const Polyline sq = rect(0, 0, 10, 10);
    struct Row {
        const char* name;
        double d;
        Polyline want;
    };
    // Position 15 is 15 forward against 25 backward, while 35 is only 5 backward, so that walk
    // goes down from the closing point to (0, 5). At 20 both ways are equal. Within 5e-7 of either
    // end of the ring the walk is a single point, which callers can recognise as no travel.
    const Row rows[] = {
        {"no travel at the start", 5e-7, {{0, 0}}},  {"no travel at the end", 40 - 5e-7, {{0, 0}}},
        {"forward", 15, {{0, 0}, {10, 0}, {10, 5}}}, {"tie goes forward", 20, {{0, 0}, {10, 0}, {10, 10}}},
        {"backward", 35, {{0, 0}, {0, 5}}},
    };
    for (const Row& r : rows) EXPECT_EQ(_ring_path_to(sq, r.d), r.want) << r.name;
    // A walk that stops exactly on a vertex lists it once. A distance past the end is clamped to
    // the whole path, whereas _ring_start_at wraps it round.
    EXPECT_EQ(_walk(sq, 10), (Polyline{{0, 0}, {10, 0}}));
    EXPECT_EQ(_walk(sq, 99), sq);
}

TEST(RingWalk, SplitPathSharesCutPoints) {
    const Polyline sq = rect(0, 0, 10, 10);
    // Four cut positions give five parts, each starting at the point where the one before ended.
    // The repeated 20 yields a part of one point, and 45 is clamped to the length 40, so the last
    // part is the single point (0, 0). Such one-point parts keep the number of parts equal to the
    // cuts plus one.
    EXPECT_EQ(
        _split_path(sq, {5, 20, 20, 45}),
        (Polys{{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}, {10, 10}}, {{10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, {{0, 0}}}));
    EXPECT_EQ(_split_path(sq, {}), Polys{sq});
}

// ---- Crossing cost ----

TEST(Crossing, CountsMaterialOfEveryPieceOnTheLine) {
    const geos::Context ctx;
    const WorkList work = _prepare(ctx, {rect(0, 0, 50, 50),
                                         rect(20, 20, 30, 30),
                                         rect(60, 0, 70, 10),
                                         {{0, 60}, {100, 60}},
                                         {{80, 0}, {90, 0}, {100, 0}, {80, 0}}});
    ASSERT_EQ(work.piece_count, 3u);
    struct Row {
        const char* name;
        Point a, b;
        double want;
    };
    // The 40 in the first row is the O's material on both sides of its hole: x from 0 to 20 and
    // from 30 to 50. The open line and the flat ring enclose no area, so running along them costs
    // nothing.
    const Row rows[] = {
        {"through the O and its hole, then the square", {-10, 25}, {80, 25}, 40},
        {"inside the hole only", {22, 25}, {28, 25}, 0},
        {"along an open line is no material", {0, 60}, {100, 60}, 0},
        {"a flat ring is no material", {80, 0}, {100, 0}, 0},
        {"points that coincide", {10, 10}, {10, 10 + 1e-10}, 0},
        {"diagonal through the small square", {60, 0}, {70, 10}, std::hypot(10, 10)},
    };
    for (const Row& r : rows) EXPECT_NEAR(_inside_len(r.a, r.b, work), r.want, 1e-9) << r.name;
}

// ---- Whole plans ----

TEST(Planner, NothingToCutGivesEmptyPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One non-finite coordinate is enough to drop a polyline: the second has four good points out
    // of five and still yields nothing to cut. The other inputs fail by length, being a single
    // point and a line only 1e-7 long.
    const Polys broken{{{0, 0}, {nan, 1}, {2, 2}}, {{0, 0}, {10, 0}, {inf, 10}, {0, 10}, {0, 0}}};
    // The return is requested in each case, so an empty result also shows that no lead or return
    // is made when there is no cut.
    for (const Polys& polys : {Polys{}, Polys{{{1, 1}}, {{2, 2}, {2, 2 + 1e-7}}}, broken}) {
        for (const char* mode : {"auto", "top", "bottom"})
            EXPECT_TRUE(plan_path(polys, {0, 0}, true, mode).empty()) << mode;
    }
}

TEST(Planner, PolylinesWithoutFinitePointsAreLeftOut) {
    const Polyline r = rect(50, 50, 150, 100);
    const Polys polys{{{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}}, r};
    EXPECT_EQ(plan_path(polys, {0, 0}), plan_path({r}, {0, 0}));
}

TEST(Planner, SingleRectangle) {
    const Polyline r = rect(50, 50, 150, 100);
    struct Row {
        const char* name;
        Point start;
        bool ret;
        CutPath want;
    };
    // A closed ring ends where it was entered, so the return is a straight line back from (50,
    // 50). When the start is that same point, both the lead and the return would have no length
    // and are left out.
    const Row rows[] = {
        {"with return",
         {0, 0},
         true,
         {{SegKind::lead, {{0, 0}, {50, 50}}}, {SegKind::cut, r}, {SegKind::ret, {{50, 50}, {0, 0}}}}},
        {"without return", {0, 0}, false, {{SegKind::lead, {{0, 0}, {50, 50}}}, {SegKind::cut, r}}},
        {"start on the entry point", {50, 50}, true, {{SegKind::cut, r}}},
    };
    for (const Row& row : rows) EXPECT_EQ(plan_path({r}, row.start, row.ret), row.want) << row.name;
}

TEST(Planner, ReadingOrderOfTwoRows) {
    // A B above C D.
    const Polys letters{rect(0, 100, 40, 150), rect(100, 100, 140, 150), rect(0, 0, 40, 50), rect(100, 0, 140, 50)};
    std::vector<Box> boxes;
    for (const Polyline& p : letters) boxes.push_back(bbox({p}));
    // The values double as indices into the letters and their boxes, so they must stay in the
    // order in which the letters are listed.
    enum { A, B, C, D };
    struct Row {
        const char* name;
        Point start;
        std::vector<int> want;
    };
    // The rows are run like a snake. From (0, 0) the lower row goes left to right and ends at D,
    // so the upper row starts with B above it and goes back to A.
    const Row rows[] = {
        {"from the lower left", {0, 0}, {C, D, B, A}},
        {"from above right", {300, 300}, {B, A, C, D}},
    };
    for (const Row& r : rows) EXPECT_EQ(cut_order(plan_path(letters, r.start), boxes), r.want) << r.name;
}

TEST(Planner, RowBandIsSetByTheItemThatStartsIt) {
    const geos::Context ctx;
    struct Row {
        const char* name;
        Polys polys;
        std::vector<size_t> want;  // work-list indices in cut order
    };
    // In the first case the band is y 0 to 100: the centre at 85 is inside and the one at 112.5 is
    // not. In the second it is 0 to 10: the centre at 10 still counts, while 14 does not, though
    // it would in a band widened to 16.
    const Row rows[] = {
        // The tall item starts the first row; the one beside it has its centre inside that band.
        {"centre inside a tall band", {rect(0, 0, 10, 100), rect(50, 80, 60, 90), rect(20, 95, 30, 130)}, {0, 1, 2}},
        // The second joins on the band's top edge; had the band grown to take it in, the
        // third would have joined the first row between the two.
        {"band never widens", {rect(0, 0, 10, 10), rect(100, 4, 110, 16), rect(50, 13, 60, 15)}, {0, 1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const WorkList work = _prepare(ctx, r.polys);
        std::vector<const Piece*> items;
        for (const Piece& p : work.items) items.push_back(&p);
        const auto order = _order_rows(items, {0, 0});
        ASSERT_EQ(order.size(), r.want.size());
        // Addresses are compared, not contents, so the pointers must refer to the items in this
        // same work list, which has to stay alive and unchanged until here.
        for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], &work.items[r.want[k]]) << k;
    }
    EXPECT_TRUE(_order_rows({}, {0, 0}).empty());
}

TEST(Planner, EntryCandidatesAreSpacedEvenlyAlongTheRing) {
    // The entry is the candidate k of n at arc length k * L / n; each ring is chosen so that
    // a count of one more or one less, or no floor or cap, would pick another point.
    const Polyline v_small{{0, 5}, {5, 5}, {2.5, 0}, {0, 5}};
    const Polyline v_large{{0, 200}, {200, 200}, {100, 0}, {0, 200}};
    struct Row {
        const char* name;
        Polyline ring;
        const char* mode;
        Point start;
        int n, k;
    };
    // The first ring is 20 long, so one every 2 mm would give 10 and the floor raises it to 16;
    // candidate 2 lies 2.5 along, at (12.5, 0). The second is 41.4 long, and 20.7 is cut down to
    // 20. The third is 1000 long and capped at 300, so candidate 30 is at (100, 0). In the last
    // two, the candidate chosen is the one closest to the triangle's lower tip.
    const Row rows[] = {
        {"one every 2 mm, at least 16", rect(10, 0, 15, 5), "auto", {12.6, -10}, 16, 2},
        {"one every 2 mm, whole part", rect(0, 0, 10.7, 10), "auto", {6.5, -10}, 20, 3},
        {"one every 2 mm, at most 300", rect(0, 0, 250, 250), "auto", {101.6, -10}, 300, 30},
        {"one every mm from the line, at least 32", v_small, "bottom", {0, -20}, 32, 21},
        {"one every mm from the line, at most 600", v_large, "bottom", {0, -20}, 600, 393},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<double> cum = _cum(r.ring);
        const Point want = _point_at(r.ring, cum, r.k * cum.back() / r.n);
        const CutPath path = plan_path({r.ring}, r.start, true, r.mode);
        // The entry is read from the first cut segment, since a lead may or may not come before
        // it.
        const auto cut =
            std::find_if(path.begin(), path.end(), [](const Segment& s) { return s.kind == SegKind::cut; });
        ASSERT_NE(cut, path.end());
        EXPECT_TRUE(near(cut->pts.front(), want, 1e-9)) << cut->pts.front().x << "," << cut->pts.front().y;
    }
}

TEST(Planner, LetterOWithChannelToItsHole) {
    const Polys O{rect(0, 0, 50, 50), rect(20, 20, 30, 30)};
    const CutPath path = plan_path(O, {-20, 26});
    // The outer ring is cut in two stretches with the hole between them: up to the channel,
    // across, round the hole, back across, then the rest of the ring to the entry.
    ASSERT_EQ(kinds(path), (std::vector<std::string>{"lead", "cut", "lead", "cut", "lead", "cut", "return"}));
    const Point entry = path[0].pts.back();
    EXPECT_TRUE(near(entry, {0, 26}));
    // The channel is the shortest line from the outer ring to the hole and back.
    EXPECT_EQ(path[2].pts.size(), 2u);
    EXPECT_NEAR(dist(path[2].pts[0], path[2].pts[1]), 20.0, 1e-9);
    EXPECT_EQ(path[4].pts, (Polyline{path[2].pts[1], path[2].pts[0]}));
    EXPECT_EQ(path[3].pts.front(), path[3].pts.back());
    EXPECT_NEAR(_cum(path[3].pts).back(), 40.0, 1e-9);
    EXPECT_TRUE(near(path[5].pts.back(), entry));
    EXPECT_EQ(path[6].pts, (Polyline{entry, {-20, 26}}));
}

TEST(Planner, ChannelAtTheEntryPointLeavesTheRingJustAfterIt) {
    // Entered at (0, 20), level with the hole's nearest edge: the channel position is held
    // 0.001 mm along the ring, so a short stretch is cut before the channel.
    const CutPath path = plan_path({rect(0, 0, 50, 50), rect(20, 20, 30, 30)}, {-20, 20});
    ASSERT_EQ(kinds(path), (std::vector<std::string>{"lead", "cut", "lead", "cut", "lead", "cut", "return"}));
    EXPECT_EQ(path[1].pts.front(), (Point{0, 20}));
    // The ring runs down the left side, so moving 0.001 ahead of the entry lowers y from 20 to
    // 19.999.
    EXPECT_TRUE(near(path[1].pts.back(), {0, 19.999}));
    EXPECT_TRUE(near(path[2].pts.back(), {20, 20}));
    EXPECT_EQ(path[5].pts.back(), (Point{0, 20}));
}

TEST(Planner, HolesAreCutInTheOrderTheirChannelsMeetTheRing) {
    // Hole A is listed first but its channel comes after B's along the ring from the entry.
    const Polyline hole_a = rect(70, 5, 80, 15);
    const Polyline hole_b = rect(20, 5, 30, 15);
    const CutPath path = plan_path({rect(0, 0, 100, 20), hole_a, hole_b}, {-10, 10});
    // From the entry at (0, 10) the ring goes down to the corner and then right, so it meets the
    // channel at x 20 after 30 mm and the one at x 70 after 80 mm. The holes are therefore
    // segments 3 and 7.
    ASSERT_EQ(kinds(path), (std::vector<std::string>{"lead", "cut", "lead", "cut", "lead", "cut", "lead", "cut", "lead",
                                                     "cut", "return"}));
    EXPECT_EQ(bbox({path[3].pts}), bbox({hole_b}));
    EXPECT_EQ(bbox({path[7].pts}), bbox({hole_a}));
    EXPECT_TRUE(near(path[2].pts.front(), {20, 0}));
    EXPECT_TRUE(near(path[6].pts.front(), {70, 0}));
}

TEST(Planner, TwoHolesMeetingTheRingAtOnePointAreCutInHoleOrder) {
    // A thin spike of the outer ring reaches down to (50, 60), nearest to both holes.
    const Polyline outer{{0, 0}, {100, 0}, {100, 100}, {50.1, 100}, {50, 60}, {49.9, 100}, {0, 100}, {0, 0}};
    const Polyline h1 = rect(44, 44, 48, 48);
    const Polyline h2 = rect(52, 44, 56, 48);
    const CutPath path = plan_path({outer, h1, h2}, {50, -10});
    // The two leads in a row are the way back from the first hole and the way out to the second.
    // No cut stands between them because the stretch of ring from one channel to the other has no
    // length.
    ASSERT_EQ(kinds(path),
              (std::vector<std::string>{"lead", "cut", "lead", "cut", "lead", "lead", "cut", "lead", "cut", "return"}));
    EXPECT_TRUE(near(path[2].pts.front(), {50, 60}));
    EXPECT_TRUE(near(path[5].pts.front(), {50, 60}));
    EXPECT_EQ(bbox({path[3].pts}), bbox({h1}));
    EXPECT_EQ(bbox({path[6].pts}), bbox({h2}));
}

TEST(Planner, PieceInAHoleIsCutFirst) {
    const Polys polys{rect(0, 0, 50, 50), rect(20, 20, 30, 30), rect(24, 24, 26, 26)};
    for (const char* mode : {"auto", "top", "bottom"}) {
        // The start is nearer to the outer ring than to the inner piece, so cutting the inner
        // piece first can't be the result of choosing by distance.
        const CutPath path = plan_path(polys, {-10, -10}, true, mode);
        const auto first_cut =
            std::find_if(path.begin(), path.end(), [](const Segment& s) { return s.kind == SegKind::cut; });
        ASSERT_NE(first_cut, path.end());
        EXPECT_EQ(bbox({first_cut->pts}), (Box{24, 24, 26, 26})) << mode;
    }
}

TEST(Planner, OpenLines) {
    const Polyline line{{10, 0}, {10, 20}};
    // Both ends cost the same from (0, 10): the first point wins.
    const CutPath tie = plan_path({line}, {0, 10});
    ASSERT_EQ(kinds(tie), (std::vector<std::string>{"lead", "cut", "return"}));
    EXPECT_EQ(tie[1].pts, line);
    // The nearer far end is entered first; the return retraces the line.
    const CutPath rev = plan_path({line}, {0, 25});
    EXPECT_EQ(rev[1].pts, (Polyline{{10, 20}, {10, 0}}));
    // The cut ends at (10, 0), the end farther from the start, so the return goes back up the line
    // it has just cut before leaving for (0, 25).
    EXPECT_EQ(rev[2].pts, (Polyline{{10, 0}, {10, 20}, {0, 25}}));
    // After an open line the next piece is reached straight from the line's far end.
    const CutPath next = plan_path({rect(30, 0, 40, 20), line}, {0, -5});
    ASSERT_GE(next.size(), 3u);
    EXPECT_EQ(next[1].kind, SegKind::cut);
    EXPECT_EQ(next[1].pts.back(), (Point{10, 20}));
    EXPECT_EQ(next[2].kind, SegKind::lead);
    EXPECT_EQ(next[2].pts.size(), 2u);
    EXPECT_EQ(next[2].pts.front(), (Point{10, 20}));
}

TEST(Planner, RunsAlongTheRingJustCutToTheNextPiece) {
    // Two squares side by side: the wire runs along the first to its right side.
    const CutPath path = plan_path({rect(0, 0, 10, 10), rect(20, 0, 30, 10)}, {-5, 0});
    // The third segment is the run along the first square from (0, 0) to its right side, and the
    // fourth is the hop across the gap from x 10 to x 20.
    ASSERT_EQ(kinds(path), (std::vector<std::string>{"lead", "cut", "lead", "lead", "cut", "return"}));
    EXPECT_EQ(path[2].pts.front(), (Point{0, 0}));
    EXPECT_NEAR(path[2].pts.back().x, 10, 1e-9);
    EXPECT_NEAR(path[3].pts.back().x, 20, 1e-9);
    // The return retraces the leads and the run, never the rings.
    Polyline back = path[0].pts;
    // The run's first point is skipped because it is also the end of the first lead. For the same
    // reason only the last point of the hop is added next.
    back.insert(back.end(), path[2].pts.begin() + 1, path[2].pts.end());
    back.push_back(path[3].pts.back());
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(path[5].pts, back);
}

// ---- Letter by letter ----

TEST(Separate, ThreeLettersFromTheTravelLine) {
    const Polys letters{rect(0, 0, 10, 20), rect(20, 0, 30, 20), rect(40, 0, 50, 20)};
    const CutPath top = plan_path(letters, {0, 0}, true, "top", 10);
    // Up to the line, then per letter: along, down, cut, up; then the return.
    ASSERT_EQ(kinds(top), (std::vector<std::string>{"lead", "lead", "lead", "cut", "lead", "lead", "lead", "cut",
                                                    "lead", "lead", "lead", "cut", "lead", "return"}));
    EXPECT_EQ(top[0].pts, (Polyline{{0, 0}, {0, 30}}));
    for (int k = 0; k < 3; ++k) {
        // Each letter takes four segments after the first climb, so the way down is at index 2, 6
        // and 10. With margin 10 over letters 20 high, it drops from y 30 to y 20.
        const Segment& down = top[static_cast<size_t>(2 + 4 * k)];
        EXPECT_NEAR(down.pts.front().y, 30, 1e-12);
        EXPECT_NEAR(down.pts.back().y, 20, 1e-12);
        EXPECT_EQ(down.pts.front().x, down.pts.back().x);
        EXPECT_GE(down.pts.back().x, 20.0 * k);
        EXPECT_LE(down.pts.back().x, 20.0 * k + 10);
    }
    const Polyline& ret = top.back().pts;
    EXPECT_EQ(ret.back(), (Point{0, 0}));
    EXPECT_EQ(ret[ret.size() - 2], (Point{0, 30}));
    // The last point is left out of the loop because it is the start at (0, 0). All points before
    // it must stay on the travel line, so the return never crosses the letters.
    for (size_t k = 0; k + 1 < ret.size(); ++k) EXPECT_EQ(ret[k].y, 30);
}

TEST(Separate, DirectionLineAndMargin) {
    const Polys letters{rect(0, 0, 10, 20), rect(20, 0, 30, 20), rect(40, 0, 50, 20)};
    std::vector<Box> boxes;
    for (const Polyline& p : letters) boxes.push_back(bbox({p}));
    struct Row {
        const char* name;
        const char* mode;
        double margin;
        Point start;
        bool ret;
        std::vector<int> order;
        double line_y;
    };
    // The line is the drawing's top, 20, plus the margin, or its bottom, 0, minus the margin. The
    // letters' centres are at x 5, 25 and 45, so a start at x 100 takes them from right to left.
    const Row rows[] = {
        {"bottom", "bottom", 10, {0, 0}, true, {0, 1, 2}, -10},
        {"start right of the centres", "top", 10, {100, 0}, true, {2, 1, 0}, 30},
        {"margin 0 touches the drawing", "top", 0, {0, 0}, true, {0, 1, 2}, 20},
        {"without return ends on the line", "bottom", 5, {0, 0}, false, {0, 1, 2}, -5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CutPath path = plan_path(letters, r.start, r.ret, r.mode, r.margin);
        EXPECT_EQ(cut_order(path, boxes), r.order);
        EXPECT_EQ(path.front().pts.back().y, r.line_y);
        if (r.ret) {
            EXPECT_EQ(path.back().kind, SegKind::ret);
            EXPECT_EQ(path.back().pts.back(), r.start);
        } else {
            // Without a return the last segment is the move from the last letter back to the
            // travel line, so the path ends at the line's height and not on the letter.
            EXPECT_NE(path.back().kind, SegKind::ret);
            EXPECT_EQ(path.back().pts.back().y, r.line_y);
        }
    }
    // With margin 0 each letter's entry lies on the line: no vertical leads at all.
    const CutPath flush = plan_path(letters, {0, 0}, true, "top", 0);
    for (const Segment& s : flush) {
        // The lead from (0, 0) is exempt because the first climb from the start to the line at y
        // 20 is vertical too. A lead of no length would also be caught here, as its two x values
        // are equal.
        if (s.kind == SegKind::lead && s.pts.front().x == s.pts.back().x && s.pts.front() != Point{0, 0}) {
            ADD_FAILURE() << "vertical lead at x=" << s.pts.front().x;
        }
    }
}

TEST(Separate, OpenLineGetsItsDropEvenOnTheLine) {
    const Polyline line{{0, 20}, {10, 20}};
    const CutPath path = plan_path({rect(20, 0, 30, 20), line}, {0, 20}, true, "top", 0);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0].kind, SegKind::lead);
    // The start already lies on the travel line, so there is no climb and the first segment is the
    // drop itself, kept as two equal points. The open line is cut first although it is listed
    // second, as its centre at x 5 comes before the rectangle's at 25.
    EXPECT_EQ(path[0].pts, (Polyline{{0, 20}, {0, 20}}));
    EXPECT_EQ(path[1].pts, line);
    // The way back retraces the line from its far end and then the drop, which is why (0, 20)
    // appears twice.
    EXPECT_EQ(path[2].pts, (Polyline{{10, 20}, {0, 20}, {0, 20}}));
}
