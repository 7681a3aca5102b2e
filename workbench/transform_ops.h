// The placement arithmetic of the selection frame: the selection's box, scaling a group about a
// fixed point, turning it about a common centre, and the shift that keeps it inside the work area.
#pragma once

#include <optional>
#include <vector>

#include "cut_object.h"
#include "polyline.h"

namespace frame_ops {

inline constexpr double MIN_EXTENT = 0.000001;  // mm; a box edge shorter than this does not scale

// The smallest box holding every point of the objects' world contours; none without a point.
std::optional<geometry::Box> objects_box(const std::vector<const geometry::CutObject*>& objects);

// Whether the object's own axes lie across the work area's (turned near 90° or 270°).
bool axes_swapped(double rot_deg);

// Position and scale of an object when a resize began.
struct Placement {
    double x = 0.0;
    double y = 0.0;
    double sx = 1.0;
    double sy = 1.0;
};

Placement placement_of(const geometry::CutObject& o);

// Sets o to `start` scaled by (fx, fy) on the work area about the fixed point (ax, ay): the
// factors go to the object's own axes that show along X and Y.
void scale_about(geometry::CutObject& o, const Placement& start, geometry::Point fixed, double fx, double fy);

// A handle drag of a resize handle at `spot` (u, v) of `box`, the pointer at `pos`.
struct Resize {
    geometry::Point fixed;  // the point that stays where it is
    double fx = 1.0;
    double fy = 1.0;
};

Resize resize_for(const geometry::Box& box, geometry::Point spot, geometry::Point pos, bool keep_ratio);

// An angle in degrees brought into [-180, 180).
double wrap_degrees(double deg);

// The raw turn of a rotation drag rounded as it is applied: to 15° steps when snapping, else
// to whole degrees.
double rounded_turn(double raw_deg, bool snap);

// Sets o to `start` turned by angle degrees (counter-clockwise) about (cx, cy); o's own
// rotation grows by the same angle and its scale factors stay.
void _rotate_obj(geometry::CutObject& o, const geometry::CutObject& start, double angle, double cx, double cy);

// How far a group whose box has this lower-left corner must move to leave nothing left of
// x = 0 or below y = 0.
geometry::Point inside_shift(const geometry::Box& box);

}  // namespace frame_ops
