#include "trace_smooth.h"

#include <cmath>
#include <utility>

#include "image_trace.h"

namespace sources {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

namespace {

// n passes of corner cutting on the open ring in `cur`, between it and `next`; the result
// is left in `cur`. Both keep their room from pass to pass.
void cut_corners(Polyline& cur, Polyline& next, int n) {
    for (int pass = 0; pass < n && !cur.empty(); ++pass) {
        const std::size_t m = cur.size();
        next.clear();
        next.reserve(2 * m);
        for (std::size_t i = 0; i < m; ++i) {
            const Point& p = cur[i];
            const Point& q = i + 1 < m ? cur[i + 1] : cur[0];
            next.push_back({0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y});
            next.push_back({0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y});
        }
        cur.swap(next);
    }
}

}  // namespace

Polyline _chaikin(const Polyline& pts, int n) {
    Polyline cur = pts;
    Polyline next;
    cut_corners(cur, next, n);
    return cur;
}

namespace tracing {

namespace {

// The union of one rectangle per run keeps a vertex on every upright side at every row,
// where the outlines hold only corners. The row vertices go back so that smoothing cuts the
// same small corners. Takes the ring closed and gives it open, with room for `room` times
// as many points.
Polyline with_row_corners(const Polyline& closed, std::size_t room) {
    std::size_t rows = 0;
    for (std::size_t i = 0; i + 1 < closed.size(); ++i)
        if (closed[i].x == closed[i + 1].x) rows += static_cast<std::size_t>(std::abs(closed[i + 1].y - closed[i].y));
    Polyline out;
    out.reserve((closed.size() + rows) * room);
    for (std::size_t i = 0; i + 1 < closed.size(); ++i) {
        const Point& p = closed[i];
        const Point& q = closed[i + 1];
        out.push_back(p);
        if (p.x != q.x) continue;
        const double step = q.y > p.y ? 1.0 : -1.0;
        for (double y = p.y + step; (q.y - y) * step > 0; y += step) out.push_back({p.x, y});
    }
    return out;
}

// Drops points in the middle of a straight stretch: they change no shape but slow down the
// repair and the simplifier. Pixel and corner-cut coordinates are exact in doubles. Takes the
// ring open and gives it closed.
Polyline closed_without_straight_points(const Polyline& ring) {
    Polyline out;
    out.reserve(ring.size() + 1);
    if (ring.size() >= 4) {
        for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
            const Point& a = out.empty() ? ring.back() : out.back();
            const Point& b = ring[i];
            const Point& c = i + 1 < n ? ring[i + 1] : ring[0];
            const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
            if (cross != 0.0 || dot <= 0.0) out.push_back(b);
        }
    }
    if (out.size() < 3) out = ring;
    if (!out.empty()) out.push_back(out.front());
    return out;
}

// Point k of a pass of corner cutting on the open ring `cur`, as cut_corners makes it.
Point cut_point(const Polyline& cur, std::size_t k) {
    const std::size_t i = k / 2;
    const Point& p = cur[i];
    const Point& q = i + 1 < cur.size() ? cur[i + 1] : cur[0];
    if (k % 2 == 0) return {0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y};
    return {0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y};
}

// The last pass of corner cutting and closed_without_straight_points in one, each point of the
// pass tested as it comes, so that the pass, the largest ring of all, is never stored whole.
Polyline last_pass_closed_without_straight_points(const Polyline& cur) {
    const std::size_t n = 2 * cur.size();
    if (n < 4) {
        Polyline ring = cur;
        Polyline next;
        cut_corners(ring, next, 1);
        return closed_without_straight_points(ring);
    }
    Polyline out;
    out.reserve(n + 1);
    const Point first = cut_point(cur, 0);
    const Point last = cut_point(cur, n - 1);
    Point b = first;
    for (std::size_t k = 0; k < n; ++k) {
        const Point c = k + 1 < n ? cut_point(cur, k + 1) : first;
        const Point& a = out.empty() ? last : out.back();
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        if (cross != 0.0 || dot <= 0.0) out.push_back(b);
        b = c;
    }
    if (out.size() < 3) {
        out.clear();
        for (std::size_t k = 0; k < n; ++k) out.push_back(cut_point(cur, k));
    }
    out.push_back(out.front());
    return out;
}

// A ring of the union (closed) smoothed with `smooth` passes, closed; empty when it has
// fewer than three points left.
Polyline smoothed_ring(const Polyline& ring, int smooth) {
    if (smooth <= 0) return closed_without_straight_points(Polyline(ring.begin(), ring.end() - 1));
    Polyline cur = with_row_corners(ring, std::size_t{1} << (smooth - 1));
    Polyline next;
    next.reserve(cur.capacity());
    cut_corners(cur, next, smooth - 1);
    if (cur.empty()) return {};
    return last_pass_closed_without_straight_points(cur);
}

}  // namespace

Polys smoothed_polygon(const Polys& rings, int smooth, double min_area) {
    Polys out{smoothed_ring(rings.front(), smooth)};
    for (std::size_t i = 1; i < rings.size(); ++i) {
        if (std::abs(geometry::ring_area(rings[i])) < min_area) continue;
        Polyline hole = smoothed_ring(rings[i], smooth);
        if (hole.size() >= 4) out.push_back(std::move(hole));
    }
    return out;
}

}  // namespace tracing

}  // namespace sources
