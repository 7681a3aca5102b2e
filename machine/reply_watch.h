// Notices a controller that stopped answering: a line whose "ok" never comes while the
// controller reports Idle, or no byte at all for too long. Time is passed in, so the rules are
// exercised without waiting.
#pragma once

#include <chrono>
#include <optional>

namespace machine {

struct LinkTimeouts {
    // Idle reported with a line waiting for its answer and nothing else in the controller.
    std::chrono::milliseconds idle_without_ok{2000};
    // Not one byte received, status reports included.
    std::chrono::milliseconds silence{10000};
};

class ReplyWatch {
 public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { fine, idle_without_ok, silent };

    explicit ReplyWatch(const LinkTimeouts& limits = {}, Clock::time_point now = Clock::now());

    // A line went out. `busy` is how long it keeps the controller idle on purpose (a dwell:
    // GRBL reports Idle while it dwells and answers when the dwell is over).
    void line_written(Clock::time_point now, Clock::duration busy = {});
    void bytes_received(Clock::time_point now);
    void status(Clock::time_point now, bool idle);

    // Whether the controller has stopped answering: the Idle rule needs a line waiting, the
    // silence rule a line waiting or a job still being worked off. Each written line is
    // judged once; after a verdict the watch is quiet until the next line goes out.
    Verdict check(Clock::time_point now, bool line_waiting, bool job_active);

 private:
    LinkTimeouts limits_;
    Clock::time_point heard_;  // the last byte received, or the last line written if later
    Clock::duration busy_{};
    std::optional<Clock::time_point> idle_since_;
    bool judged_ = false;
};

}  // namespace machine
