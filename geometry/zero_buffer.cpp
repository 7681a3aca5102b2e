#include "zero_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "crossing.h"

namespace geometry {

namespace {

// A ring as a zero-width buffer sees it: closed exactly, of finite points, no point repeated
// next to itself, with room for one edge that is not a neighbour of another.
bool plain_ring(const Polyline& r) {
    if (r.size() < 4 || !(r.front() == r.back())) return false;
    for (size_t i = 0; i < r.size(); ++i) {
        if (!std::isfinite(r[i].x) || !std::isfinite(r[i].y)) return false;
        if (i > 0 && r[i] == r[i - 1]) return false;
    }
    return true;
}

// 1 counter-clockwise, -1 clockwise, 0 when the turn at the lowest vertex does not tell or the
// shoelace area disagrees with it.
int ring_turn(const Polyline& r) {
    const size_t n = r.size() - 1;  // distinct points
    size_t low = 0;
    for (size_t i = 1; i < n; ++i) {
        if (r[i].y < r[low].y || (r[i].y == r[low].y && r[i].x < r[low].x)) low = i;
    }
    const int turn = orientation(r[low == 0 ? n - 1 : low - 1], r[low], r[low + 1]);
    const double area = ring_area(r);
    return (turn > 0 && area > 0.0) || (turn < 0 && area < 0.0) ? turn : 0;
}

// The square of the distance from p to the segment a-b.
double segment_gap2(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

struct Edge {
    Point p, q;
    uint32_t ring;
    uint32_t index;  // edge index runs from point index to point index + 1
    uint32_t count;  // edges of its ring
    Box box;
};

bool neighbours(const Edge& e, const Edge& f) {
    if (e.ring != f.ring) return false;
    const uint32_t lo = std::min(e.index, f.index), hi = std::max(e.index, f.index);
    return hi - lo == 1 || (lo == 0 && hi + 1 == e.count);
}

// Neighbours share one end; neither may come back near the other, as a spike does.
bool clear_neighbours(const Edge& e, const Edge& f, double tol2) {
    const Edge& first = e.q == f.p ? e : f;
    const Edge& second = e.q == f.p ? f : e;
    return segment_gap2(second.q, first.p, first.q) > tol2 && segment_gap2(first.p, second.p, second.q) > tol2;
}

bool clear_apart(const Edge& e, const Edge& f, double tol2) {
    const int a = orientation(e.p, e.q, f.p), b = orientation(e.p, e.q, f.q);
    const int c = orientation(f.p, f.q, e.p), d = orientation(f.p, f.q, e.q);
    if (a * b < 0 && c * d < 0) return false;
    return std::min({segment_gap2(f.p, e.p, e.q), segment_gap2(f.q, e.p, e.q), segment_gap2(e.p, f.p, f.q),
                     segment_gap2(e.q, f.p, f.q)}) > tol2;
}

std::vector<Edge> edges_of(const std::vector<const Polyline*>& rings) {
    std::vector<Edge> out;
    size_t count = 0;
    for (const Polyline* r : rings) count += r->size() - 1;
    out.reserve(count);
    for (uint32_t r = 0; r < rings.size(); ++r) {
        const Polyline& pts = *rings[r];
        const auto count = static_cast<uint32_t>(pts.size() - 1);
        for (uint32_t i = 0; i < count; ++i) {
            const Point& p = pts[i];
            const Point& q = pts[i + 1];
            out.push_back(
                {p, q, r, i, count, {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)}});
        }
    }
    return out;
}

// A sweep across x over the edges' boxes grown by tol; gives up, as unknown, once the pairs to
// look at outgrow a few per edge (shapes with many long edges side by side).
bool rings_clear(const std::vector<const Polyline*>& rings, double tol) {
    const std::vector<Edge> edges = edges_of(rings);
    std::vector<std::pair<double, uint32_t>> by_x;
    by_x.reserve(edges.size());
    for (uint32_t k = 0; k < edges.size(); ++k) by_x.emplace_back(edges[k].box.min_x, k);
    std::sort(by_x.begin(), by_x.end());
    size_t budget = 16 * edges.size() + 4096;
    std::vector<uint32_t> active;
    for (const auto& [min_x, k] : by_x) {
        const Edge& e = edges[k];
        // Edges left behind by the sweep drop out of the active list as it is walked.
        size_t kept = 0;
        for (const uint32_t j : active) {
            const Edge& f = edges[j];
            if (f.box.max_x + tol < min_x) continue;
            active[kept++] = j;
            if (f.box.min_y > e.box.max_y + tol || e.box.min_y > f.box.max_y + tol) continue;
            if (budget-- == 0) return false;
            if (!(neighbours(e, f) ? clear_neighbours(e, f, tol * tol) : clear_apart(e, f, tol * tol))) return false;
        }
        active.resize(kept);
        active.push_back(k);
    }
    return true;
}

double largest_coordinate(const std::vector<const Polyline*>& rings) {
    double m = 0.0;
    for (const Polyline* r : rings) {
        for (const Point& p : *r) m = std::max({m, std::abs(p.x), std::abs(p.y)});
    }
    return m;
}

double greatest_x(const Polyline& r) {
    return std::max_element(r.begin(), r.end(), [](const Point& a, const Point& b) { return a.x < b.x; })->x;
}

// The holes by decreasing greatest x, the order in which the buffer meets them; empty when two
// share it or one reaches the shell's.
std::optional<std::vector<size_t>> hole_order(const Polyline& shell, const Polys& holes) {
    std::vector<double> xs;
    for (const Polyline& h : holes) xs.push_back(greatest_x(h));
    std::vector<size_t> order(holes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return xs[a] > xs[b]; });
    for (size_t k = 0; k < order.size(); ++k) {
        const double above = k == 0 ? greatest_x(shell) : xs[order[k - 1]];
        if (!(xs[order[k]] < above)) return std::nullopt;
    }
    return order;
}

Polyline turned(const Polyline& r, int turn, int wanted) { return turn == wanted ? r : Polyline(r.rbegin(), r.rend()); }

}  // namespace

std::optional<Polys> clean_buffer_rings(const Polyline& shell, const Polys& holes) {
    std::vector<const Polyline*> rings{&shell};
    for (const Polyline& h : holes) rings.push_back(&h);
    std::vector<int> turns;
    for (const Polyline* r : rings) {
        if (!plain_ring(*r)) return std::nullopt;
        turns.push_back(ring_turn(*r));
        if (turns.back() == 0) return std::nullopt;
    }
    const auto order = hole_order(shell, holes);
    if (!order) return std::nullopt;
    if (!rings_clear(rings, 1e-9 * (1.0 + largest_coordinate(rings)))) return std::nullopt;
    Polys out{turned(shell, turns[0], -1)};
    for (const size_t k : *order) out.push_back(turned(holes[k], turns[k + 1], 1));
    return out;
}

}  // namespace geometry
