/*
 * Judges from the times passed in whether the controller still answers: written lines and received
 * bytes move heard_ forward, status reports start or end the idle stretch, and check measures both
 * against the limits.
 */
#include "reply_watch.h"

#include <algorithm>

namespace machine {

ReplyWatch::ReplyWatch(const LinkTimeouts& limits, Clock::time_point now) : limits_(limits), heard_(now) {}

void ReplyWatch::line_written(Clock::time_point now, Clock::duration busy) {
    heard_ = std::max(heard_, now);
    busy_ = busy;
    // Idle reported before this line went out says nothing about its answer, so the stretch starts
    // anew.
    idle_since_.reset();
    judged_ = false;
}

void ReplyWatch::bytes_received(Clock::time_point now) { heard_ = std::max(heard_, now); }

void ReplyWatch::status(Clock::time_point now, bool idle) {
    if (!idle)
        idle_since_.reset();
    else if (!idle_since_)
        idle_since_ = now;
}

ReplyWatch::Verdict ReplyWatch::check(Clock::time_point now, bool line_waiting, bool job_active) {
    if (judged_) return Verdict::fine;
    Verdict verdict = Verdict::fine;
    if ((line_waiting || job_active) && now - heard_ >= limits_.silence)
        verdict = Verdict::silent;
    else if (line_waiting && idle_since_ && now - *idle_since_ >= limits_.idle_without_ok + busy_)
        verdict = Verdict::idle_without_ok;
    judged_ = verdict != Verdict::fine;
    return verdict;
}

}  // namespace machine
