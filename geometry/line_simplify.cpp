#include "line_simplify.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace geometry {

namespace {

// Both distances repeat GEOS's arithmetic operation for operation (this file is built
// without contraction into fused multiply-adds), so every value compared below is the one
// GEOS compares.
double point_distance(const Point& p, const Point& q) {
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

double segment_distance(const Point& p, const Point& a, const Point& b) {
    if (a == b) return point_distance(p, a);
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    if (r <= 0.0) return point_distance(p, a);
    if (r >= 1.0) return point_distance(p, b);
    const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) / len2;
    return std::fabs(s) * std::sqrt(len2);
}

// Beyond this, squares of coordinate differences could overflow.
constexpr double LARGEST_COORD = 1e100;

// The largest coordinate magnitude, or infinity when one is not finite.
double largest_coord(const Polyline& pts) {
    double m = 0.0;
    for (const Point& p : pts) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::numeric_limits<double>::infinity();
        m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
    }
    return m;
}

// Bounding boxes of runs of consecutive points, as a binary tree stored in preorder: a
// node's left child follows it, its right child is at `right`.
class RunBoxes {
 public:
    static constexpr std::size_t LEAF = 16;

    struct Node {
        std::size_t lo = 0, hi = 0;  // points [lo, hi)
        std::size_t right = 0;       // 0 for a leaf
        Box box;
    };

    explicit RunBoxes(const Polyline& pts) : pts_(pts) {
        nodes_.reserve(2 * (pts.size() / LEAF + 1));
        build(0, pts.size());
    }
    const Node& node(std::size_t i) const { return nodes_[i]; }

 private:
    std::size_t build(std::size_t lo, std::size_t hi) {
        const std::size_t at = nodes_.size();
        nodes_.push_back({lo, hi, 0, {}});
        if (hi - lo <= LEAF) {
            nodes_[at].box = box_of(lo, hi);
            return at;
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t left = build(lo, mid);
        const std::size_t right = build(mid, hi);
        const Box& l = nodes_[left].box;
        const Box& r = nodes_[right].box;
        nodes_[at].right = right;
        nodes_[at].box = {std::min(l.min_x, r.min_x), std::min(l.min_y, r.min_y), std::max(l.max_x, r.max_x),
                          std::max(l.max_y, r.max_y)};
        return at;
    }

    Box box_of(std::size_t lo, std::size_t hi) const {
        Box b{pts_[lo].x, pts_[lo].y, pts_[lo].x, pts_[lo].y};
        for (std::size_t k = lo + 1; k < hi; ++k) {
            b = {std::min(b.min_x, pts_[k].x), std::min(b.min_y, pts_[k].y), std::max(b.max_x, pts_[k].x),
                 std::max(b.max_y, pts_[k].y)};
        }
        return b;
    }

    const Polyline& pts_;
    std::vector<Node> nodes_;
};

// The first point of a section farthest from its chord, found by skipping the runs whose
// box cannot hold a point that would be chosen. The distance to a segment is convex, so no
// point of a box lies farther than the farthest corner; `margin` covers the rounding of
// both that corner's distance and the point's, which stays below some 30 units in the last
// place of the largest coordinate.
class FarthestSearch {
 public:
    // Sections this short are scanned whole: descending the tree would cost more.
    static constexpr std::size_t SHORT_SECTION = 64;

    FarthestSearch(const Polyline& pts, double largest) : pts_(pts), boxes_(pts), margin_(1e-12 * largest + 1e-300) {}

    // The point of (i, j) that GEOS would split at, or none when no distance exceeds tol.
    std::optional<std::size_t> find(std::size_t i, std::size_t j, double tol) {
        a_ = pts_[i];
        b_ = pts_[j];
        lo_ = i + 1;
        hi_ = j;
        best_ = tol;
        found_ = false;
        if (hi_ - lo_ <= SHORT_SECTION) {
            scan(lo_, hi_);
        } else {
            visit(0, std::numeric_limits<double>::quiet_NaN());
        }
        if (!found_) return std::nullopt;
        return at_;
    }

 private:
    // A point wins over the best so far when farther, or as far and earlier: the scan in
    // order with a strict comparison picks the first of equal distances.
    bool beats(double d, std::size_t k) const { return d > best_ || (found_ && d == best_ && k < at_); }

    bool cannot_win(double bound, std::size_t first) const {
        return bound < best_ || (bound == best_ && (!found_ || first > at_));
    }

    double bound(const Box& b) const {
        return std::max({segment_distance({b.min_x, b.min_y}, a_, b_), segment_distance({b.max_x, b.min_y}, a_, b_),
                         segment_distance({b.min_x, b.max_y}, a_, b_), segment_distance({b.max_x, b.max_y}, a_, b_)}) +
               margin_;
    }

    bool inside(const RunBoxes::Node& n) const { return n.lo >= lo_ && n.hi <= hi_; }

    // `known` is the node's bound when its parent has computed it already, NaN otherwise.
    void visit(std::size_t at, double known) {
        const RunBoxes::Node& n = boxes_.node(at);
        if (n.hi <= lo_ || n.lo >= hi_) return;
        if (inside(n) && cannot_win(std::isnan(known) ? bound(n.box) : known, n.lo)) return;
        if (n.right == 0) {
            scan(std::max(n.lo, lo_), std::min(n.hi, hi_));
            return;
        }
        if (!inside(n)) {
            visit(at + 1, std::numeric_limits<double>::quiet_NaN());
            visit(n.right, std::numeric_limits<double>::quiet_NaN());
            return;
        }
        // The child that may hold the farther point first, so that the other is more often skipped.
        const double left = bound(boxes_.node(at + 1).box), right = bound(boxes_.node(n.right).box);
        if (right > left) {
            visit(n.right, right);
            visit(at + 1, left);
        } else {
            visit(at + 1, left);
            visit(n.right, right);
        }
    }

    void scan(std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const double d = segment_distance(pts_[k], a_, b_);
            if (beats(d, k)) {
                best_ = d;
                at_ = k;
                found_ = true;
            }
        }
    }

    const Polyline& pts_;
    RunBoxes boxes_;
    double margin_;
    Point a_, b_;
    std::size_t lo_ = 0, hi_ = 0;
    double best_ = 0.0;
    std::size_t at_ = 0;
    bool found_ = false;
};

// Clears `keep` for every point Douglas-Peucker drops. Sections wait on a stack instead of
// the call stack, which a long path with unbalanced splits would overflow; the order in
// which sections are settled does not change which points stay.
void drop_points(const Polyline& pts, double tol, double largest, std::vector<char>& keep) {
    FarthestSearch search(pts, largest);
    std::vector<std::pair<std::size_t, std::size_t>> sections{{0, pts.size() - 1}};
    while (!sections.empty()) {
        const auto [i, j] = sections.back();
        sections.pop_back();
        if (i + 1 >= j) continue;
        if (const auto k = search.find(i, j, tol)) {
            sections.emplace_back(*k, j);
            sections.emplace_back(i, *k);
        } else {
            std::fill(keep.begin() + static_cast<std::ptrdiff_t>(i) + 1, keep.begin() + static_cast<std::ptrdiff_t>(j),
                      char{0});
        }
    }
}

}  // namespace

std::optional<Polyline> douglas_peucker(const Polyline& pts, double tol) {
    const double largest = largest_coord(pts);
    if (!(tol >= 0.0) || !std::isfinite(tol) || !(largest <= LARGEST_COORD)) return std::nullopt;
    if (pts.size() < 3) return pts;
    std::vector<char> keep(pts.size(), 1);
    drop_points(pts, tol, largest, keep);
    Polyline out;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        if (keep[k]) out.push_back(pts[k]);
    }
    return out;
}

}  // namespace geometry
