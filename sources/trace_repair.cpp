#include "trace_repair.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sources::tracing {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

namespace {

// Four passes of corner cutting on pixel corners place every point on a grid of 1/256 pixel,
// so the rings are compared exactly in integers of that size. Differences of such integers
// below 2^29 give cross products that fit 64 bits.
constexpr double UNITS = 256.0;
constexpr int UNIT_SHIFT = 8;
constexpr double LIMIT = double(std::int64_t{1} << 28);

struct Fixed {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Fixed&) const = default;
};

// Twice the signed area of a, b, c: positive when c lies left of a-b.
std::int64_t cross(const Fixed& a, const Fixed& b, const Fixed& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int sign(std::int64_t v) { return (v > 0) - (v < 0); }

// The open rings end to end: segment k runs from point k to point next[k].
struct Rings {
    std::vector<Fixed> pts;
    std::vector<std::uint32_t> next;
    std::vector<std::uint32_t> ring;   // by point
    std::vector<std::uint32_t> first;  // by ring, and one past the last point
    Fixed lo, hi;                      // the box of all points
};

std::optional<Fixed> fixed(const Point& p) {
    const double x = p.x * UNITS;
    const double y = p.y * UNITS;
    if (!(std::abs(x) < LIMIT && std::abs(y) < LIMIT) || x != std::floor(x) || y != std::floor(y)) return {};
    return Fixed{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
}

// The closed rings as open integer rings; empty when a point is off the grid, a ring has
// fewer than three points or repeats a point at once.
std::optional<Rings> fixed_rings(const Polys& closed) {
    Rings r;
    std::size_t total = 0;
    for (const Polyline& ring : closed) total += ring.size();
    r.pts.reserve(total);
    r.next.reserve(total);
    r.ring.reserve(total);
    for (std::size_t i = 0; i < closed.size(); ++i) {
        const Polyline& ring = closed[i];
        if (ring.size() < 4 || !(ring.front() == ring.back())) return {};
        const auto start = static_cast<std::uint32_t>(r.pts.size());
        r.first.push_back(start);
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
            const std::optional<Fixed> p = fixed(ring[k]);
            if (!p || (k > 0 && *p == r.pts.back())) return {};
            r.pts.push_back(*p);
            r.ring.push_back(static_cast<std::uint32_t>(i));
            r.next.push_back(static_cast<std::uint32_t>(r.pts.size()));
        }
        if (r.pts.back() == r.pts[start]) return {};
        r.next.back() = start;
    }
    r.first.push_back(static_cast<std::uint32_t>(r.pts.size()));
    r.lo = r.hi = r.pts.front();
    for (const Fixed& p : r.pts) {
        r.lo = {std::min(r.lo.x, p.x), std::min(r.lo.y, p.y)};
        r.hi = {std::max(r.hi.x, p.x), std::max(r.hi.y, p.y)};
    }
    return r;
}

// Whether a ring turns straight back on itself at some point (its two segments there overlap).
bool has_spike(const Rings& r) {
    for (std::size_t b = 0; b < r.pts.size(); ++b) {
        const std::size_t c = r.next[b];
        const Fixed& pb = r.pts[b];
        const Fixed& pc = r.pts[c];
        const Fixed& pa = r.pts[b == r.first[r.ring[b]] ? r.first[r.ring[b] + 1] - 1 : b - 1];
        const std::int64_t dot = (pb.x - pa.x) * (pc.x - pb.x) + (pb.y - pa.y) * (pc.y - pb.y);
        if (cross(pa, pb, pc) == 0 && dot < 0) return true;
    }
    return false;
}

// Whether the closed segments p and q have a point in common.
bool segments_meet(const Fixed& p1, const Fixed& p2, const Fixed& q1, const Fixed& q2) {
    if (std::max(p1.x, p2.x) < std::min(q1.x, q2.x) || std::max(q1.x, q2.x) < std::min(p1.x, p2.x) ||
        std::max(p1.y, p2.y) < std::min(q1.y, q2.y) || std::max(q1.y, q2.y) < std::min(p1.y, p2.y))
        return false;
    return sign(cross(p1, p2, q1)) * sign(cross(p1, p2, q2)) <= 0 &&
           sign(cross(q1, q2, p1)) * sign(cross(q1, q2, p2)) <= 0;
}

// Items filed by the cells of a regular grid, cell after cell in one array.
class Buckets {
 public:
    Buckets(std::size_t cells, std::size_t items) : start_(cells + 1, 0) { filed_.reserve(items); }
    void count(std::size_t cell) { ++start_[cell + 1]; }
    void place_counted() {
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        filed_.resize(start_.back());
        fill_ = std::vector<std::uint32_t>(start_.begin(), start_.end() - 1);
    }
    void place(std::size_t cell, std::uint32_t item) { filed_[fill_[cell]++] = item; }
    const std::uint32_t* begin(std::size_t cell) const { return filed_.data() + start_[cell]; }
    const std::uint32_t* end(std::size_t cell) const { return filed_.data() + start_[cell + 1]; }

 private:
    std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> filed_;
    std::vector<std::uint32_t> fill_;
};

// The smallest shift of the coordinates, from whole pixels up, at which a span of `span`
// units makes at most `most` cells.
int cell_shift(std::int64_t span, std::size_t most) {
    int shift = UNIT_SHIFT;
    while (static_cast<std::size_t>(span >> shift) + 1 > most) ++shift;
    return shift;
}

// A grid over the box of all points, `shift` the power of two of its cell size in units.
struct Grid {
    Fixed lo;
    int shift = UNIT_SHIFT;
    std::size_t cols = 1;
    std::size_t rows = 1;
    std::size_t col(std::int64_t x) const { return static_cast<std::size_t>((x - lo.x) >> shift); }
    std::size_t row(std::int64_t y) const { return static_cast<std::size_t>((y - lo.y) >> shift); }
};

// Square cells of a pixel or more, about two segments to a cell along the rings.
Grid segment_grid(const Rings& r) {
    const auto side = std::max<std::size_t>(64, static_cast<std::size_t>(std::sqrt(2.0 * double(r.pts.size()))));
    Grid g{r.lo, std::max(cell_shift(r.hi.x - r.lo.x, side), cell_shift(r.hi.y - r.lo.y, side))};
    g.cols = g.col(r.hi.x) + 1;
    g.rows = g.row(r.hi.y) + 1;
    return g;
}

// Segments filed by the grid cells that their boxes cover.
class SegmentGrid {
 public:
    explicit SegmentGrid(const Rings& r) : r_(r), g_(segment_grid(r)), buckets_(g_.cols * g_.rows, r.pts.size()) {
        for (std::uint32_t k = 0; k < r.pts.size(); ++k) for_cells(k, [&](std::size_t cell) { buckets_.count(cell); });
        buckets_.place_counted();
        for (std::uint32_t k = 0; k < r.pts.size(); ++k)
            for_cells(k, [&](std::size_t cell) { buckets_.place(cell, k); });
    }

    // Whether two segments that are not neighbours in a ring have a point in common.
    bool any_meet() const {
        for (std::size_t cy = 0; cy < g_.rows; ++cy)
            for (std::size_t cx = 0; cx < g_.cols; ++cx)
                if (meet_in_cell(cx, cy)) return true;
        return false;
    }

 private:
    struct CellBox {
        std::size_t x0, y0, x1, y1;
    };
    CellBox box(std::uint32_t k) const {
        const Fixed& a = r_.pts[k];
        const Fixed& b = r_.pts[r_.next[k]];
        return {g_.col(std::min(a.x, b.x)), g_.row(std::min(a.y, b.y)), g_.col(std::max(a.x, b.x)),
                g_.row(std::max(a.y, b.y))};
    }
    template <class F>
    void for_cells(std::uint32_t k, F f) const {
        const CellBox b = box(k);
        for (std::size_t y = b.y0; y <= b.y1; ++y)
            for (std::size_t x = b.x0; x <= b.x1; ++x) f(y * g_.cols + x);
    }
    // Each pair is judged only in the first cell both cover.
    bool meet_in_cell(std::size_t cx, std::size_t cy) const {
        const std::size_t cell = cy * g_.cols + cx;
        const std::uint32_t* end = buckets_.end(cell);
        for (const std::uint32_t* s = buckets_.begin(cell); s < end; ++s) {
            const CellBox bs = box(*s);
            for (const std::uint32_t* t = s + 1; t < end; ++t) {
                if (r_.next[*s] == *t || r_.next[*t] == *s) continue;
                const CellBox bt = box(*t);
                if (std::max(bs.x0, bt.x0) != cx || std::max(bs.y0, bt.y0) != cy) continue;
                if (segments_meet(r_.pts[*s], r_.pts[r_.next[*s]], r_.pts[*t], r_.pts[r_.next[*t]])) return true;
            }
        }
        return false;
    }

    const Rings& r_;
    Grid g_;
    Buckets buckets_;
};

// Segments filed by the rows of a grid that they span, for rays along the rows.
class SegmentRows {
 public:
    explicit SegmentRows(const Rings& r)
        : r_(r), g_{r.lo, cell_shift(r.hi.y - r.lo.y, r.pts.size() + 64)}, buckets_(g_.row(r.hi.y) + 1, r.pts.size()) {
        for (std::uint32_t k = 0; k < r.pts.size(); ++k) for_rows(k, [&](std::size_t row) { buckets_.count(row); });
        buckets_.place_counted();
        for (std::uint32_t k = 0; k < r.pts.size(); ++k) for_rows(k, [&](std::size_t row) { buckets_.place(row, k); });
    }

    // Whether each hole lies inside the exterior (ring 0) and inside no other hole. The rings
    // must not meet, so that one point of a hole tells where all of it lies: a ray from it to
    // the right crosses a ring an odd number of times exactly when the ring holds it.
    bool holes_inside() const {
        std::vector<std::uint8_t> odd(r_.first.size() - 1, 0);
        std::vector<std::uint32_t> crossed;
        for (std::uint32_t hole = 1; hole + 1 < r_.first.size(); ++hole) {
            const Fixed& p = r_.pts[r_.first[hole]];
            const std::size_t row = g_.row(p.y);
            for (const std::uint32_t* k = buckets_.begin(row); k < buckets_.end(row); ++k) {
                const std::uint32_t ring = r_.ring[*k];
                if (ring == hole || !crosses_ray(*k, p)) continue;
                if (!odd[ring]) crossed.push_back(ring);
                odd[ring] ^= 1;
            }
            const bool inside = odd[0] && std::none_of(crossed.begin(), crossed.end(),
                                                       [&](std::uint32_t ring) { return ring != 0 && odd[ring]; });
            for (std::uint32_t ring : crossed) odd[ring] = 0;
            crossed.clear();
            if (!inside) return false;
        }
        return true;
    }

 private:
    template <class F>
    void for_rows(std::uint32_t k, F f) const {
        const std::int64_t ay = r_.pts[k].y;
        const std::int64_t by = r_.pts[r_.next[k]].y;
        for (std::size_t row = g_.row(std::min(ay, by)), last = g_.row(std::max(ay, by)); row <= last; ++row) f(row);
    }
    // Whether segment k crosses the ray from p to the right, an end on the ray's line counting
    // as above it. p lies on no segment.
    bool crosses_ray(std::uint32_t k, const Fixed& p) const {
        const Fixed& a = r_.pts[k];
        const Fixed& b = r_.pts[r_.next[k]];
        if ((a.y > p.y) == (b.y > p.y)) return false;
        return a.y < b.y ? cross(a, b, p) > 0 : cross(b, a, p) > 0;
    }

    const Rings& r_;
    Grid g_;
    Buckets buckets_;
};

// Whether ring i runs counter-clockwise, judged at its least point, where it turns.
bool counter_clockwise(const Rings& r, std::uint32_t i) {
    const std::uint32_t begin = r.first[i];
    const std::uint32_t end = r.first[i + 1];
    std::uint32_t least = begin;
    for (std::uint32_t k = begin + 1; k < end; ++k) {
        const Fixed& p = r.pts[k];
        const Fixed& q = r.pts[least];
        if (p.x < q.x || (p.x == q.x && p.y < q.y)) least = k;
    }
    const std::uint32_t before = least == begin ? end - 1 : least - 1;
    return cross(r.pts[before], r.pts[least], r.pts[r.next[least]]) > 0;
}

Polyline oriented(const Polyline& ring, bool ccw_now, bool ccw_wanted) {
    Polyline out = ring;
    if (ccw_now != ccw_wanted) std::reverse(out.begin(), out.end());
    return out;
}

// The order in which the buffer builds the rings' parts of its graph: the graph's nodes are
// the rings' first points, visited in the order of their coordinates, and the parts are then
// sorted by their rightmost x, the greatest first, with the same unstable sort, so that equal
// x come out as they do there.
std::vector<std::uint32_t> buffer_order(const Polys& rings) {
    std::vector<std::uint32_t> by_node(rings.size());
    for (std::uint32_t i = 0; i < by_node.size(); ++i) by_node[i] = i;
    std::sort(by_node.begin(), by_node.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Point& p = rings[a].front();
        const Point& q = rings[b].front();
        return p.x < q.x || (p.x == q.x && p.y < q.y);
    });
    struct Part {
        double right;
        std::uint32_t ring;
    };
    std::vector<Part> parts;
    parts.reserve(rings.size());
    for (std::uint32_t i : by_node) {
        double right = rings[i].front().x;
        for (const Point& p : rings[i]) right = std::max(right, p.x);
        parts.push_back({right, i});
    }
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.right > b.right; });
    std::vector<std::uint32_t> order;
    order.reserve(parts.size());
    for (const Part& part : parts) order.push_back(part.ring);
    return order;
}

}  // namespace

std::optional<Polys> unbuffered_polygon(const Polys& rings) {
    const std::optional<Rings> r = fixed_rings(rings);
    if (!r || has_spike(*r) || SegmentGrid(*r).any_meet() || !SegmentRows(*r).holes_inside()) return {};
    const std::vector<std::uint32_t> order = buffer_order(rings);
    if (order.front() != 0) return {};
    Polys out;
    out.reserve(rings.size());
    for (std::uint32_t i : order) out.push_back(oriented(rings[i], counter_clockwise(*r, i), i != 0));
    return out;
}

}  // namespace sources::tracing
