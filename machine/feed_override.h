// GRBL 1.1's feed override arithmetic: what one real-time step does to the percentage, and the
// fewest steps that bring a controller to a given percentage from wherever it stands.
#pragma once

#include <string>
#include <vector>

#include "realtime.h"

namespace machine {

inline constexpr int FEED_OVERRIDE_DEFAULT = 100;  // percent, after power-up and every soft reset
inline constexpr int FEED_OVERRIDE_COARSE = 10;    // percent of one plus_10 / minus_10 step
inline constexpr int FEED_OVERRIDE_FINE = 1;       // percent of one plus_1 / minus_1 step

// The percentage after `step`, clamped to FEED_OVERRIDE_MIN..FEED_OVERRIDE_MAX as GRBL does.
int stepped_feed_override(int percent, FeedOverride step);

// A reset to 100 %, then the fewest coarse and fine steps to `percent` (within the range),
// coarse ones first; every percentage on the way stays within the range, so none is clamped.
std::vector<FeedOverride> feed_override_steps(int percent);

// The steps as the bytes that are written to the controller.
std::string realtime_bytes(const std::vector<FeedOverride>& steps);

}  // namespace machine
