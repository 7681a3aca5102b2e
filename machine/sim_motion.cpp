#include "sim_motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace machine {

namespace {

// |cos| of the turn beyond which a corner counts as a straight run or a turn back.
constexpr double NEARLY_STRAIGHT = 0.999999;
// Relative slack in comparing speeds.
constexpr double SLACK = 1e-9;
// Cruise shorter than this before braking is none: rounding must never leave a phase that
// moves the machine by less than the position can tell.
constexpr double TINY = 1e-9;  // mm

// A phase at constant acceleration `a` (negative when braking) from `v` for `t` seconds.
void ramp(Drive& d, double a, double t) {
    const double end = d.speed + a * t;
    d.done += (d.speed + end) / 2.0 * t;
    d.speed = std::max(end, 0.0);
}

// Brakes to the end of the move, which the exit limit asks for from here on.
bool brake_to_end(Drive& d, const DriveLimits& lim, double& dt) {
    const double rest = lim.length - d.done;
    const double v_sqr = d.speed * d.speed;
    // Up to TINY short of the braking curve, the machine leaves at the exit speed all the same.
    const double end = std::sqrt(std::max(v_sqr - 2.0 * lim.accel * rest, std::min(lim.exit_sqr, v_sqr)));
    const double t = (d.speed - end) / lim.accel;
    if (t > dt) {
        ramp(d, -lim.accel, dt);
        dt = 0.0;
        // What is left is too short to tell: the move has ended.
        if (lim.length - d.done > TINY) return false;
    }
    d.speed = end;
    d.done = lim.length;
    dt = std::max(dt - t, 0.0);
    return true;
}

// Runs `length` mm at the current speed, or as far as `dt` goes; whether it got there.
bool cruise(Drive& d, double length, double& dt) {
    const double t = length / d.speed;
    if (t > dt) {
        d.done += d.speed * dt;
        dt = 0.0;
        return false;
    }
    d.done += length;
    dt -= t;
    return true;
}

// Changes the speed to `target` at the move's acceleration, or as far as `dt` goes.
bool reach(Drive& d, double target, double accel, double& dt) {
    const double a = target > d.speed ? accel : -accel;
    const double t = (target - d.speed) / a;
    if (t > dt) {
        ramp(d, a, dt);
        dt = 0.0;
        return false;
    }
    d.done += (d.speed + target) / 2.0 * t;
    d.speed = target;
    dt -= t;
    return true;
}

}  // namespace

double along_axes(const Heading& u, double limit_x, double limit_y) {
    const double x = u.x == 0.0 ? std::numeric_limits<double>::infinity() : limit_x / std::abs(u.x);
    const double y = u.y == 0.0 ? std::numeric_limits<double>::infinity() : limit_y / std::abs(u.y);
    return std::min(x, y);
}

double accel_along(const Heading& u, const SimMotion& m) { return along_axes(u, m.accel_x, m.accel_y); }

double max_speed_along(const Heading& u, const SimMotion& m) {
    return along_axes(u, m.max_rate_x / 60.0, m.max_rate_y / 60.0);
}

double corner_speed_sqr(const Heading& in, const Heading& out, const SimMotion& m) {
    // cos of the angle between the way back along `in` and the way on along `out`.
    const double cos_theta = -(in.x * out.x + in.y * out.y);
    if (cos_theta > NEARLY_STRAIGHT) return 0.0;
    if (cos_theta < -NEARLY_STRAIGHT) return std::numeric_limits<double>::infinity();
    const double bx = out.x - in.x, by = out.y - in.y;
    const double norm = std::hypot(bx, by);
    const double accel = accel_along({bx / norm, by / norm}, m);
    const double sin_half = std::sqrt((1.0 - cos_theta) / 2.0);
    return accel * m.junction_deviation * sin_half / (1.0 - sin_half);
}

bool drive_for(Drive& d, const DriveLimits& lim, double& dt) {
    const double a = lim.accel;
    // Each pass ends a phase or spends all of dt; a move has at most four phases.
    for (int phase = 0; phase < 6 && dt > 0.0; ++phase) {
        const double rest = lim.length - d.done;
        if (rest <= TINY) break;
        const double v_sqr = d.speed * d.speed;
        const double brake_sqr = lim.exit_sqr + 2.0 * a * rest;   // most speed² that still meets the exit
        const double to_brake = (brake_sqr - v_sqr) / (2.0 * a);  // mm of cruise left at this speed
        if (to_brake <= TINY) return brake_to_end(d, lim, dt);
        if (d.speed > lim.nominal * (1.0 + SLACK)) {
            if (!reach(d, lim.nominal, a, dt)) break;
        } else if (d.speed < lim.nominal * (1.0 - SLACK)) {
            // Speed up until the nominal speed, or until the braking curve if that comes first.
            const double top_sqr = std::min(lim.nominal * lim.nominal, (v_sqr + brake_sqr) / 2.0);
            if (!reach(d, std::sqrt(top_sqr), a, dt)) break;
        } else if (!cruise(d, rest - to_brake <= TINY ? rest : to_brake, dt)) {
            break;  // braking too short to tell counts as cruise to the end
        }
    }
    if (lim.length - d.done > TINY) return false;
    d.speed = std::min(d.speed, std::sqrt(lim.exit_sqr));
    d.done = lim.length;
    return true;
}

}  // namespace machine
