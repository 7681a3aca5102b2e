// The far end of a pseudo-terminal, playing a small scripted controller for the
// link's tests and benchmark: it answers each received line through a script,
// answers "?" with a status report, and records every byte that arrives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

class PtyPeer {
 public:
    // Reply for one received line (without its line feed); empty for no reply.
    using Script = std::function<std::string(const std::string& line)>;
    // The status report for a "?", without line end; empty to stay silent.
    using StatusSource = std::function<std::string()>;
    // Reply for a real-time byte ("!", "~", 0x18 or any above 0x7F); empty for no reply.
    using Realtime = std::function<std::string(char byte)>;

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The device name a serial port opens.
    const std::string& device() const { return device_; }

    // Starts answering on a thread of its own.
    void start(Script script);
    // The status report sent for each "?", without line end; empty to stay silent.
    void set_status(const std::string& report);
    // A model in place of the fixed report and of silence on real-time bytes; set before start.
    void set_status_source(StatusSource source) { status_source_ = std::move(source); }
    void set_realtime(Realtime realtime) { realtime_ = std::move(realtime); }
    // Sends bytes unasked (a banner, a late "ok").
    void send(std::string_view bytes);
    // The far end goes away: the master side is closed.
    void hang_up();

    // Every byte received so far, real-time bytes included, in order.
    std::string received() const;
    // The lines received so far (without line feeds).
    std::vector<std::string> lines() const;
    // Count of one byte among the received ones.
    std::size_t count(char byte) const;
    // Waits until `pred` holds for the bytes received so far, at most `limit`; whether it held.
    bool wait_received(const std::function<bool(const std::string& received)>& pred,
                       std::chrono::milliseconds limit) const;
    // Times from an "ok" written to the first byte of the next line received.
    std::vector<std::chrono::nanoseconds> ok_to_next_line() const;

 private:
    void run();
    void take(char byte);
    void finish_line();
    void write_all(std::string_view bytes);

    std::string device_;
    int master_ = -1;
    int slave_keep_ = -1;  // keeps the terminal up while no port has it open
    Script script_;
    StatusSource status_source_;
    Realtime realtime_;
    std::string status_ = "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>";
    std::string line_;
    std::string received_;
    std::vector<std::string> lines_;
    std::vector<std::chrono::nanoseconds> latencies_;
    std::chrono::steady_clock::time_point ok_at_{};
    bool ok_pending_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;  // notified with every byte received
    std::mutex write_mutex_;
    std::atomic<bool> running_{false};
    std::atomic<bool> hung_up_{false};
    std::thread thread_;
};

}  // namespace testing_support
