#include "brake_watch.h"

#include <algorithm>

namespace machine {

namespace {

using Seconds = std::chrono::duration<double>;

// Two reports closer than this give too coarse a slope: feeds are reported in whole mm/min.
constexpr Seconds SLOPE_SPAN{0.3};

}  // namespace

void BrakeWatch::acceleration_setting(int number, double mm_s2) {
    if (!(mm_s2 > 0.0)) return;
    if (number == 120) accel_x_ = mm_s2;
    if (number == 121) accel_y_ = mm_s2;
}

void BrakeWatch::feed_written(double mm_min) {
    if (mm_min > 0.0) feed_written_ = mm_min;
}

void BrakeWatch::report(Clock::time_point now, bool braking, std::optional<double> feed) {
    if (feed) feed_reported_ = std::max(*feed, 0.0);
    if (stopped_at_) stop_feed_ = std::max(stop_feed_, feed_reported_);  // a stop before any report
    braking_ = braking;
    if (!braking) return;
    last_braking_report_ = now;
    if (!stopped_at_) return;
    const std::pair<Clock::time_point, double> seen{now, feed_reported_};
    if (!first_hold_) first_hold_ = seen;
    last_hold_ = seen;
}

void BrakeWatch::stopped(Clock::time_point now) {
    if (stopped_at_) return;
    stopped_at_ = now;
    // The feed may have grown since the last report; the margin covers what it can grow in
    // the time between two reports.
    stop_feed_ = std::max(feed_reported_, feed_written_);
    first_hold_.reset();
    last_hold_.reset();
}

void BrakeWatch::reset_written() { stopped_at_.reset(); }

double BrakeWatch::acceleration() const {
    // The smaller axis brakes every move: along a diagonal both axes together brake faster.
    if (accel_x_ && accel_y_) return std::min(*accel_x_, *accel_y_);
    if (accel_x_ || accel_y_) return accel_x_.value_or(accel_y_.value_or(DEFAULT_ACCEL));
    double accel = DEFAULT_ACCEL;
    if (first_hold_ && last_hold_) {
        const Seconds span = last_hold_->first - first_hold_->first;
        const double slowed = (first_hold_->second - last_hold_->second) / 60.0;
        if (span >= SLOPE_SPAN && slowed > 0.0) accel = std::min(accel, slowed / span.count());
    }
    return accel;
}

BrakeWatch::Clock::time_point BrakeWatch::limit() const {
    const Clock::time_point from = stopped_at_.value_or(Clock::time_point{});
    const Seconds braking{stop_feed_ / 60.0 / acceleration()};
    return from + std::chrono::duration_cast<Clock::duration>(braking) + MARGIN;
}

std::optional<BrakeWatch::Clock::time_point> BrakeWatch::hold_reset_until(Clock::time_point now) const {
    if (!braking_ || now - last_braking_report_ >= STALE) return std::nullopt;
    const Clock::time_point until = std::min(limit(), last_braking_report_ + STALE);
    if (now >= until) return std::nullopt;
    return until;
}

}  // namespace machine
