/*
 * Derives an object's outlines from its base contours and placement. Scaling and rotation about
 * the base origin can shift the bounding box, so each view measures the box again and moves it
 * into place; nothing is cached, and a changed field shows in the next call.
 */
#include "cut_object.h"

#include <cmath>
#include <numbers>

namespace geometry {

namespace {

Polys translated(const Polys& polys, double dx, double dy) {
    Polys out = polys;
    for (Polyline& p : out) {
        for (Point& pt : p) {
            pt.x += dx;
            pt.y += dy;
        }
    }
    return out;
}

}  // namespace

CutObject::CutObject(std::string name_, const Polys& polys) : name(std::move(name_)) {
    const Box b = bbox(polys);
    base = translated(polys, -b.min_x, -b.min_y);
}

Polys CutObject::_xf(const Polys& polys) const {
    const double r = rot * std::numbers::pi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    Polys out = polys;
    for (Polyline& p : out) {
        for (Point& pt : p) {
            const double px = pt.x * sx;
            const double py = pt.y * sy;
            // Both products are taken before pt is overwritten, as each new coordinate needs both
            // old ones.
            pt = {px * c - py * s, px * s + py * c};
        }
    }
    return out;
}

Polys CutObject::local() const {
    Polys t = _xf(base);
    const Box b = bbox(t);
    return translated(t, -b.min_x, -b.min_y);
}

Polys CutObject::world() const {
    Polys t = _xf(base);
    const Box b = bbox(t);
    return translated(t, x - b.min_x, y - b.min_y);
}

Polys CutObject::base_to_world(const Polys& polys) const {
    // The offset comes from base's box, not from that of polys, so lines given in the base frame
    // keep their position relative to the outline.
    const Box m = bbox(_xf(base));
    return translated(_xf(polys), x - m.min_x, y - m.min_y);
}

Point CutObject::size() const {
    const Polys l = local();
    const Box b = bbox(l);
    return {b.max_x, b.max_y};
}

}  // namespace geometry
