// The feed override arithmetic: GRBL's clamped steps, the fewest steps between any two
// percentages held against a breadth-first search over every percentage the controller can
// stand at, and the steer that gives the steps out one at a time.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <map>
#include <vector>

#include "feed_override.h"

using machine::FeedOverride;
using machine::FeedOverrideSteer;
using machine::stepped_feed_override;

namespace {

constexpr std::array<FeedOverride, 4> MOVES = {FeedOverride::plus_10, FeedOverride::minus_10, FeedOverride::plus_1,
                                               FeedOverride::minus_1};

// Fewest steps from `from` to every percentage, by breadth-first search over GRBL's steps.
std::map<int, int> fewest_steps(int from) {
    std::map<int, int> steps{{from, 0}};
    std::deque<int> todo{from};
    while (!todo.empty()) {
        const int at = todo.front();
        todo.pop_front();
        for (const FeedOverride m : MOVES) {
            const int next = stepped_feed_override(at, m);
            if (steps.emplace(next, steps[at] + 1).second) todo.push_back(next);
        }
    }
    return steps;
}

std::vector<FeedOverride> all_of(FeedOverrideSteer& steer) {
    std::vector<FeedOverride> steps;
    for (auto step = steer.next(); step && steps.size() < 1000; step = steer.next()) steps.push_back(*step);
    return steps;
}

}  // namespace

TEST(FeedOverride, StepsAreClampedAsGrblClampsThem) {
    const struct {
        int from;
        FeedOverride step;
        int to;
    } cases[] = {
        {100, FeedOverride::plus_10, 110}, {100, FeedOverride::minus_10, 90}, {100, FeedOverride::plus_1, 101},
        {100, FeedOverride::minus_1, 99},  {195, FeedOverride::plus_10, 200}, {200, FeedOverride::plus_1, 200},
        {14, FeedOverride::minus_10, 10},  {10, FeedOverride::minus_1, 10},   {37, FeedOverride::reset, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepped_feed_override(c.from, c.step), c.to) << c.from << " step 0x" << std::hex << int(c.step);
}

// From the middle and from near the ends, where the clamp opens shorter ways, to everywhere.
TEST(FeedOverride, NextStepsAreTheFewestToEveryPercentage) {
    for (const int from : {10, 11, 12, 15, 19, 23, 50, 99, 100, 101, 155, 184, 191, 195, 199, 200}) {
        const auto fewest = fewest_steps(from);
        ASSERT_EQ(fewest.size(), 191u);  // every percentage from 10 to 200 is reached
        for (const auto& [target, count] : fewest) {
            int at = from;
            int taken = 0;
            for (auto step = machine::next_feed_override_step(at, target); step && taken <= count;
                 step = machine::next_feed_override_step(at, target)) {
                at = stepped_feed_override(at, *step);
                ++taken;
            }
            ASSERT_EQ(at, target) << from << " -> " << target;
            ASSERT_EQ(taken, count) << from << " -> " << target;
        }
    }
}

TEST(FeedOverride, SteerResetsThenStepsOneAtATime) {
    FeedOverrideSteer steer;
    EXPECT_EQ(steer.next(), std::nullopt);  // nothing asked yet
    steer.restart(88);
    EXPECT_EQ(all_of(steer), (std::vector<FeedOverride>{FeedOverride::reset, FeedOverride::minus_10,
                                                        FeedOverride::minus_1, FeedOverride::minus_1}));
    steer.nudge(+1);
    steer.nudge(+1);
    EXPECT_EQ(all_of(steer), (std::vector<FeedOverride>{FeedOverride::plus_1, FeedOverride::plus_1}));
    steer.nudge(-500);
    EXPECT_EQ(steer.target(), 10);
    EXPECT_EQ(all_of(steer).size(), 8u);  // 90 -> 10
    steer.nudge(-1);
    EXPECT_EQ(steer.next(), std::nullopt);
    steer.restart(250);
    EXPECT_EQ(steer.target(), 200);
    EXPECT_EQ(all_of(steer).size(), 11u);  // the reset and ten +10
}

// A key held down moves the target faster than the steps go out: the steer catches up in few
// steps instead of working off every key press.
TEST(FeedOverride, SteerCatchesUpWithAMovingTarget) {
    FeedOverrideSteer steer;
    steer.restart(100);
    steer.next();
    int sent = 0;
    for (int press = 0; press < 30; ++press) {
        steer.nudge(+1);
        if (press % 2 == 0 && steer.next()) ++sent;  // one step for every second key press
    }
    sent += int(all_of(steer).size());
    EXPECT_EQ(steer.target(), 130);
    EXPECT_LT(sent, 30);
}
