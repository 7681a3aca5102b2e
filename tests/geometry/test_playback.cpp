// The playback table of a cut path and the wire's place and activity in time, checked against
// plain linear scans on random paths.
#include <gtest/gtest.h>

#include <random>

#include "gcode.h"
#include "playback.h"

using namespace geometry;

namespace {

// Segments of random kinds, each starting where the one before ended; some edges are tiny,
// some points repeat within SAME_POINT and must be thinned.
CutPath random_path(std::mt19937& rng, int segments) {
    // One step in ten is scaled to at most 2e-6 per axis, so some points fall within the thinning
    // tolerance, and another one in ten to at most 2e-3, giving very short edges.
    std::uniform_real_distribution<double> step(-20.0, 20.0);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> count(1, 12);
    std::uniform_int_distribution<int> odd(0, 9);
    Point at{step(rng), step(rng)};
    CutPath segs;
    for (int s = 0; s < segments; ++s) {
        // Starting from the point where the previous segment stopped keeps the path gapless. At
        // least one point is added below, so a segment holds 2 to 13 points before thinning.
        Segment seg{static_cast<SegKind>(kind(rng)), {at}};
        for (int n = count(rng); n > 0; --n) {
            const int o = odd(rng);
            const double scale = o == 0 ? 1e-7 : o == 1 ? 1e-4 : 1.0;
            at = {at.x + step(rng) * scale, at.y + step(rng) * scale};
            seg.pts.push_back(at);
        }
        segs.push_back(seg);
    }
    return segs;
}

// The edge of d by counting, as the definition reads.
std::size_t edge_by_scan(const std::vector<double>& cum, double d) {
    // The number of entries at or below d, minus one, is the last point reached. With cum {0, 10,
    // 20}, d = 10 counts two and gives edge 1, the one that begins there. The clamp sends d = -1
    // to edge 0 and d = 20 to edge 1, the last. cum needs at least two entries, or the clamp's
    // bounds would cross.
    long at_most = 0;
    for (double c : cum) at_most += c <= d ? 1 : 0;
    return static_cast<std::size_t>(std::clamp(at_most - 1, 0L, long(cum.size()) - 2));
}

}  // namespace

TEST(Playback, TableThinsPointsAndGivesEachEdgeTheKindOfItsEnd) {
    // Repeated joints are dropped along with the point 5e-7 past (10, 10), leaving seven points
    // and six edges. The joint at (10, 0) ends the lead edge although the cut names it again.
    const CutPath segs{
        {SegKind::lead, {{0, 0}, {10, 0}}},
        {SegKind::cut, {{10, 0}, {10, 10}, {10, 10 + 5e-7}, {0, 10}}},
        {SegKind::ret, {{0, 10}, {0, 0}}},
        {SegKind::cut, {{1, 0}, {1, 1}}},  // does not start where the last one ended: the bridge is cut
    };
    const std::optional<Playback> pb = build_playback(segs, 600, 2);
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->pts, (Polyline{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(pb->pts, path_points(segs));
    EXPECT_EQ(pb->kinds, (std::vector<SegKind>{SegKind::lead, SegKind::cut, SegKind::cut, SegKind::ret, SegKind::cut,
                                               SegKind::cut}));
    EXPECT_EQ(pb->cum, (std::vector<double>{0, 10, 20, 30, 40, 41, 42}));
    EXPECT_DOUBLE_EQ(pb->v, 10.0);
    EXPECT_DOUBLE_EQ(pb->dwell, 2.0);
    // 600 mm/min is 10 mm/s, so 42 mm takes 4.2 s on top of the 2 s dwell.
    EXPECT_DOUBLE_EQ(pb->total, 6.2);
}

TEST(Playback, FeedBelowOneMillimetrePerMinutePlaysAtOne) {
    const std::optional<Playback> pb = build_playback({{SegKind::cut, {{0, 0}, {1, 0}}}}, 0.2, 0);
    ASSERT_TRUE(pb);
    EXPECT_DOUBLE_EQ(pb->v, 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(pb->total, 60.0);
}

TEST(Playback, NoTableWithoutTwoDistinctPoints) {
    EXPECT_FALSE(build_playback({}, 300, 0));
    EXPECT_FALSE(build_playback({{SegKind::cut, {{5, 5}}}}, 300, 0));
    // The coordinates differ, but all lie within 8e-7 of (5, 5), and thinning carries on across
    // the segment boundary, so one point remains.
    EXPECT_FALSE(
        build_playback({{SegKind::lead, {{5, 5}, {5, 5 + 4e-7}}}, {SegKind::cut, {{5, 5 + 8e-7}, {5, 5}}}}, 300, 0));
}

TEST(Playback, BisectionFindsTheEdgeTheScanFinds) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 200; ++round) {
        const std::optional<Playback> pb = build_playback(random_path(rng, 1 + round % 7), 300, 0);
        // A short path of tiny steps can thin down to one point and then has no table.
        if (!pb) continue;
        std::uniform_real_distribution<double> along(-1.0, pb->length() + 1.0);
        // Distances before the start, at both ends and past the end exercise the clamping.
        std::vector<double> ds{-1.0, 0.0, pb->length(), pb->length() + 5.0};
        ds.insert(ds.end(), pb->cum.begin(), pb->cum.end());  // exactly at the points
        for (int k = 0; k < 50; ++k) ds.push_back(along(rng));
        for (double d : ds) ASSERT_EQ(edge_at(pb->cum, d), edge_by_scan(pb->cum, d)) << "round " << round << " d " << d;
    }
}

TEST(Playback, WireLiesOnThePathAtTheDistanceTravelled) {
    std::mt19937 rng(7);
    for (int round = 0; round < 100; ++round) {
        const std::optional<Playback> pb = build_playback(random_path(rng, 4), 120 + round, round % 3);
        if (!pb) continue;
        std::uniform_real_distribution<double> time(-1.0, pb->total + 1.0);
        for (int k = 0; k < 30; ++k) {
            const double t = time(rng);
            const WireState w = wire_at(*pb, t);
            // During the dwell the difference is negative and the wire stays at the start; after
            // the total time it stays at the end.
            const double d = std::clamp((t - pb->dwell) * pb->v, 0.0, pb->length());
            ASSERT_DOUBLE_EQ(w.d, d);
            // Walk the edges until the one that holds d, then step along it.
            double left = d;
            std::size_t i = 0;
            // On reaching a vertex the walk moves to the next edge, but it stops at the last one,
            // so the full length gives f = 1 there.
            while (i + 2 < pb->pts.size() && left >= dist(pb->pts[i], pb->pts[i + 1])) {
                left -= dist(pb->pts[i], pb->pts[i + 1]);
                ++i;
            }
            // Thinning leaves no zero-length edge, so the division is defined.
            const double f = left / dist(pb->pts[i], pb->pts[i + 1]);
            const Point& a = pb->pts[i];
            const Point& b = pb->pts[i + 1];
            // Repeated subtraction gathers rounding error, hence a looser bound than for the
            // distance.
            ASSERT_NEAR(w.pos.x, a.x + (b.x - a.x) * f, 1e-6) << "round " << round << " t " << t;
            ASSERT_NEAR(w.pos.y, a.y + (b.y - a.y) * f, 1e-6) << "round " << round << " t " << t;
        }
    }
}

TEST(Playback, ActivityFollowsTheDwellTheEdgesAndTheEnd) {
    // 10 mm of lead, 20 mm of cut, 10 mm of return at 10 mm/s after a 5 s dwell.
    const CutPath segs{{SegKind::lead, {{0, 0}, {10, 0}}},
                       {SegKind::cut, {{10, 0}, {10, 10}, {20, 10}}},
                       {SegKind::ret, {{20, 10}, {20, 0}}}};
    const Playback pb = *build_playback(segs, 600, 5);
    ASSERT_DOUBLE_EQ(pb.total, 9.0);
    struct Row {
        double t;
        Activity activity;
        Point pos;
    };
    // A boundary belongs to what begins there: 5.0 is already lead, 6.0 (d = 10) already cut, and
    // 9.0, the total, done. At 7.5, d = 25 lies 5 mm into the second cut edge, at (15, 10).
    const Row rows[] = {
        {0.0, Activity::heating, {0, 0}}, {4.99, Activity::heating, {0, 0}}, {5.0, Activity::lead, {0, 0}},
        {5.5, Activity::lead, {5, 0}},    {6.0, Activity::cut, {10, 0}},     {7.5, Activity::cut, {15, 10}},
        {8.5, Activity::ret, {20, 5}},    {9.0, Activity::done, {20, 0}},    {20.0, Activity::done, {20, 0}},
    };
    for (const Row& r : rows) {
        const WireState w = wire_at(pb, r.t);
        EXPECT_EQ(w.activity, r.activity) << r.t;
        EXPECT_NEAR(w.pos.x, r.pos.x, 1e-9) << r.t;
        EXPECT_NEAR(w.pos.y, r.pos.y, 1e-9) << r.t;
    }
}
