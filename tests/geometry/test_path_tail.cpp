// Continuing a cut: the nearest path point against samples of every edge, the rest of the path,
// and its G-code against the full job's own lines after that point.
#include <gtest/gtest.h>

#include <random>

#include "cut_job.h"
#include "gcode.h"
#include "path_tail.h"
#include "playback.h"

using namespace geometry;

namespace {

// Segments of random kinds whose consecutive points never print alike in the G-code.
CutPath random_path(std::mt19937& rng, int segments) {
    std::uniform_real_distribution<double> step(0.05, 30.0);
    std::uniform_real_distribution<double> sign(-1.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> count(1, 8);
    Point at{100, 100};
    CutPath segs;
    for (int s = 0; s < segments; ++s) {
        Segment seg{static_cast<SegKind>(kind(rng)), {at}};
        for (int n = count(rng); n > 0; --n) {
            at = {at.x + step(rng) * (sign(rng) < 0 ? -1 : 1), at.y + step(rng) * (sign(rng) < 0 ? -1 : 1)};
            seg.pts.push_back(at);
        }
        segs.push_back(seg);
    }
    return segs;
}

CutSettings settings(double dwell) {
    CutSettings s;
    s.feed = 420;
    s.dwell = dwell;
    s.start_code = "M3 S1000\n\n";
    s.end_code = "M5\nG4 P1";
    return s;
}

// The nearest distance found by walking every edge in 200 steps.
double sampled_distance(const Polyline& pts, const Point& q) {
    double best = dist(q, pts.front());
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        for (int k = 0; k <= 200; ++k) {
            const double f = k / 200.0;
            best = std::min(
                best, dist(q, {pts[i].x + (pts[i + 1].x - pts[i].x) * f, pts[i].y + (pts[i + 1].y - pts[i].y) * f}));
        }
    return best;
}

std::string move(const Point& p) { return "G1 X" + _f(p.x) + " Y" + _f(p.y); }

using Lines = std::vector<std::string>;

// The job's lines up to its first move, then from its move line `from` on.
Lines head_and_rest(const Lines& full, std::size_t head, std::size_t from, const std::string& first_move) {
    Lines out(full.begin(), full.begin() + std::ptrdiff_t(head));
    out.push_back(first_move);
    out.insert(out.end(), full.begin() + std::ptrdiff_t(from), full.end());
    return out;
}

}  // namespace

TEST(PathTail, NearestPointIsOnItsEdgeAndNoSampleIsNearer) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> where(0.0, 200.0);
    for (int round = 0; round < 60; ++round) {
        const CutPath segs = random_path(rng, 1 + round % 5);
        const Polyline pts = path_points(segs);
        const Playback pb = *build_playback(segs, 300, 0);
        for (int k = 0; k < 10; ++k) {
            const Point q{where(rng), where(rng)};
            const PathPoint at = *nearest_path_point(segs, q);
            ASSERT_LE(at.distance, sampled_distance(pts, q) + 1e-9);
            ASSERT_NEAR(at.distance, dist(q, at.p), 1e-9);
            ASSERT_LT(at.edge + 1, pts.size());
            const Point& a = pts[at.edge];
            const Point& b = pts[at.edge + 1];
            ASSERT_NEAR(dist(a, at.p) + dist(at.p, b), dist(a, b), 1e-9) << "off its edge";
            ASSERT_NEAR(at.along, pb.cum[at.edge] + dist(a, at.p), 1e-9);
            ASSERT_NEAR(at.fraction, at.along / pb.length(), 1e-12);
        }
    }
}

TEST(PathTail, PointAtAnEdgesEndStartsTheNextEdge) {
    const CutPath segs{{SegKind::lead, {{0, 0}, {10, 0}}}, {SegKind::cut, {{10, 0}, {10, 10}, {0, 10}}}};
    struct Row {
        Point q;
        Point p;
        std::size_t edge;
        double fraction;
    };
    const Row rows[] = {
        {{-3, -4}, {0, 0}, 0, 0.0},       // before the start
        {{12, -1}, {10, 0}, 1, 1.0 / 3},  // the corner
        {{11, 3}, {10, 3}, 1, 13.0 / 30},
        {{-5, 12}, {0, 10}, 2, 1.0},  // past the end: on the last edge, at its end
    };
    for (const Row& r : rows) {
        const PathPoint at = *nearest_path_point(segs, r.q);
        EXPECT_NEAR(at.p.x, r.p.x, 1e-6) << r.q.x << "," << r.q.y;
        EXPECT_NEAR(at.p.y, r.p.y, 1e-6) << r.q.x << "," << r.q.y;
        EXPECT_EQ(at.edge, r.edge) << r.q.x << "," << r.q.y;
        EXPECT_NEAR(at.fraction, r.fraction, 1e-7) << r.q.x << "," << r.q.y;
        EXPECT_NEAR(at.distance, dist(r.q, r.p), 1e-6);
    }
    // Where the path runs back over itself the earlier pass wins: nothing uncut is skipped.
    const PathPoint twice =
        *nearest_path_point({{SegKind::lead, {{0, 0}, {10, 0}}}, {SegKind::ret, {{10, 0}, {0, 0}}}}, {4, 1});
    EXPECT_EQ(twice.edge, 0u);
    EXPECT_DOUBLE_EQ(twice.fraction, 0.2);
    EXPECT_FALSE(nearest_path_point({}, {1, 1}));
    const PathPoint lone = *nearest_path_point({{SegKind::cut, {{2, 2}}}}, {5, 6});
    EXPECT_EQ(lone.p, (Point{2, 2}));
    EXPECT_DOUBLE_EQ(lone.distance, 5.0);
    EXPECT_EQ(lone.fraction, 0.0);
}

TEST(PathTail, RestKeepsTheKindsAndTheLengthLeft) {
    const CutPath segs{{SegKind::lead, {{0, 0}, {10, 0}}},
                       {SegKind::cut, {{10, 0}, {10, 10}, {0, 10}, {0, 0}}},
                       {SegKind::ret, {{0, 0}, {-5, 0}}}};
    const PathPoint at = *nearest_path_point(segs, {11, 4});
    EXPECT_EQ(path_tail(segs, at),
              (CutPath{{SegKind::cut, {{10, 4}, {10, 10}, {0, 10}, {0, 0}}}, {SegKind::ret, {{0, 0}, {-5, 0}}}}));
    const PathPoint on_lead = *nearest_path_point(segs, {3, -1});
    EXPECT_EQ(path_tail(segs, on_lead).front(), (Segment{SegKind::lead, {{3, 0}, {10, 0}}}));
    const PathPoint end = *nearest_path_point(segs, {-9, 0});
    EXPECT_EQ(path_tail(segs, end), (CutPath{{SegKind::ret, {{-5, 0}}}}));

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> where(0.0, 200.0);
    for (int round = 0; round < 50; ++round) {
        const CutPath path = random_path(rng, 4);
        const PathPoint p = *nearest_path_point(path, {where(rng), where(rng)});
        const CutPath tail = path_tail(path, p);
        ASSERT_EQ(tail.front().pts.front(), p.p);
        ASSERT_NEAR(path_length(tail), path_length(path) - p.along, 1e-9);
        ASSERT_EQ(path_points(tail).back(), path_points(path).back());
    }
}

// After the shared header and start code: the move to the point, then the full job's own lines
// from the first point after it, then the end code, and no dwell.
TEST(PathTail, GcodeIsTheFullJobFromThePointOn) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> where(0.0, 200.0);
    for (int round = 0; round < 80; ++round) {
        const CutPath segs = random_path(rng, 1 + round % 6);
        const CutSettings s = settings(round % 2 == 0 ? 0.0 : 2.5);
        const Lines full = cut_gcode(segs, s);
        const std::size_t head = 6;                                   // header and "M3 S1000"
        const std::size_t first_line = head + (s.dwell > 0 ? 2 : 1);  // move line of the second point
        ASSERT_EQ(full.size(), first_line + path_points(segs).size() - 1 + 2) << "points that print alike";
        for (int k = 0; k < 5; ++k) {
            const PathPoint at = *nearest_path_point(segs, {where(rng), where(rng)});
            // At the path's end the point ends its edge and nothing follows it.
            const std::size_t after = first_line + at.edge + (at.p == path_points(segs).back() ? 1 : 0);
            const Lines expected = head_and_rest(full, head, after, move(at.p) + " F420");
            ASSERT_EQ(tail_gcode(segs, at, s), expected) << "round " << round;
        }
    }
}

TEST(PathTail, GcodeLeavesOutWhatTheJobLeavesOut) {
    // The points after (10, 0) print alike until (10, 5): the job writes none of them.
    const CutPath segs{{SegKind::cut, {{0, 0}, {10, 0}, {10.0002, 0}, {10.0003, 0}, {10, 5}}}};
    CutSettings s;
    s.feed = 300;
    const Lines full = cut_gcode(segs, s);
    ASSERT_EQ(full, (Lines{"(Volmarin)", "G21", "G90", "G17", "G94", "G1 X0.000 Y0.000 F300", "G1 X10.000 Y0.000",
                           "G1 X10.000 Y5.000"}));
    const PathPoint inside = *nearest_path_point(segs, {10.00025, 1e-5});
    ASSERT_EQ(inside.edge, 2u);
    EXPECT_EQ(tail_gcode(segs, inside, s),
              (Lines{"(Volmarin)", "G21", "G90", "G17", "G94", "G1 X10.000 Y0.000 F300", "G1 X10.000 Y5.000"}));
    const PathPoint end = *nearest_path_point(segs, {10, 9});
    EXPECT_EQ(tail_gcode(segs, end, settings(3)),
              (Lines{"(Volmarin)", "G21", "G90", "G17", "G94", "M3 S1000", "G1 X10.000 Y5.000 F420", "M5", "G4 P1"}));
}
