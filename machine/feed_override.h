// GRBL 1.1's feed override arithmetic: what one real-time step does to the percentage, the
// first of the fewest steps from one percentage to another, and a steer that brings the
// controller to a percentage one step at a time.
#pragma once

#include <optional>

#include "realtime.h"

namespace machine {

inline constexpr int FEED_OVERRIDE_DEFAULT = 100;  // percent, after power-up and every soft reset
inline constexpr int FEED_OVERRIDE_COARSE = 10;    // percent of one plus_10 / minus_10 step
inline constexpr int FEED_OVERRIDE_FINE = 1;       // percent of one plus_1 / minus_1 step

// The percentage after `step`, clamped to FEED_OVERRIDE_MIN..FEED_OVERRIDE_MAX as GRBL does.
int stepped_feed_override(int percent, FeedOverride step);

// The first of the fewest steps from `at` to `target` (taken within the range); none when there.
std::optional<FeedOverride> next_feed_override_step(int at, int target);

// GRBL acts on override bytes in its main loop and takes bytes of one kind that reach it
// before it gets there as a single step, so steps sent back to back may be lost. The steer
// gives out one step for each call of `next`, which its user spaces apart; it follows the
// percentage the controller holds from the steps given out, starting from a reset.
class FeedOverrideSteer {
 public:
    // A reset to 100 % first, then the steps to `percent`.
    void restart(int percent);
    // Moves the target by `change` percent, within the range.
    void nudge(int change);
    // The step to send now; none once the target is reached.
    std::optional<FeedOverride> next();
    int target() const { return target_; }

 private:
    bool reset_due_ = false;
    int at_ = FEED_OVERRIDE_DEFAULT;  // as the controller holds it after the steps given out
    int target_ = FEED_OVERRIDE_DEFAULT;
};

}  // namespace machine
