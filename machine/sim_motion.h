// How the simulated controller drives its axes: each line a straight move with its own
// acceleration and speed limits, corners taken at the speed the junction deviation allows,
// and braking planned over the moves waiting in its queue to a stop after the last.
#pragma once

namespace machine {

// The simulated machine's motion settings, as its "$$" reply states them.
struct SimMotion {
    double junction_deviation = 0.010;  // $11, mm
    double steps_per_mm = 80.0;         // $100 and $101: moves end on whole steps
    double max_rate_x = 3000.0;         // $110, mm/min
    double max_rate_y = 3000.0;         // $111, mm/min
    double accel_x = 10.0;              // $120, mm/s²
    double accel_y = 10.0;              // $121, mm/s²
};

// A move's direction, a unit vector.
struct Heading {
    double x = 1.0;
    double y = 0.0;
};

// The largest value along `u` that keeps each axis within its own limit.
double along_axes(const Heading& u, double limit_x, double limit_y);

// Acceleration (mm/s²) and top speed (mm/s) along a heading.
double accel_along(const Heading& u, const SimMotion& m);
double max_speed_along(const Heading& u, const SimMotion& m);

// The highest speed² (mm/s)² at which the machine may turn from `in` to `out` without leaving
// the path by more than the junction deviation: a straight run is not limited, a turn back
// stops.
double corner_speed_sqr(const Heading& in, const Heading& out, const SimMotion& m);

// A move in progress: where it stands and how fast it goes.
struct Drive {
    double speed = 0.0;  // mm/s
    double done = 0.0;   // mm of the move behind
};

// The limits of the move in progress, as the planner sees them now.
struct DriveLimits {
    double length = 0.0;    // mm
    double accel = 0.0;     // mm/s²
    double nominal = 0.0;   // mm/s
    double exit_sqr = 0.0;  // highest speed² at the move's end
};

// Spends up to `dt` seconds on the move: speeding up towards its nominal speed, cruising, and
// braking in time to leave it at no more than its exit speed. Returns whether the move ended;
// `dt` keeps the time left over.
bool drive_for(Drive& d, const DriveLimits& lim, double& dt);

}  // namespace machine
