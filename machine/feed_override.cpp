#include "feed_override.h"

#include <algorithm>
#include <cstdlib>

namespace machine {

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
    return std::clamp(percent, FEED_OVERRIDE_MIN, FEED_OVERRIDE_MAX);
}

std::vector<FeedOverride> feed_override_steps(int percent) {
    const int change = std::clamp(percent, FEED_OVERRIDE_MIN, FEED_OVERRIDE_MAX) - FEED_OVERRIDE_DEFAULT;
    // The nearest multiple of the coarse step, the smaller one on a tie: 15 is +10 and five +1.
    int coarse = change / FEED_OVERRIDE_COARSE;
    int fine = change - coarse * FEED_OVERRIDE_COARSE;
    if (2 * std::abs(fine) > FEED_OVERRIDE_COARSE) {
        const int sign = fine > 0 ? 1 : -1;
        coarse += sign;
        fine -= sign * FEED_OVERRIDE_COARSE;
    }
    const FeedOverride coarse_step = coarse > 0 ? FeedOverride::plus_10 : FeedOverride::minus_10;
    const FeedOverride fine_step = fine > 0 ? FeedOverride::plus_1 : FeedOverride::minus_1;
    std::vector<FeedOverride> steps(1 + std::size_t(std::abs(coarse)) + std::size_t(std::abs(fine)), fine_step);
    steps.front() = FeedOverride::reset;
    std::fill_n(steps.begin() + 1, std::abs(coarse), coarse_step);
    return steps;
}

std::string realtime_bytes(const std::vector<FeedOverride>& steps) {
    std::string bytes;
    for (const FeedOverride step : steps) bytes += static_cast<char>(step);
    return bytes;
}

}  // namespace machine
