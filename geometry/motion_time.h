// How long a GRBL 1.1 controller takes to run a cut path's G-code, by the firmware's own motion
// rules: every line a planner block with its own acceleration and speed limits, corners taken
// at the speed the junction deviation allows, and a look-ahead no longer than the blocks its
// planner holds. No Qt: the window and the command-line program share it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "planner.h"

namespace geometry {

// The controller's motion settings. The defaults are GRBL 1.1's own (generic defaults, planner
// of the ATmega328p build).
struct MotionSettings {
    double steps_per_mm_x = 250.0;      // $100
    double steps_per_mm_y = 250.0;      // $101
    double max_rate_x = 500.0;          // $110, mm/min
    double max_rate_y = 500.0;          // $111, mm/min
    double accel_x = 10.0;              // $120, mm/s²
    double accel_y = 10.0;              // $121, mm/s²
    double junction_deviation = 0.010;  // $11, mm
    // Blocks the planner holds, the running one included: its buffer of 16 always keeps one
    // slot empty. The controller states it in the "[OPT:...]" line of its "$I" reply.
    int lookahead = 15;
};

// `base` with what the controller's reply lines say: "$N=value" lines of "$$" for the numbers
// above and the "[OPT:flags,blocks,rx]" line of "$I" for the look-ahead. Other lines, unknown
// setting numbers, values that do not parse, and values not above zero (below zero for $11)
// keep base's value.
MotionSettings motion_settings_from_lines(const std::vector<std::string>& lines, const MotionSettings& base = {});

// One line move as the machine runs it.
struct MoveRun {
    double length = 0.0;   // mm
    double accel = 0.0;    // mm/s² along the move
    double nominal = 0.0;  // mm/s, the cruise speed it may reach
    double entry = 0.0;    // mm/s
    double exit = 0.0;     // mm/s
    double seconds = 0.0;
    std::size_t line = 0;  // the index, among the moves given, of the one this run ends
};

// One G1 line as the controller receives it: where it moves the wire and at what feed (mm/min).
struct LineMove {
    Point to;
    double feed = 0.0;
};

// The runs of `lines` as the controller plans them with the wire standing at `from` when the
// first starts. A line that moves no step makes no run, nor does one without a feed: the
// controller refuses it and the wire stays where it was.
std::vector<MoveRun> motion_profile(const Point& from, const std::vector<LineMove>& lines,
                                    const MotionSettings& m = {});

// The moves of the path's G-code (written by make_gcode at `feed` mm/min) in order, with the
// speeds the controller plans for them. The wire is taken to stand at the path's first point
// when the job starts.
std::vector<MoveRun> motion_profile(const CutPath& segs, double feed, const MotionSettings& m = {});

// Seconds the run still takes when the wire has come `done` mm along it.
double seconds_left(const MoveRun& run, double done);

// Seconds of motion, without the dwell.
double motion_seconds(const CutPath& segs, double feed, const MotionSettings& m = {});

// Minutes, as estimate_minutes gives them: the motion plus the dwell (s) at the start.
double motion_minutes(const CutPath& segs, double feed, double dwell, const MotionSettings& m = {});

}  // namespace geometry
