// Spatial indexes for measuring straight leads against the material of many pieces: a grid of
// the pieces' boxes to find the pieces a lead passes, and per piece a tree of boxes over runs
// of its rings' edges to find the edges near a lead and to count crossings of a ray.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "polyline.h"

namespace geometry {

// A vector that keeps its first N elements in place, for the short lists of one measurement,
// which would otherwise cost an allocation each. The places are left unset until used, as
// each list is made anew for every measurement.
template <class T, size_t N>
class SmallVector {
 public:
    void push_back(const T& v) {
        if (n_ < N) {
            inline_[n_] = v;
        } else {
            if (n_ == N) heap_.assign(inline_.begin(), inline_.end());
            heap_.push_back(v);
        }
        ++n_;
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    T* begin() { return n_ <= N ? inline_.data() : heap_.data(); }
    T* end() { return begin() + n_; }
    const T* begin() const { return n_ <= N ? inline_.data() : heap_.data(); }
    const T* end() const { return begin() + n_; }
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return begin()[i]; }
    T& back() { return begin()[n_ - 1]; }
    // Keeps the first n elements.
    void truncate(size_t n) {
        if (n_ > N && n <= N) std::copy(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(n), inline_.begin());
        if (n <= N) heap_.clear();
        if (n > N) heap_.resize(n);
        n_ = std::min(n, n_);
    }

 private:
    std::array<T, N> inline_;
    std::vector<T> heap_;
    size_t n_ = 0;
};

// The edges of one piece's rings. Leaves hold runs of RUN consecutive edges of one ring, in
// ring order; each level above groups FAN neighbours of the level below under their box.
class EdgeTree {
 public:
    static constexpr uint32_t RUN = 16;
    static constexpr uint32_t FAN = 8;

    struct Leaf {
        Box box;
        uint32_t ring;
        uint32_t begin;  // edges begin .. end - 1; edge i runs from point i to point i + 1
        uint32_t end;
    };

    EdgeTree() = default;
    explicit EdgeTree(Polys rings);

    const Polys& rings() const { return rings_; }
    const std::vector<Leaf>& leaves() const { return leaves_; }

    // Indices of the leaves whose box overlaps `box`, in leaf order.
    void leaves_overlapping(const Box& box, SmallVector<uint32_t, 32>& out) const;

    // The even-odd ray test of point_in_poly over all rings: the ray from p to +x.
    bool contains(const Point& p) const;

 private:
    struct Node {
        Box box;
        uint32_t begin;  // children begin .. end - 1 in the level below (or the leaves)
        uint32_t end;
    };
    template <class Keep, class Visit>
    void descend(const Keep& keep, const Visit& visit) const;

    Polys rings_;
    std::vector<Leaf> leaves_;
    std::vector<std::vector<Node>> levels_;  // levels_[0] groups leaves; the last is the top
};

// The edges of one piece that vertical lines meet: the distinct x of its vertices in order,
// and for each strip between two neighbours the edges that span it, as stored in the rings.
class Slabs {
 public:
    struct Edge {
        Point p, q;
    };
    Slabs() = default;
    explicit Slabs(const EdgeTree& tree);

    bool empty() const { return xs_.size() < 2; }
    const std::vector<double>& xs() const { return xs_; }
    // Whether some edge runs straight up or down at x.
    bool upright_at(double x) const { return std::binary_search(upright_.begin(), upright_.end(), x); }
    // Edges spanning the strip between xs()[s] and xs()[s + 1].
    const Edge* begin(size_t s) const { return edges_.data() + first_[s]; }
    const Edge* end(size_t s) const { return edges_.data() + first_[s + 1]; }

 private:
    std::vector<double> xs_;
    std::vector<double> upright_;  // x of the edges that run straight up or down, in order
    std::vector<uint32_t> first_;
    std::vector<Edge> edges_;
};

// Per strip of a piece's Slabs, a floor under the length in its material of an upright line
// through the piece's whole height at any x of the strip: the lesser of that length at the
// strip's two ends, where the edges spanning the strip keep one order from end to end (the
// length is linear between the ends then), else 0. At a strip's end the material's slice is
// no shorter than on either side of it, so the floor holds there too.
class SlabFloors {
 public:
    SlabFloors() = default;
    explicit SlabFloors(const Slabs& slabs);
    // The floor at x; 0 beyond the strips.
    double at(double x) const;
    // The same, looked for from `from`, an upper bound found before (0: none), which it sets
    // to this x's; a walk over rising x so passes each strip once.
    double at(double x, size_t& from) const;
    // Adds at(x) - margin, when above 0, to sums[k] for each ends[k] with lo_x < x < hi_x;
    // `ends` come by rising x.
    void add_along(const std::vector<Point>& ends, double lo_x, double hi_x, double margin,
                   std::vector<double>& sums) const;

 private:
    std::vector<double> xs_;
    std::vector<double> floor_;     // per strip
    double step_ = 0.0;             // width of a bucket
    std::vector<uint32_t> bucket_;  // per bucket, upper_bound of its left end in xs_
};

// The pieces' boxes in a uniform grid. `along` yields every piece whose box a segment passes,
// each once, in the order of the cells the segment runs through from its first end.
class PieceGrid {
 public:
    PieceGrid() = default;
    // One entry per piece; pieces without a box are left out.
    explicit PieceGrid(const std::vector<std::optional<Box>>& boxes);

    // visit(piece) returns false to stop.
    template <class Visit>
    void along(const Point& from, const Point& to, const Visit& visit) const;

    // Every piece whose cells meet the cells of `box`, each once, in no particular order.
    void overlapping(const Box& box, std::vector<uint32_t>& out) const;

 private:
    struct CellRect {
        int c0, r0, c1, r1;
    };
    struct Axis {
        double origin = 0.0;
        int count = 0;
    };
    int cell_of(const Axis& axis, double v) const {
        const double k = std::floor((v - axis.origin) / cell_);
        return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(axis.count - 1)));
    }
    // Yields the pieces of one cell that no cell visited before it held.
    template <class Visit>
    bool visit_cell(int col, int row, const SmallVector<CellRect, 32>& seen, const Visit& visit) const;

    double cell_ = 1.0;
    Axis x_, y_;
    std::vector<uint32_t> first_;  // per cell (row-major), into ids_; one more than cells
    std::vector<uint32_t> ids_;
    std::vector<CellRect> rect_;  // cells covered by each piece's box
};

template <class Visit>
bool PieceGrid::visit_cell(int col, int row, const SmallVector<CellRect, 32>& seen, const Visit& visit) const {
    const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(x_.count) + static_cast<size_t>(col);
    for (uint32_t k = first_[cell]; k < first_[cell + 1]; ++k) {
        const uint32_t id = ids_[k];
        const CellRect& r = rect_[id];
        const bool met = std::any_of(seen.begin(), seen.end(), [&](const CellRect& s) {
            return s.c0 <= r.c1 && r.c0 <= s.c1 && s.r0 <= r.r1 && r.r0 <= s.r1;
        });
        if (!met && !visit(id)) return false;
    }
    return true;
}

// The segment is walked in strips across its longer axis; in each strip it covers a range of
// cells across, widened by a rounding margin so that a segment on a cell border sees both sides.
template <class Visit>
void PieceGrid::along(const Point& from, const Point& to, const Visit& visit) const {
    if (ids_.empty()) return;
    const bool steep = std::abs(to.y - from.y) >= std::abs(to.x - from.x);
    const Axis& ua = steep ? y_ : x_;
    const Axis& va = steep ? x_ : y_;
    const double u0 = steep ? from.y : from.x, u1 = steep ? to.y : to.x;
    const double v0 = steep ? from.x : from.y, v1 = steep ? to.x : to.y;
    const double margin = 1e-9 * (1.0 + std::max({std::abs(u0), std::abs(u1), std::abs(v0), std::abs(v1)}));
    const double ulo = std::min(u0, u1), uhi = std::max(u0, u1);
    if (uhi + margin < ua.origin || ulo - margin > ua.origin + cell_ * ua.count) return;
    const int first = cell_of(ua, u0 < u1 ? u0 - margin : u0 + margin);
    const int last = cell_of(ua, u0 < u1 ? u1 + margin : u1 - margin);
    const int step = first <= last ? 1 : -1;
    const int across = v1 >= v0 ? 1 : -1;
    SmallVector<CellRect, 32> seen;  // the cells visited so far, one rectangle per strip
    for (int s = first;; s += step) {
        const double a = std::max(ulo, ua.origin + cell_ * s) - margin;
        const double b = std::min(uhi, ua.origin + cell_ * (s + 1)) + margin;
        double vlo = std::min(v0, v1), vhi = std::max(v0, v1);
        if (u1 != u0) {
            const double slope = (v1 - v0) / (u1 - u0);
            const double va_at = v0 + (a - u0) * slope, vb_at = v0 + (b - u0) * slope;
            vlo = std::max(vlo, std::min(va_at, vb_at));
            vhi = std::min(vhi, std::max(va_at, vb_at));
        }
        vlo -= margin;
        vhi += margin;
        if (vhi >= va.origin && vlo <= va.origin + cell_ * va.count) {
            const int c0 = cell_of(va, vlo), c1 = cell_of(va, vhi);
            const size_t base = seen.size();
            for (int c = across > 0 ? c0 : c1;; c += across) {
                if (!(steep ? visit_cell(c, s, seen, visit) : visit_cell(s, c, seen, visit))) return;
                const CellRect here = steep ? CellRect{c, s, c, s} : CellRect{s, c, s, c};
                if (seen.size() == base) {
                    seen.push_back(here);
                } else {
                    CellRect& r = seen.back();
                    r = {std::min(r.c0, here.c0), std::min(r.r0, here.r0), std::max(r.c1, here.c1),
                         std::max(r.r1, here.r1)};
                }
                if (c == (across > 0 ? c1 : c0)) break;
            }
        }
        if (s == last) break;
    }
}

}  // namespace geometry
