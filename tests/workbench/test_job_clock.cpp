// The time a running job still takes: where the wire stands on the job's path, the feeds its
// lines program, the controller's motion rules, the dwells no override shortens, and the
// reported feed override.
#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>

#include "gcode.h"
#include "job_clock.h"
#include "job_path.h"
#include "motion_time.h"

namespace {

// A machine that reaches every speed at once: the moves take their length over their feed.
geometry::MotionSettings instant() {
    geometry::MotionSettings m;
    m.accel_x = m.accel_y = 1e12;
    m.max_rate_x = m.max_rate_y = 1e9;
    m.junction_deviation = 1e6;
    return m;
}

// From (0, 0): 10 mm at 600 mm/min (1 s), a 3 s dwell, 20 mm at 600 (2 s), 10 mm at 1200 (0.5 s).
const QStringList LINES = {"G21", "G1 X10 Y0 F600", "G4 P3", "G1 X10 Y20", "G1 X0 Y20 F1200"};

TEST(JobPath, FollowsTheModalFeedAndPutsTheDwellWhereTheWireWaits) {
    const JobPath path = job_path({0, 0}, LINES);
    EXPECT_EQ(path.pts, (std::vector<geometry::Point>{{0, 0}, {10, 0}, {10, 20}, {0, 20}}));
    EXPECT_EQ(path.line_end, (std::vector<std::size_t>{0, 1, 1, 2, 3}));
    EXPECT_EQ(path.feed, (std::vector<double>{0, 600, 600, 1200}));
    EXPECT_EQ(path.dwell, (std::vector<double>{0, 3, 0, 0}));
}

struct RemainingCase {
    const char* name;
    std::size_t seg;
    geometry::Point at;
    int percent;
    double seconds;
};

void PrintTo(const RemainingCase& c, std::ostream* os) { *os << c.name; }

class Remaining : public testing::TestWithParam<RemainingCase> {};

TEST_P(Remaining, SecondsLeft) {
    const RemainingCase& c = GetParam();
    JobClock clock;
    clock.start(job_path({0, 0}, LINES), instant());
    EXPECT_NEAR(clock.remaining_minutes(c.seg, c.at, c.percent) * 60.0, c.seconds, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    JobClock, Remaining,
    testing::Values(RemainingCase{"at_the_start", 0, {0, 0}, 100, 6.5},
                    // The override scales the moves, never the dwell.
                    RemainingCase{"at_the_start_at_50", 0, {0, 0}, 50, 7 + 3},
                    RemainingCase{"at_the_start_at_200", 0, {0, 0}, 200, 1.75 + 3},
                    RemainingCase{"halfway_along_the_first_move", 0, {5, 0}, 100, 0.5 + 3 + 2 + 0.5},
                    // The trace finds a dwelling wire at the end of the move before the dwell.
                    RemainingCase{"dwelling", 0, {10, 0}, 100, 3 + 2 + 0.5},
                    RemainingCase{"past_the_dwell", 1, {10, 5}, 100, 1.5 + 0.5},
                    RemainingCase{"past_the_dwell_at_10", 1, {10, 5}, 10, (1.5 + 0.5) * 10},
                    RemainingCase{"at_the_end", 2, {0, 20}, 100, 0},
                    RemainingCase{"a_segment_past_the_end", 7, {0, 20}, 100, 0}),
    [](const testing::TestParamInfo<RemainingCase>& info) { return std::string(info.param.name); });

TEST(JobClock, AJobWithoutMovesTakesNoTime) {
    JobClock clock;
    EXPECT_EQ(clock.remaining_minutes(0, {0, 0}, 100), 0.0);
    clock.start(job_path({3, 4}, {"G21", "G90"}), {});
    EXPECT_EQ(clock.remaining_minutes(0, {3, 4}, 100), 0.0);
}

// The G-code of a planned path, the wire at its start: what is left is the preview's estimate,
// by the same motion rules, dwell included.
TEST(JobClock, AtTheStartWhatIsLeftIsTheEstimate) {
    const geometry::CutPath segs{{geometry::SegKind::lead, {{10, 10}, {20, 10}}},
                                 {geometry::SegKind::cut, {{20, 10}, {60, 10}, {60, 40}, {20, 40}, {20, 10}}},
                                 {geometry::SegKind::lead, {{20, 10}, {10, 10}}}};
    geometry::MotionSettings slow;
    slow.accel_x = 4;
    slow.accel_y = 2.5;
    slow.junction_deviation = 0.02;
    for (const geometry::MotionSettings& m : {geometry::MotionSettings{}, slow}) {
        QStringList lines;
        for (const std::string& line : geometry::make_gcode(segs, 400, 2.5, "M3", "M5"))
            lines << QString::fromStdString(line);
        JobClock clock;
        clock.start(job_path({10, 10}, lines), m);
        EXPECT_NEAR(clock.remaining_minutes(0, {10, 10}, 100), geometry::motion_minutes(segs, 400, 2.5, m), 1e-12);
        // At 50 % the motion takes twice as long, the dwell as long as ever.
        EXPECT_NEAR(clock.remaining_minutes(0, {10, 10}, 50), (2 * geometry::motion_seconds(segs, 400, m) + 2.5) / 60,
                    1e-12);
    }
}

// Halfway along a move from rest to rest, half of its time is left, and not half its length
// over the feed: the move speeds up and slows down.
TEST(JobClock, HalfwayAlongAMoveHalfItsTimeIsLeft) {
    JobClock clock;
    clock.start(job_path({0, 0}, {"G1 X0 Y0 F300", "G1 X4 Y0"}), {});
    const double whole = geometry::motion_seconds({{geometry::SegKind::cut, {{0, 0}, {4, 0}}}}, 300, {});
    EXPECT_GT(whole, 4 / 5.0 + 0.1);
    EXPECT_NEAR(clock.remaining_minutes(1, {2, 0}, 100) * 60, whole / 2, 1e-9);
    EXPECT_NEAR(clock.remaining_minutes(1, {4, 0}, 100), 0.0, 1e-12);
}

}  // namespace
