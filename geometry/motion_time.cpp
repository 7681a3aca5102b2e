#include "motion_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "gcode.h"

// The model follows GRBL 1.1's planner and step generator:
// - Each G1 line is one block from the previous position to the new one, both rounded to whole
//   steps; a line that moves no step is dropped, as the firmware drops it.
// - Along the block's unit vector u, its acceleration and its rapid rate are the largest that
//   keep every axis within its own limit: min over axes of limit / |u_axis|.
// - Its nominal speed is the feed, cut to the rapid rate, and never below MINIMUM_FEED_RATE.
// - The speed at a corner is at most sqrt(a·δ·s / (1 - s)), with s = sin(θ/2) for the angle θ
//   between the reversed incoming and the outgoing direction, δ the junction deviation and a
//   the acceleration along the corner's bisector (u_out - u_in). A straight run through the
//   corner is not limited by it, a turn back stops; never below MINIMUM_JUNCTION_SPEED, never
//   above either block's nominal speed. The first block starts from rest.
// - The planner holds `lookahead` blocks and plans to stop at the end of the last: the exit
//   speed of the running block is what a stop at the end of the buffer still allows (the
//   backward pass), but no more than the block reaches from its entry (the forward pass).
//   We take the sender to keep the buffer full until the job's last line is in: with
//   send-and-wait streaming each "ok" frees a slot that the next line fills long before the
//   running block ends, which holds while a block lasts longer than a line's round trip.
// - Each block runs a trapezoid (or, when too short to cruise, a triangle) from its entry
//   speed to its exit speed at its acceleration.

namespace geometry {

namespace {

constexpr double MINIMUM_FEED_RATE = 1.0 / 60.0;  // mm/s (1 mm/min)
constexpr double MINIMUM_JUNCTION_SPEED = 0.0;    // mm/s
// |cos θ| beyond this counts as a straight run or a turn back, as in the firmware.
constexpr double COS_STRAIGHT = 0.999999;
constexpr double UNLIMITED = std::numeric_limits<double>::infinity();

struct Vec {
    double x = 0.0;
    double y = 0.0;
};

struct StepPos {
    long long x = 0;
    long long y = 0;
    friend bool operator==(const StepPos&, const StepPos&) = default;
};

// A line move as the planner keeps it; speeds squared in (mm/s)².
struct Block {
    double length = 0.0;
    double accel = 0.0;
    double nominal = 0.0;
    double max_entry_sqr = 0.0;
    std::size_t line = 0;
    // Speed² gained or lost over the whole block.
    double ramp_sqr() const { return 2.0 * accel * length; }
};

// Where a line takes the wire, in steps, at its feed (mm/s).
struct Target {
    StepPos at;
    double feed = 0.0;
    std::size_t line = 0;
};

// The G-code writes three decimals; the firmware rounds the target to the nearest step.
long long to_steps(double mm, double steps_per_mm) {
    const double written = std::nearbyint(mm * 1000.0) / 1000.0;
    return std::llround(written * steps_per_mm);
}

StepPos step_pos(const Point& p, const MotionSettings& m) {
    return {to_steps(p.x, m.steps_per_mm_x), to_steps(p.y, m.steps_per_mm_y)};
}

// The wire's place, then the lines that move it at least a step and have a feed.
std::vector<Target> move_targets(const Point& from, const std::vector<LineMove>& lines, const MotionSettings& m) {
    std::vector<Target> out{{step_pos(from, m), 0.0, 0}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const StepPos at = step_pos(lines[i].to, m);
        if (lines[i].feed > 0.0 && !(at == out.back().at)) out.push_back({at, lines[i].feed / 60.0, i});
    }
    return out;
}

// The G-code's moves after the path's first point (consecutive points closer than SAME_POINT
// merged), all at the feed, which the G-code writes in whole mm/min; the planner runs none
// slower than MINIMUM_FEED_RATE.
std::vector<LineMove> path_lines(const CutPath& segs, double feed) {
    std::vector<LineMove> out;
    const Point* kept = nullptr;
    for (const Segment& seg : segs) {
        for (const Point& p : seg.pts) {
            const double dx = kept ? p.x - kept->x : 0.0, dy = kept ? p.y - kept->y : 0.0;
            if (kept && dx * dx + dy * dy <= SAME_POINT * SAME_POINT) continue;
            if (kept) out.push_back({p, std::max(std::nearbyint(feed), MINIMUM_FEED_RATE * 60.0)});
            kept = &p;
        }
    }
    return out;
}

const Point* first_point(const CutPath& segs) {
    for (const Segment& seg : segs)
        if (!seg.pts.empty()) return &seg.pts.front();
    return nullptr;
}

// Per-axis maxima, kept as their inverses: the largest value along a unit vector u that keeps
// every axis within its own maximum is 1 / max over axes of |u_axis| / maximum.
struct AxisLimit {
    Vec inverse;
    AxisLimit(double max_x, double max_y) : inverse{1.0 / max_x, 1.0 / max_y} {}
    double along(const Vec& unit) const {
        return 1.0 / std::max(std::abs(unit.x) * inverse.x, std::abs(unit.y) * inverse.y);
    }
};

// The machine's limits in mm/s and mm/s².
struct Limits {
    AxisLimit accel;
    AxisLimit rate;
    double junction_deviation;
    explicit Limits(const MotionSettings& m)
        : accel(m.accel_x, m.accel_y),
          rate(m.max_rate_x / 60.0, m.max_rate_y / 60.0),
          junction_deviation(m.junction_deviation) {}
};

double junction_speed_sqr(const Vec& in, const Vec& out, const Limits& lim) {
    const double cos_theta = -(in.x * out.x + in.y * out.y);
    if (cos_theta > COS_STRAIGHT) return MINIMUM_JUNCTION_SPEED * MINIMUM_JUNCTION_SPEED;
    if (cos_theta < -COS_STRAIGHT) return UNLIMITED;
    const Vec bend{out.x - in.x, out.y - in.y};
    const double bend_len = std::sqrt(bend.x * bend.x + bend.y * bend.y);
    const double accel = lim.accel.along({bend.x / bend_len, bend.y / bend_len});
    const double sin_half = std::sqrt(0.5 * (1.0 - cos_theta));
    return std::max(MINIMUM_JUNCTION_SPEED * MINIMUM_JUNCTION_SPEED,
                    accel * lim.junction_deviation * sin_half / (1.0 - sin_half));
}

// The blocks of the moves with their entry limits; the first starts from rest.
std::vector<Block> plan_blocks(const std::vector<Target>& targets, const MotionSettings& m) {
    const Limits lim(m);
    std::vector<Block> blocks;
    blocks.reserve(targets.size());
    Vec prev_unit;
    for (size_t i = 1; i < targets.size(); ++i) {
        const Vec d{static_cast<double>(targets[i].at.x - targets[i - 1].at.x) / m.steps_per_mm_x,
                    static_cast<double>(targets[i].at.y - targets[i - 1].at.y) / m.steps_per_mm_y};
        Block b;
        b.line = targets[i].line;
        b.length = std::sqrt(d.x * d.x + d.y * d.y);
        const Vec unit{d.x / b.length, d.y / b.length};
        b.accel = lim.accel.along(unit);
        b.nominal = std::max(std::min(targets[i].feed, lim.rate.along(unit)), MINIMUM_FEED_RATE);
        if (!blocks.empty()) {
            const double slower = std::min(blocks.back().nominal, b.nominal);
            b.max_entry_sqr = std::min(junction_speed_sqr(prev_unit, unit, lim), slower * slower);
        }
        blocks.push_back(b);
        prev_unit = unit;
    }
    return blocks;
}

// The highest entry speed² from which the block can still slow down to `exit_sqr` by its end,
// within its entry limit.
double entry_before(const Block& b, double exit_sqr) { return std::min(b.max_entry_sqr, exit_sqr + b.ramp_sqr()); }

// For each block i, the highest exit speed² that the planner allows while it runs, given
// what it sees: blocks i .. i + lookahead - 1, with a stop at the end of the last.
std::vector<double> exit_ceilings(const std::vector<Block>& blocks, size_t lookahead) {
    const size_t n = blocks.size();
    std::vector<double> ceiling(n, 0.0);
    if (n == 0) return ceiling;
    if (lookahead >= n) {
        // The whole job fits in the buffer: one backward pass from the final stop.
        double exit_sqr = 0.0;
        for (size_t j = n - 1; j >= 1; --j) ceiling[j - 1] = exit_sqr = entry_before(blocks[j], exit_sqr);
        return ceiling;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const size_t last = std::min(i + lookahead - 1, n - 1);
        double exit_sqr = 0.0;
        for (size_t j = last; j > i; --j) exit_sqr = entry_before(blocks[j], exit_sqr);
        ceiling[i] = exit_sqr;
    }
    return ceiling;
}

// Time over `length` from `entry` to `exit` (mm/s), cruising at `nominal` if the block is
// long enough to reach it.
double move_seconds(double length, double accel, double nominal, double entry, double exit) {
    const double to_cruise = (nominal * nominal - entry * entry) / (2.0 * accel);
    const double from_cruise = (nominal * nominal - exit * exit) / (2.0 * accel);
    if (to_cruise + from_cruise <= length) {
        return (nominal - entry) / accel + (nominal - exit) / accel + (length - to_cruise - from_cruise) / nominal;
    }
    const double peak_sqr = (2.0 * accel * length + entry * entry + exit * exit) / 2.0;
    const double peak = std::max({std::sqrt(peak_sqr), entry, exit});
    return (peak - entry) / accel + (peak - exit) / accel;
}

// Runs the blocks in order, handing each to `visit` with its entry and exit speeds².
template <class Visit>
void run_blocks(const Point& from, const std::vector<LineMove>& lines, const MotionSettings& m, Visit&& visit) {
    const std::vector<Block> blocks = plan_blocks(move_targets(from, lines, m), m);
    const std::vector<double> ceiling = exit_ceilings(blocks, static_cast<size_t>(std::max(m.lookahead, 1)));
    double entry_sqr = 0.0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const double exit_sqr = std::min(ceiling[i], entry_sqr + blocks[i].ramp_sqr());
        visit(blocks[i], entry_sqr, exit_sqr);
        entry_sqr = exit_sqr;
    }
}

double block_seconds(const Block& b, double entry_sqr, double exit_sqr) {
    return move_seconds(b.length, b.accel, b.nominal, std::sqrt(entry_sqr), std::sqrt(exit_sqr));
}

}  // namespace

std::vector<MoveRun> motion_profile(const Point& from, const std::vector<LineMove>& lines, const MotionSettings& m) {
    std::vector<MoveRun> runs;
    run_blocks(from, lines, m, [&](const Block& b, double entry_sqr, double exit_sqr) {
        runs.push_back({b.length, b.accel, b.nominal, std::sqrt(entry_sqr), std::sqrt(exit_sqr),
                        block_seconds(b, entry_sqr, exit_sqr), b.line});
    });
    return runs;
}

std::vector<MoveRun> motion_profile(const CutPath& segs, double feed, const MotionSettings& m) {
    const Point* first = first_point(segs);
    return first ? motion_profile(*first, path_lines(segs, feed), m) : std::vector<MoveRun>{};
}

double motion_seconds(const CutPath& segs, double feed, const MotionSettings& m) {
    double total = 0.0;
    for (const MoveRun& run : motion_profile(segs, feed, m)) total += run.seconds;
    return total;
}

// The time from the run's start to `done` mm along it, over its trapezoid (or triangle).
double seconds_to(const MoveRun& r, double done) {
    const double peak = std::max(
        {std::min(r.nominal, std::sqrt((2.0 * r.accel * r.length + r.entry * r.entry + r.exit * r.exit) / 2.0)),
         r.entry, r.exit});
    const double speed_up = (peak * peak - r.entry * r.entry) / (2.0 * r.accel);
    const double slow_down = (peak * peak - r.exit * r.exit) / (2.0 * r.accel);
    if (done <= speed_up) return (std::sqrt(r.entry * r.entry + 2.0 * r.accel * done) - r.entry) / r.accel;
    if (done <= r.length - slow_down) return (peak - r.entry) / r.accel + (done - speed_up) / peak;
    const double to_go = r.length - done;
    return r.seconds - (std::sqrt(r.exit * r.exit + 2.0 * r.accel * to_go) - r.exit) / r.accel;
}

double seconds_left(const MoveRun& run, double done) {
    if (run.length <= 0.0) return 0.0;
    return std::clamp(run.seconds - seconds_to(run, std::clamp(done, 0.0, run.length)), 0.0, run.seconds);
}

double motion_minutes(const CutPath& segs, double feed, double dwell, const MotionSettings& m) {
    return (motion_seconds(segs, feed, m) + dwell) / 60.0;
}

// ---- The controller's reply lines ----

namespace {

struct SettingKey {
    int number;
    double MotionSettings::*member;
    bool zero_allowed;
};

constexpr SettingKey SETTING_KEYS[] = {
    {11, &MotionSettings::junction_deviation, true}, {100, &MotionSettings::steps_per_mm_x, false},
    {101, &MotionSettings::steps_per_mm_y, false},   {110, &MotionSettings::max_rate_x, false},
    {111, &MotionSettings::max_rate_y, false},       {120, &MotionSettings::accel_x, false},
    {121, &MotionSettings::accel_y, false},
};

std::string_view trimmed(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// A number filling `text`; std::from_chars ignores the C locale.
template <class T>
bool parse_whole(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

// "$N=value", where older firmware may follow the value with a space and a description.
void read_setting(std::string_view line, MotionSettings& m) {
    const auto eq = line.find('=');
    int number = 0;
    if (eq == std::string_view::npos || !parse_whole(line.substr(1, eq - 1), number)) return;
    std::string_view value = line.substr(eq + 1);
    value = value.substr(0, value.find_first_of(" \t"));
    double v = 0.0;
    if (!parse_whole(value, v) || !std::isfinite(v)) return;
    for (const SettingKey& key : SETTING_KEYS) {
        if (key.number == number && (v > 0.0 || (key.zero_allowed && v == 0.0))) m.*key.member = v;
    }
}

// "[OPT:flags,blocks,rx]": the second field is the number of planner blocks.
void read_build_options(std::string_view line, MotionSettings& m) {
    if (!line.ends_with(']')) return;
    std::string_view fields = line.substr(5, line.size() - 6);
    const auto first = fields.find(',');
    if (first == std::string_view::npos) return;
    fields = fields.substr(first + 1);
    int blocks = 0;
    if (parse_whole(fields.substr(0, fields.find(',')), blocks) && blocks > 0) m.lookahead = blocks;
}

}  // namespace

MotionSettings motion_settings_from_lines(const std::vector<std::string>& lines, const MotionSettings& base) {
    MotionSettings m = base;
    for (const std::string& raw : lines) {
        const std::string_view line = trimmed(raw);
        if (line.starts_with('$')) read_setting(line, m);
        if (line.starts_with("[OPT:")) read_build_options(line, m);
    }
    return m;
}

}  // namespace geometry
