// Points, polylines and the tolerances of the import pipeline.
#pragma once

#include <vector>

namespace geometry {

struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

using Polyline = std::vector<Point>;
using Polys = std::vector<Polyline>;

// (min x, min y, max x, max y)
struct Box {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    friend bool operator==(const Box&, const Box&) = default;
};

inline constexpr double SEG_LEN = 0.5;        // chord length of flattened SVG curves
inline constexpr double JOIN_TOL = 0.05;      // largest end gap that joining closes
inline constexpr double SIMPLIFY_TOL = 0.01;  // Douglas-Peucker tolerance of import
inline constexpr double SAME_POINT = 1e-6;    // closer than this is the same point
inline constexpr double MAX_COORD = 1e6;      // mm (and scale factor); beyond this an input is refused

double dist(const Point& a, const Point& b);

// At least 4 points and the last less than SAME_POINT from the first.
bool is_closed(const Polyline& p);

// Keeps the first point and each next one farther than eps from the last kept.
Polyline dedupe(const Polyline& p, double eps = SAME_POINT);

// Box over every point; all zero when there is no point at all.
Box bbox(const Polys& polys);

// Signed area of a ring given with its closing point (shoelace): half the sum of
// x_k * y_(k+1) - x_(k+1) * y_k over consecutive stored points, positive when the ring runs
// counter-clockwise with Y up. No edge from the last point back to the first is added, so a
// ring stored without its closing point misses that edge.
double ring_area(const Polyline& ring);

}  // namespace geometry
