// The simulated controller's feed override: the steps it takes, when its status reports carry
// the "Ov" field, and the feed its moves run at.
#include <string>

#include "feed_override.h"
#include "sim_grbl.h"

namespace machine {

namespace {

// Status reports from one "Ov" field to the next, in a motion state and at rest.
constexpr int OV_REFRESH_BUSY = 20;
constexpr int OV_REFRESH_IDLE = 10;

}  // namespace

// The motion so far ran at the old percentage; the entry in progress and all later ones go on
// at the new one. A step that changes nothing (200 % and up) is not shown as a change.
void SimSerial::_override_feed(FeedOverride step) {
    const int percent = stepped_feed_override(feed_override_, step);
    if (percent == feed_override_) return;
    _update();
    feed_override_ = percent;
    ov_countdown_ = 0;
}

// As after power-up: 100 %, the field shown at the idle refresh; a percentage that the restart
// changes is shown in the next report.
void SimSerial::_restart_overrides() {
    ov_countdown_ = feed_override_ == FEED_OVERRIDE_DEFAULT ? OV_REFRESH_IDLE - 1 : 0;
    feed_override_ = FEED_OVERRIDE_DEFAULT;
}

// Feed, rapid and spindle overrides in percent; only the feed override ever moves.
std::string SimSerial::_override_field() {
    if (ov_countdown_ > 0) {
        --ov_countdown_;
        return {};
    }
    const bool motion_state = !alarm_ && _busy();
    ov_countdown_ = (motion_state ? OV_REFRESH_BUSY : OV_REFRESH_IDLE) - 1;
    return "|Ov:" + std::to_string(feed_override_) + ",100,100";
}

// Feed moves follow the override; rapids, jogs and homing keep their feed.
double SimSerial::_effective_feed(const Entry& e) const {
    if (e.kind != Kind::move || e.rapid) return e.feed;
    return e.feed * feed_override_ / FEED_OVERRIDE_DEFAULT;
}

}  // namespace machine
