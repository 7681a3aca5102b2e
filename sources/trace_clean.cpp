// Whether the rings of a smoothed polygon are clean, judged exactly in integers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "trace_pool.h"
#include "trace_repair.h"

namespace sources::tracing {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

namespace {

// Corner cutting on pixel corners halves the grid of the points twice a pass, so up to four
// passes keep every point on a grid of 1/256 pixel: the rings are compared in integers of
// that size. Below 2^29, differences fit 31 bits and cross products 63.
constexpr double UNITS = 256.0;
constexpr int UNIT_SHIFT = 8;
constexpr double LIMIT = double(std::int64_t{1} << 29);
// Above this many points, a polygon's segments are paired on several threads.
constexpr std::size_t THREADED_POINTS = 20000;

struct Fixed {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Fixed&) const = default;
};

// Twice the signed area of a, b, c: positive when c lies left of a-b.
std::int64_t cross(const Fixed& a, const Fixed& b, const Fixed& c) {
    return (std::int64_t{b.x} - a.x) * (std::int64_t{c.y} - a.y) -
           (std::int64_t{b.y} - a.y) * (std::int64_t{c.x} - a.x);
}

int sign(std::int64_t v) { return (v > 0) - (v < 0); }

// The rings end to end, each with its closing point: segment k runs from point k to point
// k + 1, k being no ring's closing point.
struct Rings {
    std::vector<Fixed> pts;
    std::vector<std::uint32_t> ring_of;  // by point
    std::vector<std::uint32_t> first;    // by ring, and one past the last ring's closing point
    Fixed lo, hi;                        // the box of all points

    std::uint32_t rings() const { return static_cast<std::uint32_t>(first.size() - 1); }
    // The last segment of ring i and its first share the ring's first point.
    bool closing_pair(std::uint32_t s, std::uint32_t t) const {
        const std::uint32_t i = ring_of[s];
        const std::uint32_t lo = std::min(s, t);
        const std::uint32_t hi = std::max(s, t);
        return ring_of[t] == i && lo == first[i] && hi == first[i + 1] - 2;
    }
};

// Whether the ring converts to the grid: every point on it and no point repeated at once.
bool on_grid(const Polyline& ring, std::vector<Fixed>& out) {
    bool exact = ring.size() >= 4 && ring.front() == ring.back();
    for (const Point& p : ring) {
        const double x = p.x * UNITS;
        const double y = p.y * UNITS;
        exact = exact && std::abs(x) < LIMIT && std::abs(y) < LIMIT && x == std::floor(x) && y == std::floor(y);
        if (!exact) return false;
        const Fixed f{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        if (&p != ring.data() && f == out.back()) return false;
        out.push_back(f);
    }
    return true;
}

std::optional<Rings> fixed_rings(const Polys& closed) {
    Rings r;
    std::size_t total = 0;
    for (const Polyline& ring : closed) total += ring.size();
    r.pts.reserve(total);
    r.ring_of.reserve(total);
    for (std::size_t i = 0; i < closed.size(); ++i) {
        r.first.push_back(static_cast<std::uint32_t>(r.pts.size()));
        if (!on_grid(closed[i], r.pts)) return {};
        r.ring_of.resize(r.pts.size(), static_cast<std::uint32_t>(i));
    }
    r.first.push_back(static_cast<std::uint32_t>(r.pts.size()));
    r.lo = r.hi = r.pts.front();
    for (const Fixed& p : r.pts) {
        r.lo = {std::min(r.lo.x, p.x), std::min(r.lo.y, p.y)};
        r.hi = {std::max(r.hi.x, p.x), std::max(r.hi.y, p.y)};
    }
    return r;
}

// Whether a ring turns straight back on itself at some point, its two segments there overlapping.
bool has_spike(const Rings& r) {
    for (std::uint32_t i = 0; i < r.rings(); ++i) {
        const std::uint32_t begin = r.first[i];
        const std::uint32_t close = r.first[i + 1] - 1;
        for (std::uint32_t b = begin; b < close; ++b) {
            const Fixed& pa = r.pts[b == begin ? close - 1 : b - 1];
            const Fixed& pb = r.pts[b];
            const Fixed& pc = r.pts[b + 1];
            const std::int64_t dot = (std::int64_t{pb.x} - pa.x) * (std::int64_t{pc.x} - pb.x) +
                                     (std::int64_t{pb.y} - pa.y) * (std::int64_t{pc.y} - pb.y);
            if (cross(pa, pb, pc) == 0 && dot < 0) return true;
        }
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

// Items filed by the cells of a regular grid, cell after cell in one array: count, then place.
class Buckets {
 public:
    explicit Buckets(std::size_t cells) : start_(cells + 1, 0) {}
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

// A grid over the box of all points, `shift` the power of two of its cell size in units. Its
// lines lie off the pixel edges, along which many segments run.
struct Grid {
    Grid(const Rings& r, int shift_bits)
        : x0(std::int64_t{r.lo.x} - 97), y0(std::int64_t{r.lo.y} - 97), shift(shift_bits) {
        cols = col(r.hi.x) + 1;
        rows = row(r.hi.y) + 1;
    }
    std::size_t col(std::int64_t x) const { return static_cast<std::size_t>((x - x0) >> shift); }
    std::size_t row(std::int64_t y) const { return static_cast<std::size_t>((y - y0) >> shift); }

    std::int64_t x0, y0;
    int shift;
    std::size_t cols = 1;
    std::size_t rows = 1;
};

// Square cells of a pixel or more, about two segments to a cell along the rings.
Grid segment_grid(const Rings& r) {
    const auto side = std::max<std::size_t>(64, static_cast<std::size_t>(std::sqrt(2.0 * double(r.pts.size()))));
    return Grid(r, std::max(cell_shift(std::int64_t{r.hi.x} - r.lo.x + 97, side),
                            cell_shift(std::int64_t{r.hi.y} - r.lo.y + 97, side)));
}

// The segments filed by the grid cells their boxes cover; an item's top bit tells that it
// covers more than one cell.
class SegmentGrid {
 public:
    explicit SegmentGrid(const Rings& r)
        : r_(r), g_(segment_grid(r)), buckets_(g_.cols * g_.rows), cell_(r.pts.size()) {
        for_segments([&](std::uint32_t k) {
            const CellBox b = box(k);
            cell_[k] = b.x0 == b.x1 && b.y0 == b.y1 ? static_cast<std::uint32_t>(b.y0 * g_.cols + b.x0) : SPREAD;
            for_cells(k, b, [&](std::size_t cell) { buckets_.count(cell); });
        });
        buckets_.place_counted();
        for_segments([&](std::uint32_t k) {
            const std::uint32_t item = k | (cell_[k] == SPREAD ? SPREAD : 0);
            for_cells(k, cell_[k] == SPREAD ? box(k) : CellBox{},
                      [&](std::size_t cell) { buckets_.place(cell, item); });
        });
    }

    std::size_t rows() const { return g_.rows; }

    // Whether two segments that are not neighbours in a ring have a point in common, looked
    // for in the cells of rows row0 to row1 - 1.
    bool any_meet(std::size_t row0, std::size_t row1) const {
        for (std::size_t cy = row0; cy < row1; ++cy)
            for (std::size_t cx = 0; cx < g_.cols; ++cx)
                if (meet_in_cell(cx, cy)) return true;
        return false;
    }

 private:
    static constexpr std::uint32_t SPREAD = std::uint32_t{1} << 31;

    struct CellBox {
        std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    CellBox box(std::uint32_t k) const {
        const Fixed& a = r_.pts[k];
        const Fixed& b = r_.pts[k + 1];
        return {g_.col(std::min(a.x, b.x)), g_.row(std::min(a.y, b.y)), g_.col(std::max(a.x, b.x)),
                g_.row(std::max(a.y, b.y))};
    }
    template <class F>
    void for_segments(F f) const {
        for (std::uint32_t i = 0; i < r_.rings(); ++i)
            for (std::uint32_t k = r_.first[i]; k + 1 < r_.first[i + 1]; ++k) f(k);
    }
    // The cells of segment k: its one cell, or those of its box when it covers several.
    template <class F>
    void for_cells(std::uint32_t k, const CellBox& b, F f) const {
        if (cell_[k] != SPREAD) return f(cell_[k]);
        for (std::size_t y = b.y0; y <= b.y1; ++y)
            for (std::size_t x = b.x0; x <= b.x1; ++x) f(y * g_.cols + x);
    }
    // A pair is judged only in the first cell both cover.
    bool meet_in_cell(std::size_t cx, std::size_t cy) const {
        const std::size_t cell = cy * g_.cols + cx;
        const std::uint32_t* end = buckets_.end(cell);
        for (const std::uint32_t* si = buckets_.begin(cell); si < end; ++si) {
            const std::uint32_t s = *si & ~SPREAD;
            for (const std::uint32_t* ti = si + 1; ti < end; ++ti) {
                const std::uint32_t t = *ti & ~SPREAD;
                if (t == s + 1 || s == t + 1) continue;
                if ((*si | *ti) & SPREAD) {
                    const CellBox bs = box(s);
                    const CellBox bt = box(t);
                    if (std::max(bs.x0, bt.x0) != cx || std::max(bs.y0, bt.y0) != cy) continue;
                }
                if (segments_meet(r_.pts[s], r_.pts[s + 1], r_.pts[t], r_.pts[t + 1]) && !r_.closing_pair(s, t))
                    return true;
            }
        }
        return false;
    }

    const Rings& r_;
    Grid g_;
    Buckets buckets_;
    std::vector<std::uint32_t> cell_;  // by segment: its one cell, or SPREAD
};

// Whether two segments that are not neighbours in a ring meet: filed once, then looked for by
// bands of grid rows, one band to a thread.
bool any_segments_meet(const Rings& r) {
    const SegmentGrid grid(r);
    const std::size_t bands = r.pts.size() < THREADED_POINTS ? 1 : std::min(2 * parallel_parts(), grid.rows());
    if (bands == 1) return grid.any_meet(0, grid.rows());
    std::atomic<bool> met{false};
    in_parallel(bands, [&](std::size_t b) {
        if (!met && grid.any_meet(grid.rows() * b / bands, grid.rows() * (b + 1) / bands)) met = true;
    });
    return met;
}

// Segments filed by the grid rows that they span, for rays along the rows.
class SegmentRows {
 public:
    explicit SegmentRows(const Rings& r)
        : r_(r), g_(r, cell_shift(std::int64_t{r.hi.y} - r.lo.y + 97, r.pts.size() + 64)), buckets_(g_.rows) {
        for_segments([&](std::uint32_t, std::size_t row) { buckets_.count(row); });
        buckets_.place_counted();
        for_segments([&](std::uint32_t k, std::size_t row) { buckets_.place(row, k); });
    }

    // Whether each hole lies inside the exterior (ring 0) and inside no other hole. The rings
    // must not meet, so that one point of a hole tells where all of it lies: a ray from it to
    // the right crosses a ring an odd number of times exactly when the ring holds it.
    bool holes_inside() const {
        std::vector<std::uint8_t> odd(r_.rings(), 0);
        std::vector<std::uint32_t> crossed;
        for (std::uint32_t hole = 1; hole < r_.rings(); ++hole) {
            const Fixed& p = r_.pts[r_.first[hole]];
            const std::size_t row = g_.row(p.y);
            for (const std::uint32_t* k = buckets_.begin(row); k < buckets_.end(row); ++k) {
                const std::uint32_t ring = r_.ring_of[*k];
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
    void for_segments(F f) const {
        for (std::uint32_t i = 0; i < r_.rings(); ++i)
            for (std::uint32_t k = r_.first[i]; k + 1 < r_.first[i + 1]; ++k) {
                const std::int32_t ay = r_.pts[k].y;
                const std::int32_t by = r_.pts[k + 1].y;
                for (std::size_t row = g_.row(std::min(ay, by)), last = g_.row(std::max(ay, by)); row <= last; ++row)
                    f(k, row);
            }
    }
    // Whether segment k crosses the ray from p to the right, an end on the ray's line counting
    // as above it. p lies on no segment.
    bool crosses_ray(std::uint32_t k, const Fixed& p) const {
        const Fixed& a = r_.pts[k];
        const Fixed& b = r_.pts[k + 1];
        if ((a.y > p.y) == (b.y > p.y)) return false;
        return a.y < b.y ? cross(a, b, p) > 0 : cross(b, a, p) > 0;
    }

    const Rings& r_;
    Grid g_;
    Buckets buckets_;
};

}  // namespace

bool rings_clean(const Polys& rings) {
    const std::optional<Rings> r = fixed_rings(rings);
    return r && !has_spike(*r) && !any_segments_meet(*r) && SegmentRows(*r).holes_inside();
}

}  // namespace sources::tracing
