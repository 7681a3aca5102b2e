/*
 * Simulates a controller's motion in wall-clock time: buffered moves are kept not as a queue but
 * as one instant, busy_until_, at which the last of them ends. The terminal peer's thread brings
 * in lines, real-time bytes and status queries, while a ticker thread sends the answers that fall
 * due later. Both threads and the test's own calls share the mode and times under mutex_, which
 * the public calls and callbacks take; the helpers below them expect it held. A hold freezes the
 * remaining work as a duration, and resuming turns it back into an instant.
 */
#include "grbl_peer.h"

#include <algorithm>
#include <regex>
#include <set>

namespace testing_support {

namespace {

constexpr int PLANNER = 15;
const std::string BANNER = "\r\nGrbl 1.1h ['$' for help]\r\n";
const std::string UNLOCK = "[MSG:'$H'|'$X' to unlock]\r\n";
const std::string SOFT_LIMIT = "ALARM:2\r\n[MSG:Reset to continue]\r\n";

bool only_known_g_words(const std::string& line) {
    // A word outside this set gets the line refused with error:20. The digits are compared as a
    // number, so "G01" counts as 1.
    static const std::set<int> known = {0, 1, 4, 17, 20, 21, 54, 90, 91, 94};
    static const std::regex g_word(R"(G(\d+))");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), g_word); it != std::sregex_iterator(); ++it)
        if (!known.count(std::stoi((*it)[1]))) return false;
    return true;
}

std::optional<double> x_of(const std::string& line) {
    static const std::regex x_word(R"(X(-?[0-9.]+))");
    std::smatch m;
    if (!std::regex_search(line, m, x_word)) return std::nullopt;
    return std::stod(m[1]);
}

bool moves(const std::string& line) {
    // A line without X or Y, such as a lone feed or a dwell, is answered "ok" and takes up no time
    // or planner room.
    return line.find('X') != std::string::npos || line.find('Y') != std::string::npos;
}

}  // namespace

GrblPeer::GrblPeer(Options options) : options_(std::move(options)) {
    // The callbacks go in before start(), whose thread reads them without a lock; the ticker comes
    // last because it sends through the running peer.
    pty_.set_status_source([this] { return report(); });
    pty_.set_realtime([this](char byte) { return on_realtime(byte); });
    pty_.start([this](const std::string& line) { return on_line(line); });
    ticker_ = std::thread([this] { tick(); });
}

GrblPeer::~GrblPeer() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    stop_cv_.notify_all();
    // The ticker sends through pty_, so it ends before the terminal is closed; hang_up then joins
    // the thread that calls back into this object.
    ticker_.join();
    pty_.hang_up();
}

std::string GrblPeer::state() {
    std::lock_guard lock(mutex_);
    return state_at(Clock::now());
}

int GrblPeer::moves_buffered() {
    std::lock_guard lock(mutex_);
    return moves_at(Clock::now());
}

int GrblPeer::resets_while_moving() {
    std::lock_guard lock(mutex_);
    return resets_while_moving_;
}

GrblPeer::Clock::duration GrblPeer::work_left(Clock::time_point now) const {
    if (mode_ == Mode::hold) return left_at_hold_;
    if (mode_ == Mode::normal) return std::max(busy_until_ - now, Clock::duration::zero());
    return {};
}

int GrblPeer::moves_at(Clock::time_point now) const {
    const auto left = work_left(now);
    // Rounds up, so a move partly done still takes its place: with 40 ms moves, 41 ms left counts
    // as 2, 40 ms as 1 and nothing as 0. move_time must be above zero.
    return int((left + options_.move_time - Clock::duration(1)) / options_.move_time);
}

bool GrblPeer::braking(Clock::time_point now) const {
    // A hold that began with nothing left to run is complete at once, without a braking phase.
    return mode_ == Mode::hold &&
           now < hold_at_ + (left_at_hold_ > Clock::duration::zero() ? options_.brake_time : Clock::duration::zero());
}

std::string GrblPeer::state_at(Clock::time_point now) const {
    switch (mode_) {
        case Mode::alarm:
        case Mode::critical:
            return "Alarm";
        case Mode::hold:
            return braking(now) ? "Hold:1" : "Hold:0";
        case Mode::normal:
            break;
    }
    return busy_until_ > now ? "Run" : "Idle";
}

// The critical alarm answers no status query at all, as the firmware does.
std::string GrblPeer::report() {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::critical) return {};
    const auto now = Clock::now();
    const std::string state = state_at(now);
    double feed = 0.0;
    if (state == "Run") feed = options_.feed;
    if (state == "Hold:1") {
        using Seconds = std::chrono::duration<double>;
        // The feed falls linearly over the braking time: 50 ms into 200 ms, a feed of 500 reads
        // 375.
        feed = options_.feed * (1.0 - Seconds(now - hold_at_) / Seconds(options_.brake_time));
    }
    return "<" + state + "|MPos:0.000,0.000,0.000|FS:" + std::to_string(int(feed)) + ",0>";
}

void GrblPeer::start_hold(Clock::time_point now) {
    // A second "!" changes nothing, so it cannot restart the braking or overwrite the work saved
    // by the first.
    if (mode_ != Mode::normal) return;
    // Read before the mode changes, since in hold work_left would return the old left_at_hold_.
    left_at_hold_ = work_left(now);
    hold_at_ = now;
    mode_ = Mode::hold;
}

std::string GrblPeer::on_realtime(char byte) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (byte == '\x18') return on_reset();
    if (byte == '!') start_hold(now);
    // A resume during braking is ignored. Afterwards the saved work is counted from now: 100 ms
    // left at the hold still takes 100 ms, however long the hold lasted.
    if (byte == '~' && mode_ == Mode::hold && !braking(now)) {
        mode_ = Mode::normal;
        busy_until_ = now + left_at_hold_;
    }
    return {};
}

// The buffers empty; a machine still moving loses its position and goes into alarm.
std::string GrblPeer::on_reset() {
    const auto now = Clock::now();
    std::string out;
    if (mode_ == Mode::critical) out += "ok\r\n";  // the line the alarm stopped finishes
    // Tested before the mode and busy_until_ are overwritten below, as both decide whether the
    // machine was still moving.
    if ((mode_ == Mode::normal && busy_until_ > now) || braking(now)) {
        out += "ALARM:3\r\n";
        ++resets_while_moving_;
        mode_ = Mode::alarm;
    }
    if (mode_ == Mode::critical) mode_ = Mode::alarm;
    // A completed hold ends here with its position kept, while an alarm outlasts the reset and
    // needs "$X".
    if (mode_ != Mode::alarm) mode_ = Mode::normal;
    busy_until_ = now;
    deferred_.reset();
    limit_hit_ = false;
    out += BANNER;
    if (mode_ == Mode::alarm) out += UNLOCK;
    return out;
}

std::string GrblPeer::on_line(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::critical) return {};
    // Answered ahead of the alarm check, so the settings can be read while the machine is locked.
    if (line == "$$") return options_.settings + "ok\r\n";
    if (line == "$X" && mode_ == Mode::alarm) {
        mode_ = Mode::normal;
        return "[MSG:Caution: Unlocked]\r\nok\r\n";
    }
    if (line.rfind('$', 0) == 0) return "ok\r\n";
    if (mode_ == Mode::alarm) return "error:9\r\n";
    if (!only_known_g_words(line)) return "error:20\r\n";
    return moves(line) ? on_motion(line) : "ok\r\n";
}

// A move is buffered and answered at once while the planner has room.
std::string GrblPeer::on_motion(const std::string& line) {
    const auto now = Clock::now();
    const auto x = x_of(line);
    if (x && *x > options_.soft_limit_x) {
        if (mode_ == Mode::normal && busy_until_ > now) {
            start_hold(now);  // brought to rest first, so the position stays known
            limit_hit_ = true;
            // No reply yet: tick() sends the alarm once the hold is complete, and the line's "ok"
            // comes only with the reset after it.
            return {};
        }
        mode_ = Mode::critical;
        return SOFT_LIMIT;
    }
    // Room for a 16th move appears when 14 or fewer remain, at 560 ms of work for 40 ms moves.
    // Only one line can wait, which suits a sender that waits for each answer.
    if (moves_at(now) >= PLANNER) {
        deferred_ = line;
        return {};
    }
    if (mode_ == Mode::hold)
        left_at_hold_ += options_.move_time;
    else
        busy_until_ = std::max(busy_until_, now) + options_.move_time;
    return "ok\r\n";
}

// Time-driven answers: the "ok" of a move that waited for room, and the alarm that ends a
// soft-limit hold.
void GrblPeer::tick() {
    std::unique_lock lock(mutex_);
    while (running_) {
        const auto now = Clock::now();
        std::string out;
        // During a hold no room opens up, so the withheld "ok" waits for the resume.
        if (deferred_ && mode_ == Mode::normal && moves_at(now) < PLANNER) {
            busy_until_ = std::max(busy_until_, now) + options_.move_time;
            deferred_.reset();
            out = "ok\r\n";
        }
        if (limit_hit_ && mode_ == Mode::hold && !braking(now)) {
            limit_hit_ = false;
            mode_ = Mode::critical;
            out += SOFT_LIMIT;
        }
        if (!out.empty()) {
            // The write may block, and the peer's thread needs mutex_ to handle incoming lines, so
            // the lock is let go meanwhile.
            lock.unlock();
            pty_.send(out);
            lock.lock();
        }
        // Sets the grain of the timed answers: they go out about 2 ms late at worst, scheduling
        // aside.
        stop_cv_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

}  // namespace testing_support
