/*
 * Measures, thins and bounds polylines with plain arithmetic on their points, keeping no state
 * between calls.
 */
#include "polyline.h"

#include <algorithm>
#include <cmath>

namespace geometry {

double dist(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool is_closed(const Polyline& p) { return p.size() >= 4 && dist(p.front(), p.back()) < SAME_POINT; }

namespace {

// dist(a, b) > eps, told from the squares where their rounding cannot reach the answer, and
// from dist itself near the edge.
bool farther_than(const Point& a, const Point& b, double eps) {
    // Squaring would lose the sign of a negative eps, so zero, negative and NaN go straight to
    // dist.
    if (!(eps > 0.0)) return dist(a, b) > eps;
    const double dx = a.x - b.x, dy = a.y - b.y;
    const double s = dx * dx + dy * dy, e = eps * eps;
    if (s > e * (1.0 + 1e-6)) return true;
    if (s < e * (1.0 - 1e-6)) return false;
    return dist(a, b) > eps;
}

}  // namespace

Polyline dedupe(const Polyline& p, double eps) {
    Polyline out;
    out.reserve(p.size());
    for (const Point& pt : p) {
        // The comparison is with the last point kept, not the last one seen, so small steps add
        // up: x at 0, 0.6 and 1.2 with eps 1 keeps 0 and 1.2.
        if (out.empty() || farther_than(out.back(), pt, eps)) out.push_back(pt);
    }
    return out;
}

Box bbox(const Polys& polys) {
    bool any = false;
    Box b;
    for (const Polyline& p : polys) {
        for (const Point& pt : p) {
            if (!any) {
                // The first point seeds the box; starting from the zeros of Box would pull the
                // origin into it.
                b = {pt.x, pt.y, pt.x, pt.y};
                any = true;
                continue;
            }
            b.min_x = std::min(b.min_x, pt.x);
            b.min_y = std::min(b.min_y, pt.y);
            b.max_x = std::max(b.max_x, pt.x);
            b.max_y = std::max(b.max_y, pt.y);
        }
    }
    return b;
}

double ring_area(const Polyline& ring) {
    double twice = 0.0;
    // Written as k + 1 < size because size - 1 would wrap round on an empty ring.
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) twice += ring[k].x * ring[k + 1].y - ring[k + 1].x * ring[k].y;
    return twice / 2.0;
}

}  // namespace geometry
