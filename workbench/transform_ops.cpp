/*
 * Works out new positions, scales and turns for selected objects. For a resize, resize_for turns
 * the pointer position into a fixed point and two factors, which scale_about applies to an object.
 * Both scale_about and _rotate_obj compute from the placement at the start of the gesture, so
 * repeated calls during one drag do not add up.
 */
#include "transform_ops.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace frame_ops {

namespace {

constexpr double SNAP_STEP = 15.0;
constexpr double MIN_DRAG_SIZE = 1.0;  // mm; a dragged size never drops below this

double radians(double deg) { return deg * std::numbers::pi / 180.0; }

// Where a point of the object's own frame lies on the work area.
geometry::Point to_world(const geometry::CutObject& o, geometry::Point p) {
    return o.base_to_world({{p}}).front().front();
}

}  // namespace

std::optional<geometry::Box> objects_box(const std::vector<const geometry::CutObject*>& objects) {
    std::optional<geometry::Box> out;
    for (const geometry::CutObject* o : objects) {
        const geometry::Polys w = o->world();
        const bool has_point = std::any_of(w.begin(), w.end(), [](const auto& p) { return !p.empty(); });
        if (!has_point) continue;
        const geometry::Box b = geometry::bbox(w);
        if (!out) {
            out = b;
            continue;
        }
        out = geometry::Box{std::min(out->min_x, b.min_x), std::min(out->min_y, b.min_y), std::max(out->max_x, b.max_x),
                            std::max(out->max_y, b.max_y)};
    }
    return out;
}

// True from about 44.4° to 135.6° and on the opposite side, so 45° (sine 0.707) already counts as
// swapped.
bool axes_swapped(double rot_deg) { return std::abs(std::sin(radians(rot_deg))) > 0.7; }

Placement placement_of(const geometry::CutObject& o) { return {o.x, o.y, o.sx, o.sy}; }

void scale_about(geometry::CutObject& o, const Placement& start, geometry::Point fixed, double fx, double fy) {
    // The turn is read from o, not from start, so o.rot must not change during the resize. At 90°
    // with fx = 2 and fy = 1, sy doubles and sx stays.
    const bool swapped = axes_swapped(o.rot);
    o.sx = start.sx * (swapped ? fy : fx);
    o.sy = start.sy * (swapped ? fx : fy);
    o.x = fixed.x + (start.x - fixed.x) * fx;
    o.y = fixed.y + (start.y - fixed.y) * fy;
}

Resize resize_for(const geometry::Box& box, geometry::Point spot, geometry::Point pos, bool keep_ratio) {
    const double w = box.max_x - box.min_x;
    const double h = box.max_y - box.min_y;
    const bool moves_x = spot.x != 0.5;
    const bool moves_y = spot.y != 0.5;
    // The opposite edge stays; a side handle keeps the low edge of the axis it does not move.
    Resize r;
    r.fixed.x = (moves_x && spot.x == 0.0) ? box.max_x : box.min_x;
    r.fixed.y = (moves_y && spot.y == 0.0) ? box.max_y : box.min_y;
    // The distance has no sign, so a pointer dragged past the fixed edge enlarges the box again
    // instead of giving a negative factor. With x from 0 to 40, the right handle at 60 gives 1.5.
    if (moves_x && w > MIN_EXTENT) r.fx = std::max(std::abs(pos.x - r.fixed.x), MIN_DRAG_SIZE) / w;
    if (moves_y && h > MIN_EXTENT) r.fy = std::max(std::abs(pos.y - r.fixed.y), MIN_DRAG_SIZE) / h;
    if (moves_x && moves_y && keep_ratio) r.fx = r.fy = std::max(r.fx, r.fy);
    return r;
}

double wrap_degrees(double deg) {
    double m = std::fmod(deg + 180.0, 360.0);
    // fmod keeps the sign of its input: for -190 it gives -10, which becomes 350 here and returns
    // as 170.
    if (m < 0) m += 360.0;
    return m - 180.0;
}

double rounded_turn(double raw_deg, bool snap) {
    return snap ? std::round(raw_deg / SNAP_STEP) * SNAP_STEP : std::round(raw_deg);
}

void _rotate_obj(geometry::CutObject& o, const geometry::CutObject& start, double angle, double cx, double cy) {
    const geometry::Box b = geometry::bbox(start.base);
    const geometry::Point c{(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2};
    const geometry::Point p = to_world(start, c);
    const double a = radians(angle);
    const geometry::Point n{cx + (p.x - cx) * std::cos(a) - (p.y - cy) * std::sin(a),
                            cy + (p.x - cx) * std::sin(a) + (p.y - cy) * std::cos(a)};
    o = start;
    o.rot = wrap_degrees(start.rot + angle);
    // The new turn can move the centre c too, so the object is shifted by the gap between where c
    // must land (n) and where it now lies (q).
    const geometry::Point q = to_world(o, c);
    o.x += n.x - q.x;
    o.y += n.y - q.y;
}

geometry::Point inside_shift(const geometry::Box& box) {
    return {std::max(0.0, -box.min_x), std::max(0.0, -box.min_y)};
}

}  // namespace frame_ops
