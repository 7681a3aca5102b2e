#include "trace_smooth.h"

#include <cmath>
#include <utility>

#include "image_trace.h"

namespace sources {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

Polyline _chaikin(const Polyline& pts, int n) {
    Polyline cur = pts;
    for (int pass = 0; pass < n && !cur.empty(); ++pass) {
        Polyline next;
        next.reserve(cur.size() * 2);
        for (std::size_t i = 0; i < cur.size(); ++i) {
            const Point& p = cur[i];
            const Point& q = cur[(i + 1) % cur.size()];
            next.push_back({0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y});
            next.push_back({0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y});
        }
        cur = std::move(next);
    }
    return cur;
}

namespace tracing {

namespace {

Polyline open_ring(const Polyline& ring) { return Polyline(ring.begin(), ring.end() - 1); }

Polyline closed(Polyline ring) {
    if (!ring.empty()) ring.push_back(ring.front());
    return ring;
}

// The union of one rectangle per run keeps a vertex on every upright side at every row,
// where the outlines hold only corners. The row vertices go back so that smoothing cuts the
// same small corners.
Polyline with_row_corners(const Polyline& ring) {
    Polyline out;
    out.reserve(ring.size() * 2);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& p = ring[i];
        const Point& q = ring[(i + 1) % ring.size()];
        out.push_back(p);
        if (p.x != q.x) continue;
        const double step = q.y > p.y ? 1.0 : -1.0;
        for (double y = p.y + step; (q.y - y) * step > 0; y += step) out.push_back({p.x, y});
    }
    return out;
}

// Drops points in the middle of a straight stretch: they change no shape but slow down the
// repair and the simplifier. Pixel and corner-cut coordinates are exact in doubles.
Polyline without_straight_points(const Polyline& ring) {
    if (ring.size() < 4) return ring;
    Polyline out;
    out.reserve(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = out.empty() ? ring.back() : out.back();
        const Point& b = ring[i];
        const Point& c = ring[(i + 1) % ring.size()];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        if (cross != 0.0 || dot <= 0.0) out.push_back(b);
    }
    return out.size() >= 3 ? out : ring;
}

// A ring of the union (closed) smoothed with `smooth` passes, returned without its closing point.
Polyline smoothed_ring(const Polyline& ring, int smooth) {
    const Polyline open = open_ring(ring);
    if (smooth <= 0) return without_straight_points(open);
    return without_straight_points(_chaikin(with_row_corners(open), smooth));
}

}  // namespace

Polys smoothed_polygon(const Polys& rings, int smooth, double min_area) {
    Polys out{closed(smoothed_ring(rings.front(), smooth))};
    for (std::size_t i = 1; i < rings.size(); ++i) {
        if (std::abs(geometry::ring_area(rings[i])) < min_area) continue;
        Polyline hole = smoothed_ring(rings[i], smooth);
        if (hole.size() >= 3) out.push_back(closed(std::move(hole)));
    }
    return out;
}

}  // namespace tracing

}  // namespace sources
