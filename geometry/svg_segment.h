// Outline segments of SVG shapes, in final pixel coordinates: their ends, points, lengths.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "polyline.h"
#include "svg_transform.h"

namespace geometry::svg {

struct MoveSeg {
    std::optional<Point> start;  // missing on the leading move of a shape
    Point end;
};
struct LineSeg {
    Point start, end;
};
struct CloseSeg {
    Point start, end;  // end is the start of the sub-path
};
struct QuadSeg {
    Point start, c, end;
};
struct CubicSeg {
    Point start, c1, c2, end;
};
// An elliptical arc in centre form (user space), placed by `xf` into pixel space.
struct ArcSeg {
    Point start, end;  // in pixel space, exactly the ends of the arc
    Point centre;
    double rx = 0.0, ry = 0.0, phi = 0.0;  // radii and x-axis rotation (radians)
    double theta = 0.0, dtheta = 0.0;      // start angle and sweep (radians)
    Affine xf;
};

using Segment = std::variant<MoveSeg, LineSeg, CloseSeg, QuadSeg, CubicSeg, ArcSeg>;

std::optional<Point> start_point(const Segment& s);
Point end_point(const Segment& s);
bool is_curve(const Segment& s);

// Arc length in pixels; NaN when it cannot be computed.
double length(const Segment& s);

// The point at parameter t in [0, 1]; t = 0 and t = 1 give the ends exactly.
Point point_at(const Segment& s, double t);

// Appends point_at(s, i / n) for i = 1 ... n, the same points one by one, made faster.
void append_points(const Segment& s, std::size_t n, std::vector<Point>& out);

// An interval in which length(s) lies for certain, rounding included; empty when the
// numbers are out of range for it.
struct LengthRange {
    double lo = 0.0, hi = 0.0;
};
// From the curve's shape alone: for a Bézier, between its chord and its control polygon;
// for an arc, between its sweep times the least and the greatest stretch of its ellipse.
std::optional<LengthRange> length_bounds(const Segment& s);
// The sum of length(s) with the same nodes, in cheaper arithmetic, and its rounding margin.
std::optional<LengthRange> length_estimate(const Segment& s);

}  // namespace geometry::svg
