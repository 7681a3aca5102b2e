// The time a running job still takes: where the wire stands on the job's path, the feeds its
// lines program, the dwells no override shortens, and the reported feed override.
#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>

#include "job_clock.h"
#include "job_path.h"

namespace {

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
    clock.start(job_path({0, 0}, LINES));
    EXPECT_NEAR(clock.remaining_minutes(c.seg, c.at, c.percent) * 60.0, c.seconds, 1e-9);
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
    clock.start(job_path({3, 4}, {"G21", "G90"}));
    EXPECT_EQ(clock.remaining_minutes(0, {3, 4}, 100), 0.0);
}

}  // namespace
