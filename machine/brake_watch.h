// How long a controller told to hold may still be braking. A soft reset while it brakes
// raises ALARM:3 and loses the position, so the reset waits while "Hold:1" reports keep
// coming, but never longer than braking from the feed at the controller's acceleration
// allows, plus a margin. Time is passed in, so the rules are exercised without waiting.
#pragma once

#include <chrono>
#include <optional>

namespace machine {

class BrakeWatch {
 public:
    using Clock = std::chrono::steady_clock;
    static constexpr double DEFAULT_ACCEL = 10.0;  // mm/s², GRBL's default for $120 and $121
    static constexpr Clock::duration MARGIN = std::chrono::seconds(1);
    // Reports of the hold stop coming this long: the controller is not braking any more.
    static constexpr Clock::duration STALE = std::chrono::seconds(1);

    // "$120" or "$121" as the controller states them, mm/s².
    void acceleration_setting(int number, double mm_s2);
    // The "F" of a line written, mm/min.
    void feed_written(double mm_min);
    // A status report: whether it said "Hold:1", and the feed it gave, mm/min.
    void report(Clock::time_point now, bool braking, std::optional<double> feed);
    // The hold was written; braking starts from the feed known now. A stop while an earlier
    // one is still braking changes nothing.
    void stopped(Clock::time_point now);
    // The reset is written.
    void reset_written();

    // Until when the reset is to be held back as of `now` (to be asked again then, or at the
    // next report); none when it may go now.
    std::optional<Clock::time_point> hold_reset_until(Clock::time_point now) const;
    // The latest moment the reset waits for: braking time plus the margin after the stop.
    Clock::time_point limit() const;

 private:
    double acceleration() const;

    std::optional<double> accel_x_;
    std::optional<double> accel_y_;
    double feed_reported_ = 0.0;
    double feed_written_ = 0.0;
    bool braking_ = false;
    Clock::time_point last_braking_report_{};

    std::optional<Clock::time_point> stopped_at_;
    double stop_feed_ = 0.0;
    // The first and the latest "Hold:1" report since the stop, with their feeds: when the
    // settings are not known, the slope between them stands for the acceleration.
    std::optional<std::pair<Clock::time_point, double>> first_hold_;
    std::optional<std::pair<Clock::time_point, double>> last_hold_;
};

}  // namespace machine
