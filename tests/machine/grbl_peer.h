// A pseudo-terminal peer that behaves like GRBL 1.1 where a stopped or failed job is at stake:
// a planner of 15 moves that withholds "ok" while full, an error that leaves the buffered moves
// running, a feed hold that brakes ("Hold:1") before it is complete ("Hold:0"), a soft reset
// that raises ALARM:3 while the machine still moves, and a soft-limit alarm that holds, reports
// "ALARM:2" and answers nothing more until it is reset.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pty_peer.h"

namespace testing_support {

class GrblPeer {
 public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        Clock::duration move_time = std::chrono::milliseconds(40);    // one move line
        Clock::duration brake_time = std::chrono::milliseconds(200);  // "Hold:1" after "!"
        double feed = 500.0;                                          // mm/min while moving; falls to 0 while braking
        double soft_limit_x = 1e9;                                    // a move to a larger X is a soft-limit alarm
        std::string settings = "$120=10.000\r\n$121=10.000\r\n";      // in the "$$" reply
    };

    explicit GrblPeer(Options options);
    GrblPeer() : GrblPeer(Options{}) {}
    ~GrblPeer();
    GrblPeer(const GrblPeer&) = delete;
    GrblPeer& operator=(const GrblPeer&) = delete;

    const std::string& device() const { return pty_.device(); }
    PtyPeer& pty() { return pty_; }

    // The state as the next status report would give it.
    std::string state();
    int moves_buffered();
    // Soft resets that came while the machine moved or braked, each answered with ALARM:3.
    int resets_while_moving();

 private:
    enum class Mode { normal, hold, alarm, critical };

    std::string on_line(const std::string& line);
    std::string on_motion(const std::string& line);
    std::string on_realtime(char byte);
    std::string on_reset();
    std::string report();
    void tick();
    void start_hold(Clock::time_point now);
    std::string state_at(Clock::time_point now) const;
    Clock::duration work_left(Clock::time_point now) const;
    int moves_at(Clock::time_point now) const;
    bool braking(Clock::time_point now) const;

    const Options options_;
    std::mutex mutex_;
    Mode mode_ = Mode::normal;
    Clock::time_point busy_until_ = Clock::now();  // when the buffered moves are done
    Clock::time_point hold_at_{};
    Clock::duration left_at_hold_{};
    std::optional<std::string> deferred_;  // a move line waiting for room, its "ok" withheld
    bool limit_hit_ = false;               // a soft-limit hold: the alarm follows its end
    int resets_while_moving_ = 0;

    bool running_ = true;
    std::condition_variable stop_cv_;
    std::thread ticker_;
    PtyPeer pty_;
};

}  // namespace testing_support
