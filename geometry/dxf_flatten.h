// Flattening of DXF curves into points with a bounded deviation from the true curve.
#pragma once

#include <cstddef>

#include "dxf_drawing.h"

namespace geometry::dxf {

inline constexpr double FLATTEN_TOL = 0.02;  // largest deviation, in drawing units
// A single curve that would need more points than this is treated as unsound.
inline constexpr std::size_t MAX_CURVE_POINTS = 100000;
// A spline of a higher degree given by control points is treated as unsound (one given by fit
// points only is interpolated at degree 3 at most).
inline constexpr int MAX_SPLINE_DEGREE = 15;

// How many points one entity may take. `exceeded` tells that flattening stopped because it
// needed more after it had already made about `max` of them.
struct PointLimit {
    std::size_t max = MAX_CURVE_POINTS;
    bool exceeded = false;

    bool allows(double n) {
        if (n > static_cast<double>(max)) exceeded = true;
        return !exceeded;
    }
};

// The points of one entity (not an INSERT) in its own coordinates, at most `tol` away from
// the true curve. Empty when the entity is unsound: non-finite numbers, a negative radius,
// an inconsistent spline, or a curve that would need more points than the limit.
Polyline flatten(const Shape& shape, double tol, PointLimit& limit);
Polyline flatten(const Shape& shape, double tol);  // within MAX_CURVE_POINTS

// Pieces exposed for tests.
Polyline flatten_spline(const Spline& s, double tol, PointLimit& limit);
Polyline flatten_spline(const Spline& s, double tol);
// Control points of the cubic (or lower) spline through `fit`, with its knots.
Spline interpolate_fit_points(const std::vector<Point>& fit, int degree);

}  // namespace geometry::dxf
