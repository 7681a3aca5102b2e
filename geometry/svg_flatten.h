// One shape's outline segments as polylines in millimetres, Y up.
#pragma once

#include <cstddef>
#include <vector>

#include "polyline.h"
#include "svg_segment.h"

namespace geometry::svg {

inline constexpr double MM_PER_PX = 25.4 / 96.0;
inline constexpr double UNKNOWN_CURVE_LENGTH = 10.0;  // mm, for a curve whose length is not a number
inline constexpr double CLOSE_TOL = 1e-9;             // mm: a close adds no point this near the start
// Chords of one curve at most: 50 m of curve at SEG_LEN, far beyond any work area, so that a
// curve with absurd coordinates cannot exhaust memory.
inline constexpr std::size_t MAX_CURVE_STEPS = 100000;
// Points of one drawing at most, so that a small hostile file cannot exhaust memory.
inline constexpr std::size_t MAX_POINTS = 20'000'000;

// Pixel point (x, y) -> (x*k, -y*k) mm.
Point to_mm(const Point& px);

// The chord count of a curve, n = max(4, ceil(L / SEG_LEN)) of its length L in mm (at most
// MAX_CURVE_STEPS, UNKNOWN_CURVE_LENGTH when length() is not a number). The length is found
// only as precisely as n needs: cheap bounds first, then a fast sum with its rounding margin,
// and length() itself only when a multiple of SEG_LEN lies within that margin.
std::size_t curve_steps(const Segment& s);

// Polylines of one shape, in segment order: moves start them, closes close them, lines add
// their end, curves add n = max(4, ceil(L / SEG_LEN)) points at equal parameter steps.
// Throws std::runtime_error before the shape would hold more than `max_points` points.
Polys shape_polylines(const std::vector<Segment>& segs, std::size_t max_points = MAX_POINTS);

// Whether every point, in mm, lies within the coordinate limit.
bool within_limit(const Polys& polys);
// Whether every pixel point the segments name (ends and control points; of an arc its ends)
// lies within the coordinate limit once in mm, and every arc parameter is a finite number.
bool within_limit(const std::vector<Segment>& segs);

}  // namespace geometry::svg
