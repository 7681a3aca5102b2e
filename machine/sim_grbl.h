// A simulated GRBL 1.1 controller with a two-axis machine behind it, offering the interface
// of an open serial port. It has no thread: motion advances only inside calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "feed_override.h"
#include "port.h"
#include "sim_motion.h"

namespace machine {

inline constexpr const char* SIM_PORT = "SIM";
inline constexpr const char* SIM_NAME = "Virtuelna masina (simulacija)";
inline constexpr const char* BANNER = "Grbl 1.1h ['$' for help]";
inline constexpr double RAPID = 3000.0;      // feed of "G0" moves, mm/min
inline constexpr double HOME_FEED = 1500.0;  // feed of the homing move, mm/min

// Where the simulator's time comes from. Tests give a fake clock whose sleep advances it.
struct SimClock {
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    std::function<time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(duration)> sleep = [](duration d) { std::this_thread::sleep_for(d); };
};

class SimSerial : public Port {
 public:
    static constexpr int PLANNER = 15;  // most entries waiting in the planner queue

    struct Pos {
        double x = 0.0;
        double y = 0.0;
        bool operator==(const Pos&) const = default;
    };

    enum class Kind { move, jog, home, dwell };

    struct Entry {
        Kind kind = Kind::move;
        Pos target;               // not for dwell
        double feed = 0.0;        // mm/min, not for dwell
        bool ok_after = false;    // "ok" only once the entry is done (homing)
        bool rapid = false;       // a "G0" move, which the feed override leaves alone
        double time = 0.0;        // seconds, dwell only
        Pos start;                // set when the entry starts
        double done = 0.0;        // mm travelled or seconds dwelt
        double len = 0.0;         // straight distance start -> target
        Heading heading;          // direction of a move or jog
        double corner_sqr = 0.0;  // most speed² coming from the entry before, 0 from rest
    };

    explicit SimSerial(double speed = 1.0, SimClock clock = {}, const SimMotion& motion = {});

    std::size_t write(std::string_view data) override;
    std::string read(std::size_t n = 1) override;
    std::size_t in_waiting() override;
    void close() override;
    bool is_open() const override;

    void set_speed(double speed);  // may be called at any moment, from any thread
    double speed() const;

    // Read-only views of the machine, as of the last time step.
    Pos mpos() const;
    Pos wco() const;
    Pos plan_pos() const;
    bool hold() const;
    bool alarm() const;
    bool absolute() const;
    int motion() const;
    double feed() const;
    int feed_override() const;             // percent
    std::size_t queue_size() const;        // entries waiting, the one in progress not counted
    std::optional<Entry> current() const;  // the entry in progress
    std::string state() const;             // "Idle", "Run", "Jog", "Home", "Hold:0" or "Alarm"
    double velocity() const;               // mm/s along the entry in progress

 private:
    using Lock = std::unique_lock<std::mutex>;

    void _update();
    void _advance(double dt);
    bool _start_next();
    bool _step_current(double& dt);
    bool _step_move(Entry& e, double& dt);
    double _effective_feed(const Entry& e) const;
    double _nominal(const Entry& e) const;
    double _exit_sqr() const;
    void _settings();
    void _line(const std::string& raw);
    void _dollar(const std::string& line);
    void _jog(const std::string& args);
    void _home();
    void _queue_move(Kind kind, const Pos& target, double feed, bool ok_after = false);
    void _status();
    std::string _state() const;
    void _reset();
    void _jog_cancel();
    Pos _end_of_queue() const;
    void _out(std::string_view line);
    bool _busy() const { return cur_.has_value() || !queue_.empty(); }
    void _realtime_or_keep(char byte);
    void _override_feed(FeedOverride step);
    void _restart_overrides();
    std::string _override_field();

    mutable std::mutex mutex_;
    SimClock clock_;
    SimMotion limits_;
    bool is_open_ = true;
    double speed_;
    std::string _rx;
    std::string _tx;
    Pos mpos_;
    Pos wco_;
    Pos plan_pos_;
    std::deque<Entry> queue_;
    std::optional<Entry> cur_;
    bool hold_ = false;
    bool alarm_ = false;
    bool absolute_ = true;
    int motion_ = 0;
    double feed_ = 0.0;
    int feed_override_ = FEED_OVERRIDE_DEFAULT;
    int ov_countdown_ = 0;   // status reports still to go without the "Ov" field
    double velocity_ = 0.0;  // mm/s
    Heading last_heading_;   // of the last move or jog queued
    SimClock::time_point last_;
};

}  // namespace machine
