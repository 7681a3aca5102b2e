// GRBL 1.1's real-time command bytes: acted on the moment they arrive, never queued behind
// the lines the controller holds.
#pragma once

namespace machine {

inline constexpr char RT_STATUS = '?';
inline constexpr char RT_HOLD = '!';
inline constexpr char RT_RESUME = '~';
inline constexpr char RT_RESET = 0x18;
inline constexpr char RT_JOG_CANCEL = static_cast<char>(0x85);

// Feed override: back to 100 %, or a step up or down; the controller clamps to 10 %..200 %.
enum class FeedOverride : unsigned char {
    reset = 0x90,
    plus_10 = 0x91,
    minus_10 = 0x92,
    plus_1 = 0x93,
    minus_1 = 0x94,
};

inline constexpr int FEED_OVERRIDE_MIN = 10;   // percent
inline constexpr int FEED_OVERRIDE_MAX = 200;  // percent

}  // namespace machine
