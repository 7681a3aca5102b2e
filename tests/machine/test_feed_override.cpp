// The feed override arithmetic: GRBL's clamped steps, and the fewest steps to a percentage,
// held against a breadth-first search over every percentage the controller can stand at.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <map>

#include "feed_override.h"

using machine::FeedOverride;
using machine::stepped_feed_override;

namespace {

constexpr std::array<FeedOverride, 4> MOVES = {FeedOverride::plus_10, FeedOverride::minus_10, FeedOverride::plus_1,
                                               FeedOverride::minus_1};

// Fewest steps from 100 % to every percentage, by breadth-first search.
std::map<int, int> fewest_steps_from_100() {
    std::map<int, int> steps{{100, 0}};
    std::deque<int> todo{100};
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

TEST(FeedOverride, FewestStepsReachEveryPercentageWithoutClamping) {
    const auto fewest = fewest_steps_from_100();
    ASSERT_EQ(fewest.size(), 191u);  // 10 .. 200
    for (const auto& [percent, count] : fewest) {
        const auto steps = machine::feed_override_steps(percent);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front(), FeedOverride::reset) << percent;
        EXPECT_EQ(int(steps.size()) - 1, count) << percent;
        int at = stepped_feed_override(163, steps.front());  // from wherever the controller stood
        for (std::size_t i = 1; i < steps.size(); ++i) {
            const int next = stepped_feed_override(at, steps[i]);
            EXPECT_NE(next, at) << percent << ": step " << i << " was clamped";
            at = next;
        }
        EXPECT_EQ(at, percent);
    }
}

TEST(FeedOverride, StepsAreWrittenAsTheirBytes) {
    EXPECT_EQ(machine::realtime_bytes(machine::feed_override_steps(88)), "\x90\x92\x94\x94");
    EXPECT_EQ(machine::realtime_bytes(machine::feed_override_steps(117)), "\x90\x91\x91\x94\x94\x94");
}
