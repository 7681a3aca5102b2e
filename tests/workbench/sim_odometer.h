// The simulated controller on a clock of the test's own: its time runs ten times faster than the
// wall clock and stands still once the machine has travelled `hold_at` mm, so a job can be
// stopped at a known place. It adds up every millimetre the machine moves, at each time step,
// and keeps every line it was sent (the real-time bytes left out).
#pragma once

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "polyline.h"
#include "sim_grbl.h"

namespace testing_support {

class SimOdometer : public std::enable_shared_from_this<SimOdometer> {
 public:
    static constexpr int COMPRESSION = 10;  // simulated seconds per wall-clock second

    // The simulated controller, at speed 1 on this odometer's clock.
    std::unique_ptr<machine::Port> make_port();

    double travelled() const {
        std::lock_guard lock(mutex_);
        return travelled_;
    }
    geometry::Point position() const {
        std::lock_guard lock(mutex_);
        return {last_.x, last_.y};
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        std::string line;
        for (char c : written_) {
            if (c != '\n') {
                line += c;
                continue;
            }
            out.push_back(line);
            line.clear();
        }
        return out;
    }

    std::atomic<double> hold_at{std::numeric_limits<double>::infinity()};  // mm

 private:
    class Port;

    machine::SimClock clock() {
        auto self = shared_from_this();
        return {[self] { return self->start_ + std::chrono::nanoseconds(self->elapsed_ns_.load()); },
                // The link's reader takes its read pause here. This is the clock's own pace, not a
                // wait of the test: simulated time moves by the pause, and the reader rests a tenth
                // of it instead of spinning (its thread would otherwise keep a core busy while
                // the time stands still at hold_at).
                [self](machine::SimClock::duration d) {
                    if (self->travelled() < self->hold_at) self->elapsed_ns_ += std::chrono::nanoseconds(d).count();
                    std::this_thread::sleep_for(d / COMPRESSION);
                }};
    }
    void sample(const machine::SimSerial::Pos& p) {
        std::lock_guard lock(mutex_);
        travelled_ += std::hypot(p.x - last_.x, p.y - last_.y);
        last_ = p;
    }
    void record(std::string_view data) {
        std::lock_guard lock(mutex_);
        for (char c : data)
            if (c != '?' && c != '!' && c != '~' && c != '\x18' && c != '\x85') written_ += c;
    }

    const machine::SimClock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> elapsed_ns_{0};
    mutable std::mutex mutex_;
    double travelled_ = 0.0;
    machine::SimSerial::Pos last_;
    std::string written_;
};

class SimOdometer::Port : public machine::SimSerial {
 public:
    explicit Port(std::shared_ptr<SimOdometer> odo) : SimSerial(1.0, odo->clock()), odo_(std::move(odo)) {}

    std::size_t write(std::string_view data) override {
        odo_->record(data);
        const std::size_t n = SimSerial::write(data);
        odo_->sample(mpos());
        return n;
    }
    std::string read(std::size_t n) override {
        std::string got = SimSerial::read(n);
        odo_->sample(mpos());
        return got;
    }
    std::size_t in_waiting() override {
        const std::size_t n = SimSerial::in_waiting();
        odo_->sample(mpos());
        return n;
    }

 private:
    std::shared_ptr<SimOdometer> odo_;
};

inline std::unique_ptr<machine::Port> SimOdometer::make_port() { return std::make_unique<Port>(shared_from_this()); }

}  // namespace testing_support
