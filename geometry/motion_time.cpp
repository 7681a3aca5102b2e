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

// Speeds squared are in (mm/s)², as the planner keeps them.
struct Block {
    double length = 0.0;
    Vec unit;
    double accel = 0.0;
    double nominal = 0.0;
    double max_entry_sqr = 0.0;
};

// The G-code writes three decimals; the firmware rounds the target to the nearest step.
long long to_steps(double mm, double steps_per_mm) {
    const double written = std::nearbyint(mm * 1000.0) / 1000.0;
    return std::llround(written * steps_per_mm);
}

StepPos step_pos(const Point& p, const MotionSettings& m) {
    return {to_steps(p.x, m.steps_per_mm_x), to_steps(p.y, m.steps_per_mm_y)};
}

// The largest value along `unit` that keeps each axis within its own maximum.
double axis_limit(const Vec& max, const Vec& unit) {
    double limit = UNLIMITED;
    if (unit.x != 0.0) limit = std::min(limit, std::abs(max.x / unit.x));
    if (unit.y != 0.0) limit = std::min(limit, std::abs(max.y / unit.y));
    return limit;
}

Block make_block(const StepPos& from, const StepPos& to, double feed, const MotionSettings& m) {
    const Vec d{static_cast<double>(to.x - from.x) / m.steps_per_mm_x,
                static_cast<double>(to.y - from.y) / m.steps_per_mm_y};
    Block b;
    b.length = std::hypot(d.x, d.y);
    b.unit = {d.x / b.length, d.y / b.length};
    b.accel = axis_limit({m.accel_x, m.accel_y}, b.unit);
    const double rapid = axis_limit({m.max_rate_x / 60.0, m.max_rate_y / 60.0}, b.unit);
    b.nominal = std::max(std::min(feed, rapid), MINIMUM_FEED_RATE);
    return b;
}

double junction_speed_sqr(const Block& in, const Block& out, const MotionSettings& m) {
    const double cos_theta = -(in.unit.x * out.unit.x + in.unit.y * out.unit.y);
    if (cos_theta > COS_STRAIGHT) return MINIMUM_JUNCTION_SPEED * MINIMUM_JUNCTION_SPEED;
    if (cos_theta < -COS_STRAIGHT) return UNLIMITED;
    const Vec bend{out.unit.x - in.unit.x, out.unit.y - in.unit.y};
    const double bend_len = std::hypot(bend.x, bend.y);
    const double accel = axis_limit({m.accel_x, m.accel_y}, {bend.x / bend_len, bend.y / bend_len});
    const double sin_half = std::sqrt(0.5 * (1.0 - cos_theta));
    return std::max(MINIMUM_JUNCTION_SPEED * MINIMUM_JUNCTION_SPEED,
                    accel * m.junction_deviation * sin_half / (1.0 - sin_half));
}

// The blocks of the path's G-code with their entry limits; the first starts from rest.
std::vector<Block> plan_blocks(const CutPath& segs, double feed, const MotionSettings& m) {
    const Polyline pts = path_points(segs);
    std::vector<Block> blocks;
    if (pts.empty()) return blocks;
    blocks.reserve(pts.size() - 1);
    StepPos at = step_pos(pts.front(), m);
    for (size_t i = 1; i < pts.size(); ++i) {
        const StepPos to = step_pos(pts[i], m);
        if (to == at) continue;
        blocks.push_back(make_block(at, to, feed, m));
        at = to;
    }
    for (size_t i = 1; i < blocks.size(); ++i) {
        const double nominal = std::min(blocks[i - 1].nominal, blocks[i].nominal);
        blocks[i].max_entry_sqr = std::min(junction_speed_sqr(blocks[i - 1], blocks[i], m), nominal * nominal);
    }
    return blocks;
}

// The highest entry speed² from which the block can still slow down to `exit_sqr` by its end,
// within its entry limit.
double entry_before(const Block& b, double exit_sqr) {
    return std::min(b.max_entry_sqr, exit_sqr + 2.0 * b.accel * b.length);
}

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

}  // namespace

std::vector<MoveRun> motion_profile(const CutPath& segs, double feed, const MotionSettings& m) {
    // The G-code writes the feed in whole mm/min.
    const std::vector<Block> blocks = plan_blocks(segs, std::nearbyint(feed) / 60.0, m);
    const std::vector<double> ceiling = exit_ceilings(blocks, static_cast<size_t>(std::max(m.lookahead, 1)));
    std::vector<MoveRun> runs;
    runs.reserve(blocks.size());
    double entry_sqr = 0.0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        const double exit_sqr = std::min(ceiling[i], entry_sqr + 2.0 * b.accel * b.length);
        MoveRun run{b.length, b.accel, b.nominal, std::sqrt(entry_sqr), std::sqrt(exit_sqr), 0.0};
        run.seconds = move_seconds(run.length, run.accel, run.nominal, run.entry, run.exit);
        runs.push_back(run);
        entry_sqr = exit_sqr;
    }
    return runs;
}

double motion_seconds(const CutPath& segs, double feed, const MotionSettings& m) {
    double total = 0.0;
    for (const MoveRun& run : motion_profile(segs, feed, m)) total += run.seconds;
    return total;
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
