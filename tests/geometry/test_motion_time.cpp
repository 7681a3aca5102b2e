// The GRBL cut-time estimate against closed forms and against a reference of its own: the
// speed integrated along the path in fine distance steps, each step's speed the least that
// the acceleration from the step before, the block's nominal speed and braking in time for
// every junction the planner sees ahead allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gcode.h"
#include "motion_time.h"

using namespace geometry;

namespace {

constexpr double GRID = 1.0 / 250.0;  // one step of the default $100/$101

// Test paths lie on the step grid, so that the reference needs no rounding of its own.
Point on_grid(double x, double y) { return {std::round(x / GRID) * GRID, std::round(y / GRID) * GRID}; }

CutPath cut(const Polyline& pts) { return {{SegKind::cut, pts}}; }

// ---- The reference ----

struct RefBlock {
    double length = 0.0;
    double ux = 0.0, uy = 0.0;
    double accel = 0.0;            // mm/s²
    double nominal = 0.0;          // mm/s
    double entry_limit_sqr = 0.0;  // (mm/s)²
};

// Largest value along (ux, uy) with each axis within its own maximum.
double along(double ux, double uy, double max_x, double max_y) {
    const double lx = ux == 0.0 ? INFINITY : max_x / std::abs(ux);
    const double ly = uy == 0.0 ? INFINITY : max_y / std::abs(uy);
    return std::min(lx, ly);
}

// The corner speed² by junction deviation, from the turn angle between the two directions.
double corner_speed_sqr(const RefBlock& in, const RefBlock& out, const MotionSettings& m) {
    const double turn = std::abs(std::atan2(in.ux * out.uy - in.uy * out.ux, in.ux * out.ux + in.uy * out.uy));
    const double near = std::acos(0.999999);  // the firmware's straight and turn-back thresholds
    if (turn < near) return INFINITY;
    if (std::numbers::pi - turn < near) return 0.0;
    const double half = std::cos(turn / 2);  // sin of half the angle between -in and out
    const double bx = out.ux - in.ux, by = out.uy - in.uy;
    const double accel = along(bx / std::hypot(bx, by), by / std::hypot(bx, by), m.accel_x, m.accel_y);
    return accel * m.junction_deviation * half / (1 - half);
}

std::vector<RefBlock> ref_blocks(const Polyline& pts, double feed, const MotionSettings& m) {
    std::vector<RefBlock> out;
    for (size_t i = 1; i < pts.size(); ++i) {
        const double dx = pts[i].x - pts[i - 1].x, dy = pts[i].y - pts[i - 1].y;
        const double len = std::hypot(dx, dy);
        if (len < GRID / 2) continue;
        RefBlock b{len, dx / len, dy / len};
        b.accel = along(b.ux, b.uy, m.accel_x, m.accel_y);
        b.nominal = std::max(std::min(feed / 60, along(b.ux, b.uy, m.max_rate_x / 60, m.max_rate_y / 60)), 1.0 / 60);
        if (!out.empty()) {
            const double slower = std::min(out.back().nominal, b.nominal);
            b.entry_limit_sqr = std::min(corner_speed_sqr(out.back(), b, m), slower * slower);
        }
        out.push_back(b);
    }
    return out;
}

// Highest speed² at `left` mm before the end of block k: its nominal speed, room to brake to
// each junction limit ahead, and a stop at the end of the last block the planner holds.
double ceiling_sqr(const std::vector<RefBlock>& bs, size_t k, double left, int lookahead) {
    const size_t last = std::min(bs.size() - 1, k + static_cast<size_t>(lookahead) - 1);
    double best = bs[k].nominal * bs[k].nominal;
    double room = 2 * bs[k].accel * left;
    for (size_t j = k + 1; j <= last && room < best; ++j) {
        best = std::min(best, bs[j].entry_limit_sqr + room);
        room += 2 * bs[j].accel * bs[j].length;
    }
    return std::min(best, room);
}

double reference_seconds(const Polyline& pts, double feed, const MotionSettings& m) {
    const std::vector<RefBlock> bs = ref_blocks(pts, feed, m);
    double t = 0.0, v_sqr = 0.0;
    for (size_t k = 0; k < bs.size(); ++k) {
        const int steps = std::max(16, static_cast<int>(std::ceil(bs[k].length / 0.002)));
        const double h = bs[k].length / steps;
        for (int s = 1; s <= steps; ++s) {
            const double next =
                std::min(v_sqr + 2 * bs[k].accel * h, ceiling_sqr(bs, k, bs[k].length - s * h, m.lookahead));
            t += 2 * h / (std::sqrt(v_sqr) + std::sqrt(next));  // exact under constant acceleration
            v_sqr = next;
        }
    }
    return t;
}

double relative(double got, double want) { return std::abs(got - want) / want; }

Polyline circle(double r, double seg) {
    const int n = static_cast<int>(std::round(2 * std::numbers::pi * r / seg));
    Polyline p;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        p.push_back(on_grid(100 + r * std::cos(a), 100 + r * std::sin(a)));
    }
    return p;
}

}  // namespace

TEST(MotionTime, StraightLineCruisesOrPeaksAsATriangle) {
    struct Row {
        const char* name;
        Point to;
        double feed;
        MotionSettings m;
        double seconds;
    };
    MotionSettings fast_y;
    fast_y.accel_y = 40;
    fast_y.max_rate_y = 1200;
    const Row rows[] = {
        {"long: L/v + v/a", {100, 0}, 300, {}, 100 / 5.0 + 5 / 10.0},
        {"feed as the G-code writes it, F300", {100, 0}, 299.6, {}, 100 / 5.0 + 5 / 10.0},
        {"short: 2 sqrt(L/a)", {1, 0}, 300, {}, 2 * std::sqrt(1 / 10.0)},
        {"diagonal: both axes give sqrt 2 more",
         {100, 100},
         600,
         {},
         100 * std::sqrt(2) / 10 + 10 / (10 * std::sqrt(2))},
        {"feed above $110", {100, 0}, 600, {}, 100 / (500 / 60.0) + (500 / 60.0) / 10},
        {"feed below MINIMUM_FEED_RATE", {10, 0}, 0.2, {}, 10 * 60.0 + (1 / 60.0) / 10},
        {"Y with its own settings", {0, 100}, 1200, fast_y, 100 / 20.0 + 20 / 40.0},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(motion_seconds(cut({{0, 0}, r.to}), r.feed, r.m), r.seconds, 1e-9 * r.seconds) << r.name;
    }
}

TEST(MotionTime, MinutesAddTheDwellAndRepeatedPointsMoveNothing) {
    const CutPath line = cut({{0, 0}, {100, 0}});
    EXPECT_DOUBLE_EQ(motion_minutes(line, 300, 30), (20.5 + 30) / 60);
    EXPECT_DOUBLE_EQ(motion_minutes({}, 300, 30), 0.5);
    EXPECT_EQ(motion_seconds(cut({{5, 5}}), 300), 0.0);
    // Segments share their joints, and a point that the G-code's three decimals put on the
    // previous one emits no line, however fine the steps: neither may add a block, which
    // would stop the wire.
    const CutPath pieces{{SegKind::lead, {{0, 0}, {40, 0}}},
                         {SegKind::cut, {{40, 0}, {40.0004, 0}, {70, 0}}},
                         {SegKind::ret, {{70, 0}, {100, 0}}}};
    MotionSettings fine_steps;
    fine_steps.steps_per_mm_x = 10000;
    for (const MotionSettings& m : {MotionSettings{}, fine_steps}) {
        EXPECT_NEAR(motion_seconds(pieces, 300, m), 20.5, 1e-9);
        EXPECT_EQ(motion_profile(pieces, 300, m).size(), 3u);
    }
}

TEST(MotionTime, CornerSpeedFollowsJunctionDeviation) {
    struct Row {
        const char* name;
        Point corner, to;
        double feed;
        MotionSettings m;
    };
    MotionSettings wide;
    wide.junction_deviation = 0.05;
    MotionSettings slow_x;
    slow_x.accel_x = 2;
    MotionSettings capped_x;  // 5 mm/s along X, 7.07 mm/s at 45 degrees, corner allows 11
    capped_x.max_rate_x = 300;
    capped_x.junction_deviation = 1;
    const Row rows[] = {
        {"right angle", {50, 0}, {50, 50}, 300, {}},
        {"gentle 30 degrees", {50, 0}, on_grid(50 + 40 * std::cos(0.5236), 40 * std::sin(0.5236)), 300, {}},
        {"sharp 150 degrees", {50, 0}, on_grid(50 - 40 * std::cos(0.5236), 40 * std::sin(0.5236)), 300, {}},
        {"right angle, wider deviation", {50, 0}, {50, 50}, 300, wide},
        {"right angle, slow X limits the bend", {50, 0}, {50, 50}, 300, slow_x},
        {"the slower block before caps it", {50, 0}, {100, 50}, 600, capped_x},
    };
    for (const Row& r : rows) {
        const Polyline pts{{0, 0}, r.corner, r.to};
        const std::vector<RefBlock> ref = ref_blocks(pts, r.feed, r.m);
        const std::vector<MoveRun> runs = motion_profile(cut(pts), r.feed, r.m);
        ASSERT_EQ(runs.size(), 2u) << r.name;
        const double want = std::sqrt(ref[1].entry_limit_sqr);
        EXPECT_NEAR(runs[1].entry, want, 1e-9 * want) << r.name;
        const double want_s = reference_seconds(pts, r.feed, r.m);
        EXPECT_LT(relative(motion_seconds(cut(pts), r.feed, r.m), want_s), 1e-6) << r.name;
    }
    // The right angle by hand: a = 10·sqrt 2 along the bisector, sin 45° = 0.7071.
    const double s = std::sqrt(0.5);
    EXPECT_NEAR(motion_profile(cut({{0, 0}, {50, 0}, {50, 50}}), 300)[1].entry,
                std::sqrt(10 * std::sqrt(2) * 0.01 * s / (1 - s)), 1e-9);
}

TEST(MotionTime, TurningBackStopsAndGoingStraightDoesNot) {
    struct Row {
        const char* name;
        Polyline pts;
        double seconds;
    };
    const double line20 = 20 / 5.0 + 5 / 10.0;
    const Row rows[] = {
        {"turn back", {{0, 0}, {20, 0}, {0, 0}}, 2 * line20},
        {"turn back off by 0.2 mrad", {{0, 0}, {20, 0}, {0, 0.004}}, 2 * line20},
        {"straight on", {{0, 0}, {10, 0}, {20, 0}}, line20},
        {"straight on off by 0.4 mrad", {{0, 0}, {10, 0}, {20, 0.004}}, line20},
    };
    for (const Row& r : rows) {
        const std::vector<MoveRun> runs = motion_profile(cut(r.pts), 300);
        EXPECT_NEAR(motion_seconds(cut(r.pts), 300), r.seconds, 1e-6 * r.seconds) << r.name;
        EXPECT_LT(relative(reference_seconds(r.pts, 300, {}), r.seconds), 1e-6) << r.name;
        EXPECT_EQ(runs.at(1).entry == 0.0, r.seconds > line20) << r.name;
    }
}

// Chords of a 20 mm circle at 300 mm/min: 0.1 mm chords still turn and see far enough to run
// at the feed, but once fourteen chords ahead are shorter than the 1.25 mm the wire needs to
// stop, the planner holds it back, the more the shorter they are.
TEST(MotionTime, ShortChordsAlongACircleSlowTheCut) {
    const double chords[] = {0.1, 0.05, 0.03, 0.02, 0.01};
    double last_ratio = 0.0;
    for (const double chord : chords) {
        const Polyline pts = circle(20, chord);
        const double seconds = motion_seconds(cut(pts), 300);
        const double ratio = seconds / (path_length(cut(pts)) / 5.0);
        EXPECT_LT(relative(seconds, reference_seconds(pts, 300, {})), 1e-4) << chord;
        EXPECT_GT(ratio, last_ratio * 1.05) << chord;
        last_ratio = ratio;
    }
    EXPECT_GT(last_ratio, 2.5);
}

// A staircase of 1 mm steps: every leg ends in a right angle taken at 0.58 mm/s and is too
// short to reach the feed between two of them, so the cut takes far longer than its length.
TEST(MotionTime, StaircaseOfShortRightAnglesNeverReachesTheFeed) {
    Polyline stairs{{0, 0}};
    for (int i = 0; i < 200; ++i)
        stairs.push_back(i % 2 == 0 ? Point{stairs.back().x + 1, stairs.back().y}
                                    : Point{stairs.back().x, stairs.back().y + 1});
    const double seconds = motion_seconds(cut(stairs), 300);
    EXPECT_LT(relative(seconds, reference_seconds(stairs, 300, {})), 1e-4);
    // Each leg a triangle between corner speeds, the first and the last from and to rest.
    const double corner = std::sqrt(10 * std::sqrt(2) * 0.01 * std::sqrt(0.5) / (1 - std::sqrt(0.5)));
    const double inner = 2 * (std::sqrt((2 * 10 * 1 + 2 * corner * corner) / 2) - corner) / 10;
    const double outer = (2 * std::sqrt((2 * 10 * 1 + corner * corner) / 2) - corner) / 10;
    EXPECT_NEAR(seconds, 198 * inner + 2 * outer, 1e-6 * seconds);
    EXPECT_GT(seconds / (200 / 5.0), 2.5);
}

TEST(MotionTime, LookAheadCountsOnlyWhenItIsTooShort) {
    MotionSettings unlimited;
    unlimited.lookahead = 1'000'000;
    // A zigzag of 5 mm legs: fifteen legs see far past any stop.
    Polyline zigzag;
    for (int i = 0; i <= 40; ++i) zigzag.push_back({4.0 * i, i % 2 == 0 ? 0.0 : 3.0});
    const double zig = motion_seconds(cut(zigzag), 300);
    EXPECT_NEAR(zig, motion_seconds(cut(zigzag), 300, unlimited), 1e-12 * zig);
    EXPECT_LT(relative(zig, reference_seconds(zigzag, 300, {})), 1e-8);

    // A straight 20 mm in 0.02 mm lines: unlimited, one 20 mm line; fewer blocks, slower.
    Polyline fine;
    for (int i = 0; i <= 1000; ++i) fine.push_back({0.02 * i, 0});
    double last = INFINITY;
    for (const int lookahead : {1, 4, 15, 50, 999}) {
        MotionSettings m;
        m.lookahead = lookahead;
        const double seconds = motion_seconds(cut(fine), 300, m);
        EXPECT_LT(relative(seconds, reference_seconds(fine, 300, m)), 1e-8) << lookahead;
        EXPECT_LT(seconds, last) << lookahead;
        last = seconds;
    }
    EXPECT_NEAR(last, 20 / 5.0 + 5 / 10.0, 1e-9);
    EXPECT_NEAR(motion_seconds(cut(fine), 300, unlimited), last, 1e-9);
    EXPECT_GT(motion_seconds(cut(fine), 300), 1.5 * last);
}

TEST(MotionTime, SettingsComeFromTheControllerReply) {
    const std::vector<std::string> reply{"$0=10",     "$11=0.020",     "$12=0.002",      "$100=80.000",
                                         "$101=81.5", "$110=1200.000", "$111=900.000",   "$120=25.000",
                                         "$121=30.5", "$130=600.000",  "[OPT:V,35,254]", "ok"};
    const MotionSettings m = motion_settings_from_lines(reply);
    EXPECT_EQ(m.junction_deviation, 0.02);
    EXPECT_EQ(m.steps_per_mm_x, 80.0);
    EXPECT_EQ(m.steps_per_mm_y, 81.5);
    EXPECT_EQ(m.max_rate_x, 1200.0);
    EXPECT_EQ(m.max_rate_y, 900.0);
    EXPECT_EQ(m.accel_x, 25.0);
    EXPECT_EQ(m.accel_y, 30.5);
    EXPECT_EQ(m.lookahead, 35);

    struct Row {
        const char* line;
        double accel_x;
        double deviation;
        int lookahead;
    };
    const MotionSettings base;
    const Row rows[] = {
        {"  $120=12.5\r", 12.5, 0.01, 15},
        {"$120=12.5 (x accel, mm/sec^2)", 12.5, 0.01, 15},
        {"$11=0", 10, 0.0, 15},
        {"$120=0", 10, 0.01, 15},
        {"$120=-3", 10, 0.01, 15},
        {"$120=abc", 10, 0.01, 15},
        {"$120=", 10, 0.01, 15},
        {"$120=1e999", 10, 0.01, 15},
        {"$120", 10, 0.01, 15},
        {"$N0=G21", 10, 0.01, 15},
        {"$$", 10, 0.01, 15},
        {"<Idle|MPos:0.000,0.000,0.000|FS:0,0>", 10, 0.01, 15},
        {"[OPT:VL,15,128]", 10, 0.01, 15},
        {"[OPT:,100,256]", 10, 0.01, 100},
        {"[OPT:V,x,128]", 10, 0.01, 15},
        {"[OPT:V,0,128]", 10, 0.01, 15},
        {"[VER:1.1h.20190825:]", 10, 0.01, 15},
    };
    for (const Row& r : rows) {
        const MotionSettings got = motion_settings_from_lines({r.line}, base);
        EXPECT_EQ(got.accel_x, r.accel_x) << r.line;
        EXPECT_EQ(got.junction_deviation, r.deviation) << r.line;
        EXPECT_EQ(got.lookahead, r.lookahead) << r.line;
        EXPECT_EQ(got.max_rate_x, 500.0) << r.line;
    }
    MotionSettings tuned;
    tuned.max_rate_y = 2000;
    EXPECT_EQ(motion_settings_from_lines({"$110=700"}, tuned).max_rate_y, 2000.0);
}

// ---- The moves of G-code lines, and the time left along a run ----

TEST(MotionTime, LinesFromTheWiresPlaceRunAsThePathDoes) {
    const Polyline pts{{0, 0}, {30, 0}, {30, 20}, on_grid(5, 12)};
    std::vector<LineMove> lines;
    for (size_t i = 1; i < pts.size(); ++i) lines.push_back({pts[i], 300});
    const std::vector<MoveRun> by_path = motion_profile(cut(pts), 300);
    const std::vector<MoveRun> by_lines = motion_profile(pts.front(), lines);
    ASSERT_EQ(by_lines.size(), by_path.size());
    for (size_t i = 0; i < by_lines.size(); ++i) {
        EXPECT_EQ(by_lines[i].seconds, by_path[i].seconds) << i;
        EXPECT_EQ(by_lines[i].line, i) << i;
    }
    // A line without a feed is refused and one to where the wire stands moves no step: neither
    // makes a run, and the others keep the index of their own line.
    const std::vector<MoveRun> gaps =
        motion_profile({0, 0}, {{{0, 0}, 300}, {{50, 0}, 0}, {{30, 0}, 300}, {{30, 20}, 300}, {on_grid(5, 12), 300}});
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0].line, 2u);
    EXPECT_EQ(gaps[0].seconds, by_path[0].seconds);
    EXPECT_EQ(gaps[2].line, 4u);
}

TEST(MotionTime, SecondsLeftFollowTheRunsSpeeds) {
    // 20 mm from rest to rest at 5 mm/s, 10 mm/s²: 1.25 mm (0.5 s) to speed up and to slow down.
    const MoveRun trapezoid{20, 10, 5, 0, 0, 4.5, 0};
    // 1 mm from rest to rest: a triangle peaking at sqrt(10) mm/s after 0.5 mm.
    const double peak_time = std::sqrt(10.0) / 10;
    const MoveRun triangle{1, 10, 5, 0, 0, 2 * peak_time, 0};
    struct Row {
        const char* name;
        const MoveRun& run;
        double done;
        double left;
    };
    const Row rows[] = {
        {"trapezoid, not started", trapezoid, 0, 4.5},
        {"trapezoid, speeding up at 2.5 mm/s", trapezoid, 0.3125, 4.25},
        {"trapezoid, cruising halfway", trapezoid, 10, 2.25},
        {"trapezoid, slowing down at 2.5 mm/s", trapezoid, 20 - 0.3125, 0.25},
        {"trapezoid, at its end", trapezoid, 20, 0},
        {"trapezoid, before its start", trapezoid, -3, 4.5},
        {"trapezoid, past its end", trapezoid, 25, 0},
        {"triangle, at its peak", triangle, 0.5, peak_time},
        {"triangle, a quarter in", triangle, 0.25, 2 * peak_time - std::sqrt(5.0) / 10},
    };
    for (const Row& r : rows) EXPECT_NEAR(seconds_left(r.run, r.done), r.left, 1e-9) << r.name;
}
