/*
 * Plans how to bring a percentage to a target using only fixed up and down steps and a reset. The
 * search explores by calling the single-step function, and the steer updates its own estimate with
 * that same function, so plan and estimate follow one arithmetic. Nothing is cached: the path is
 * searched afresh for each step.
 */
#include "feed_override.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <utility>

namespace machine {

namespace {

int within_range(int percent) { return std::clamp(percent, FEED_OVERRIDE_MIN, FEED_OVERRIDE_MAX); }

}  // namespace

int stepped_feed_override(int percent, FeedOverride step) {
    switch (step) {
        case FeedOverride::reset:
            return FEED_OVERRIDE_DEFAULT;
        case FeedOverride::plus_10:
            percent += FEED_OVERRIDE_COARSE;
            break;
        case FeedOverride::minus_10:
            percent -= FEED_OVERRIDE_COARSE;
            break;
        case FeedOverride::plus_1:
            percent += FEED_OVERRIDE_FINE;
            break;
        case FeedOverride::minus_1:
            percent -= FEED_OVERRIDE_FINE;
            break;
    }
    return within_range(percent);
}

// Breadth-first over the range, coarse steps tried first, keeping the first step of each path:
// the clamp at an end of the range makes a detour through it shorter at times (12 % to 18 % is
// -10, +10, -1, -1).
std::optional<FeedOverride> next_feed_override_step(int at, int target) {
    constexpr std::array<FeedOverride, 4> STEPS = {FeedOverride::plus_10, FeedOverride::minus_10, FeedOverride::plus_1,
                                                   FeedOverride::minus_1};
    at = within_range(at);
    target = within_range(target);
    std::array<std::optional<FeedOverride>, FEED_OVERRIDE_MAX + 1> first{};
    std::array<bool, FEED_OVERRIDE_MAX + 1> seen{};
    // The start never gets a first step, so equal percentages yield none.
    seen[std::size_t(at)] = true;
    std::deque<int> todo{at};
    for (; !todo.empty() && !seen[std::size_t(target)]; todo.pop_front()) {
        const int from = todo.front();
        for (const FeedOverride step : STEPS) {
            const auto to = std::size_t(stepped_feed_override(from, step));
            // Also drops a step that the clamp turns into no move.
            if (seen[to]) continue;
            seen[to] = true;
            // From 100 to 111, 110 records plus_10 and 111 inherits it.
            first[to] = from == at ? step : first[std::size_t(from)];
            todo.push_back(int(to));
        }
    }
    return first[std::size_t(target)];
}

void FeedOverrideSteer::restart(int percent) {
    // at_ stays as it is until next() gives out the reset.
    reset_due_ = true;
    target_ = within_range(percent);
}

// Counts from the target, not at_, so nudges add up while steps are pending.
void FeedOverrideSteer::nudge(int change) { target_ = within_range(target_ + change); }

std::optional<FeedOverride> FeedOverrideSteer::next() {
    const std::optional<FeedOverride> step =
        std::exchange(reset_due_, false) ? FeedOverride::reset : next_feed_override_step(at_, target_);
    // Advances without confirmation, so the caller must send every step returned.
    if (step) at_ = stepped_feed_override(at_, *step);
    return step;
}

}  // namespace machine
