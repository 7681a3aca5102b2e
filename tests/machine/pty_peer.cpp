/*
 * Runs the master side of a pseudo-terminal on one thread, which polls for bytes, sorts them into
 * real-time bytes and lines, and writes back what the callbacks return. Two locks split the work:
 * mutex_ guards the recorded input, and write_mutex_ keeps replies and unasked sends from mixing
 * or reaching a closed descriptor. Callbacks run with neither held, so they may block or take
 * locks of their own.
 */
#include "pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace testing_support {

namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

PtyPeer::PtyPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("grantpt/unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
    device_ = name;
    // Once the last slave descriptor closes, the master reports a hang-up; holding one here lets
    // ports open and close without that.
    slave_keep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_keep_ < 0) fail("open slave");
}

PtyPeer::~PtyPeer() {
    hang_up();
    if (slave_keep_ >= 0) ::close(slave_keep_);
}

void PtyPeer::start(Script script) {
    script_ = std::move(script);
    // Set before the thread exists, or run() could see false and return at once.
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void PtyPeer::set_status(const std::string& report) {
    std::lock_guard lock(mutex_);
    status_ = report;
}

void PtyPeer::send(std::string_view bytes) { write_all(bytes); }

void PtyPeer::hang_up() {
    running_ = false;
    // Joined before the close, so run() is done with master_. A callback must not call this, as
    // its thread would join itself. Repeated calls are harmless, and the destructor makes one.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(write_mutex_);
    if (!hung_up_.exchange(true)) ::close(master_);
}

std::string PtyPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> PtyPeer::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t PtyPeer::count(char byte) const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count(received_.begin(), received_.end(), byte));
}

bool PtyPeer::wait_received(const std::function<bool(const std::string& received)>& pred,
                            std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, so it must use its argument and not call received(),
    // lines() or count(), which would deadlock.
    return arrived_.wait_for(lock, limit, [&] { return pred(received_); });
}

std::vector<std::chrono::nanoseconds> PtyPeer::ok_to_next_line() const {
    std::lock_guard lock(mutex_);
    return latencies_;
}

void PtyPeer::write_all(std::string_view bytes) {
    std::lock_guard lock(write_mutex_);
    if (hung_up_) return;
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the port side went away; the test sees it elsewhere
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(std::size_t(n));
    }
}

void PtyPeer::run() {
    while (running_) {
        pollfd fd{master_, POLLIN, 0};
        // The 10 ms timeout bounds how long an idle thread takes to notice that running_ was
        // cleared.
        if (::poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN)) continue;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) take(buf[i]);
    }
}

// One byte from the port: real-time bytes act at once, others gather into lines. As in GRBL,
// every byte above 0x7F (jog cancel, the overrides) is a real-time byte and never part of a line.
void PtyPeer::take(char byte) {
    if (byte == '\n') return finish_line();
    // The cast matters where char is signed: 0x85 would otherwise compare as negative and land in
    // the line.
    const bool realtime = byte == '!' || byte == '~' || byte == '\x18' || static_cast<unsigned char>(byte) > 0x7F;
    std::string status;
    {
        std::lock_guard lock(mutex_);
        received_ += byte;
        if (byte == '?') {
            status = status_;
        } else if (!realtime) {
            // Only the first line byte after an "ok" is timed; real-time bytes and "?" in between
            // leave the measurement pending.
            if (ok_pending_) latencies_.push_back(std::chrono::steady_clock::now() - ok_at_);
            ok_pending_ = false;
            line_ += byte;
        }
    }
    arrived_.notify_all();
    std::string reply;
    if (byte == '?')
        reply = status_source_ ? status_source_() : status;
    else if (realtime && realtime_)
        reply = realtime_(byte);
    // Status reports come without a line end and get one here, while real-time replies are sent
    // exactly as returned.
    if (!reply.empty()) write_all(byte == '?' ? reply + "\r\n" : reply);
}

// A line is complete: the script answers it, outside the lock so that it may take its time.
void PtyPeer::finish_line() {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        received_ += '\n';
        lines_.push_back(line_);
        line = std::exchange(line_, std::string());
    }
    arrived_.notify_all();
    const std::string reply = script_ ? script_(line) : std::string();
    if (reply.empty()) return;
    write_all(reply);
    // Any reply containing "ok" starts a measurement, even behind other text as in a settings
    // reply; bytes sent through send() do not.
    if (reply.find("ok") == std::string::npos) return;
    std::lock_guard lock(mutex_);
    // Stamped after the write, so the script's own time is left out. The next byte cannot be
    // missed, since this same thread reads it.
    ok_at_ = std::chrono::steady_clock::now();
    ok_pending_ = true;
}

}  // namespace testing_support
