#include "crossing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace geometry {

// ---- Exact orientation ----

namespace {

struct Two {
    double hi, lo;  // hi + lo exactly
};

Two two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

Two two_prod(double a, double b) {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

// A sum of doubles held exactly, as components of increasing size that do not overlap.
class ExactSum {
 public:
    void add(double b) {
        double q = b;
        size_t kept = 0;
        for (size_t i = 0; i < n_; ++i) {
            const Two s = two_sum(q, e_[i]);
            q = s.hi;
            if (s.lo != 0.0) e_[kept++] = s.lo;
        }
        if (q != 0.0 || kept == 0) e_[kept++] = q;
        n_ = kept;
    }
    int sign() const { return n_ == 0 ? 0 : (e_[n_ - 1] > 0.0) - (e_[n_ - 1] < 0.0); }

 private:
    std::array<double, 40> e_{};
    size_t n_ = 0;
};

int sign_of(double v) { return (v > 0.0) - (v < 0.0); }

// u·v - w·z for differences that rounding could not represent, from their exact parts.
int exact_sign(const Two& u, const Two& v, const Two& w, const Two& z) {
    ExactSum sum;
    for (const double x : {u.hi, u.lo}) {
        for (const double y : {v.hi, v.lo}) {
            const Two p = two_prod(x, y);
            sum.add(p.hi);
            sum.add(p.lo);
        }
    }
    for (const double x : {w.hi, w.lo}) {
        for (const double y : {z.hi, z.lo}) {
            const Two p = two_prod(x, y);
            sum.add(-p.hi);
            sum.add(-p.lo);
        }
    }
    return sum.sign();
}

}  // namespace

int orientation(const Point& a, const Point& b, const Point& c) {
    // Along an axis one product vanishes, and the other's sign is that of two exact comparisons.
    if (a.x == b.x) return sign_of(b.y - a.y) * sign_of(a.x - c.x);
    if (a.y == b.y) return sign_of(b.x - a.x) * sign_of(c.y - a.y);
    const double l = (b.x - a.x) * (c.y - a.y);
    const double r = (b.y - a.y) * (c.x - a.x);
    const double det = l - r;
    const double bound = 3.3306690738754716e-16 * (std::abs(l) + std::abs(r));
    if (det > bound || -det > bound) return sign_of(det);
    const Two u = two_sum(b.x, -a.x), v = two_sum(c.y, -a.y), w = two_sum(b.y, -a.y), z = two_sum(c.x, -a.x);
    if (u.lo == 0.0 && v.lo == 0.0 && w.lo == 0.0 && z.lo == 0.0) {
        // Exact differences: a zero factor makes a product exactly zero (the case of points on
        // one axis-parallel line); exact products leave one subtraction, whose sign rounding keeps.
        const bool l_zero = u.hi == 0.0 || v.hi == 0.0, r_zero = w.hi == 0.0 || z.hi == 0.0;
        if (l_zero && r_zero) return 0;
        if (two_prod(u.hi, v.hi).lo == 0.0 && two_prod(w.hi, z.hi).lo == 0.0) return sign_of(det);
    }
    return exact_sign(u, v, w, z);
}

// ---- Crossing length ----

namespace {

using Params = SmallVector<double, 32>;  // positions along a segment, 0 at a and 1 at b

struct Lead {
    Point a, b, ab;
    double span;  // |dx| + |dy|
    Box near;     // the segment's box, widened by a rounding margin
    bool x_major;
    double along(const Point& p) const { return x_major ? p.x : p.y; }
};

Lead lead_of(const Point& a, const Point& b) {
    Lead l{a, b, {b.x - a.x, b.y - a.y}, 0.0, {}, false};
    l.span = std::abs(l.ab.x) + std::abs(l.ab.y);
    l.near = {std::min(a.x, b.x) - 1e-9, std::min(a.y, b.y) - 1e-9, std::max(a.x, b.x) + 1e-9,
              std::max(a.y, b.y) + 1e-9};
    l.x_major = std::abs(l.ab.x) >= std::abs(l.ab.y);
    return l;
}

template <class F>
void each_edge(const EdgeTree& tree, const SmallVector<uint32_t, 32>& leaves, const F& f) {
    for (const uint32_t k : leaves) {
        const EdgeTree::Leaf& leaf = tree.leaves()[k];
        const Polyline& pts = tree.rings()[leaf.ring];
        for (uint32_t i = leaf.begin; i < leaf.end; ++i) f(pts[i], pts[i + 1]);
    }
}

// Where along a-b it crosses the edge p-q that is not parallel to it (den being the cross
// product of their directions), when within both.
std::optional<double> crossing_at(const Lead& l, const Point& p, const Point& q, double den) {
    const Point pq{q.x - p.x, q.y - p.y};
    const Point ap{p.x - l.a.x, p.y - l.a.y};
    const double t = (ap.x * pq.y - ap.y * pq.x) / den;
    const double u = (ap.x * l.ab.y - ap.y * l.ab.x) / den;
    if (t > 0.0 && t < 1.0 && u >= -1e-12 && u <= 1.0 + 1e-12) return t;
    return std::nullopt;
}

enum class Meeting { crossings, along_edge, ill };

// The parameters along a-b of its crossings with the edges. An edge parallel to the segment
// and on its line within rounding either lies on it exactly (the crossings no longer tell the
// length) or does not (no measure of ours can tell).
Meeting crossing_params(const Lead& l, const EdgeTree& tree, const SmallVector<uint32_t, 32>& leaves, Params& ts) {
    Meeting m = Meeting::crossings;
    each_edge(tree, leaves, [&](const Point& p, const Point& q) {
        if (m == Meeting::ill) return;
        const Point pq{q.x - p.x, q.y - p.y};
        const Point ap{p.x - l.a.x, p.y - l.a.y};
        const double den = l.ab.x * pq.y - l.ab.y * pq.x;
        if (std::abs(den) <= 1e-12 * (std::abs(l.ab.x * pq.y) + std::abs(l.ab.y * pq.x))) {
            const double off = ap.x * l.ab.y - ap.y * l.ab.x;  // |ab| times p's distance from the line
            if (std::abs(off) > 1e-9 * l.span) return;
            const bool on_line = orientation(l.a, l.b, p) == 0 && orientation(l.a, l.b, q) == 0;
            m = on_line ? Meeting::along_edge : Meeting::ill;
            return;
        }
        if (const auto t = crossing_at(l, p, q, den)) ts.push_back(*t);
    });
    return m;
}

// The few crossings of one lead sort fastest by insertion; many go to std::sort. No position is
// NaN, so either gives the same order.
void sort_params(Params& ts) {
    if (ts.size() > 16) {
        std::sort(ts.begin(), ts.end());
        return;
    }
    for (size_t i = 1; i < ts.size(); ++i) {
        const double v = ts[i];
        size_t j = i;
        for (; j > 0 && ts[j - 1] > v; --j) ts[j] = ts[j - 1];
        ts[j] = v;
    }
}

// Cut at its crossings, each stretch of the segment counts when its middle lies inside.
double crossed_length(const Lead& l, Params& ts, const EdgeTree& tree) {
    sort_params(ts);
    double inside = 0.0;
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
        if (ts[k + 1] <= ts[k]) continue;
        const double m = (ts[k] + ts[k + 1]) / 2.0;
        if (tree.contains({l.a.x + l.ab.x * m, l.a.y + l.ab.y * m})) inside += ts[k + 1] - ts[k];
    }
    return inside * dist(l.a, l.b);
}

double point_segment_distance(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Where two segments that cross at one inner point meet, computed about the middle of the
// overlap of their boxes for accuracy; an end point when that falls outside either box.
Point meeting_point(const Point& p1, const Point& p2, const Point& q1, const Point& q2) {
    const double ix0 = std::max(std::min(p1.x, p2.x), std::min(q1.x, q2.x));
    const double ix1 = std::min(std::max(p1.x, p2.x), std::max(q1.x, q2.x));
    const double iy0 = std::max(std::min(p1.y, p2.y), std::min(q1.y, q2.y));
    const double iy1 = std::min(std::max(p1.y, p2.y), std::max(q1.y, q2.y));
    const double mx = (ix0 + ix1) / 2.0, my = (iy0 + iy1) / 2.0;
    const double p1x = p1.x - mx, p1y = p1.y - my, p2x = p2.x - mx, p2y = p2.y - my;
    const double q1x = q1.x - mx, q1y = q1.y - my, q2x = q2.x - mx, q2y = q2.y - my;
    const double px = p1y - p2y, py = p2x - p1x, pw = p1x * p2y - p2x * p1y;
    const double qx = q1y - q2y, qy = q2x - q1x, qw = q1x * q2y - q2x * q1y;
    const double w = px * qy - qx * py;
    const Point r{(py * qw - qy * pw) / w + mx, (qx * pw - px * qw) / w + my};
    const auto in_box = [&](const Point& a, const Point& b) {
        return r.x >= std::min(a.x, b.x) && r.x <= std::max(a.x, b.x) && r.y >= std::min(a.y, b.y) &&
               r.y <= std::max(a.y, b.y);
    };
    if (std::isfinite(r.x) && std::isfinite(r.y) && in_box(p1, p2) && in_box(q1, q2)) return r;
    const std::array<std::pair<Point, double>, 4> ends{{{p1, point_segment_distance(p1, q1, q2)},
                                                        {p2, point_segment_distance(p2, q1, q2)},
                                                        {q1, point_segment_distance(q1, p1, p2)},
                                                        {q2, point_segment_distance(q2, p1, p2)}}};
    return std::min_element(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.second < y.second; })
        ->first;
}

// Where the segment meets the edge p-q, not lying on its line; empty when they do not meet.
// A point that lies on the other segment is taken as it is, never recomputed.
std::optional<Point> meeting(const Lead& l, const Point& p, const Point& q, int op, int oq) {
    if (op * oq > 0) return std::nullopt;
    const int oa = orientation(p, q, l.a), ob = orientation(p, q, l.b);
    if (oa * ob > 0) return std::nullopt;
    if (l.a == p || l.a == q) return l.a;
    if (l.b == p || l.b == q) return l.b;
    if (op == 0) return p;
    if (oq == 0) return q;
    if (oa == 0) return l.a;
    if (ob == 0) return l.b;
    return meeting_point(l.a, l.b, p, q);
}

struct Noding {
    SmallVector<Point, 32> nodes;                      // where the segment meets the boundary
    SmallVector<std::pair<double, double>, 16> along;  // stretches on edges, along the main axis
    bool computed = false;                             // some node is a computed crossing, not a given point
};

Noding node_segment(const Lead& l, const EdgeTree& tree, const SmallVector<uint32_t, 32>& leaves) {
    Noding n;
    n.nodes.push_back(l.a);
    n.nodes.push_back(l.b);
    const double lo = std::min(l.along(l.a), l.along(l.b)), hi = std::max(l.along(l.a), l.along(l.b));
    each_edge(tree, leaves, [&](const Point& p, const Point& q) {
        const int op = orientation(l.a, l.b, p), oq = orientation(l.a, l.b, q);
        if (op != 0 || oq != 0) {
            if (const auto x = meeting(l, p, q, op, oq)) {
                n.nodes.push_back(*x);
                n.computed = n.computed || !(*x == p || *x == q || *x == l.a || *x == l.b);
            }
            return;
        }
        const double sp = l.along(p), sq = l.along(q);
        if (sp > lo && sp < hi) n.nodes.push_back(p);
        if (sq > lo && sq < hi) n.nodes.push_back(q);
        const double s0 = std::max(lo, std::min(sp, sq)), s1 = std::min(hi, std::max(sp, sq));
        if (s0 < s1) n.along.push_back({s0, s1});
    });
    const bool rising = l.along(l.b) >= l.along(l.a);
    std::sort(n.nodes.begin(), n.nodes.end(), [&](const Point& x, const Point& y) {
        return rising ? l.along(x) < l.along(y) : l.along(x) > l.along(y);
    });
    n.nodes.truncate(static_cast<size_t>(std::unique(n.nodes.begin(), n.nodes.end()) - n.nodes.begin()));
    return n;
}

// The segment noded where it meets the boundary, as an overlay nodes it; each piece between
// two nodes lies on an edge, inside, or outside as a whole, and the pieces inside or on an edge
// add their lengths from a to b.
double noded_length(const Lead& l, const EdgeTree& tree, const Noding& n) {
    double total = 0.0;
    for (size_t k = 0; k + 1 < n.nodes.size(); ++k) {
        const Point& p = n.nodes[k];
        const Point& q = n.nodes[k + 1];
        const double s0 = std::min(l.along(p), l.along(q)), s1 = std::max(l.along(p), l.along(q));
        const bool on_edge =
            std::any_of(n.along.begin(), n.along.end(), [&](const auto& r) { return r.first <= s0 && s1 <= r.second; });
        if (on_edge || tree.contains({(p.x + q.x) / 2.0, (p.y + q.y) / 2.0})) {
            const double dx = q.x - p.x, dy = q.y - p.y;
            total += std::sqrt(dx * dx + dy * dy);
        }
    }
    return total;
}

// Whether a stretch between two crossings is long enough that its middle lies clear of every
// edge, given that no vertex lies near the line.
bool clear(double t0, double t1) { return t1 - t0 > 1e-9; }

}  // namespace

// With no vertex within `near` of x, every edge the line meets spans the strip of x, and the
// ray test at the middle of each stretch long enough, whose errors stay below what `near` and
// the spacing leave, finds the stretches outside and inside in turn from a, which lies beyond
// the piece's box. Only the last stretch may be short: where b lies on an edge (the drop's own
// piece), the crossing there can fall just short of b, and the ray test decides as before.
std::optional<double> vertical_crossing(const Point& a, const Point& b, const Slabs& slabs, const EdgeTree& tree,
                                        const Box& box) {
    const Lead l = lead_of(a, b);
    const double len = std::abs(b.y - a.y);
    const bool a_beyond = a.y > box.max_y + 1e-9 * len || a.y < box.min_y - 1e-9 * len;
    const bool b_beyond =
        (b.y > box.max_y + 1e-9 * len || b.y < box.min_y - 1e-9 * len) && (b.y > box.max_y) != (a.y > box.max_y);
    if (a.x != b.x || slabs.empty() || !a_beyond) return std::nullopt;
    const std::vector<double>& xs = slabs.xs();
    const double x = a.x;
    const double near = 1e-6 * (1.0 + std::abs(x) + 2.0 * (box.max_x - box.min_x));
    if (x < xs.front() - near || x > xs.back() + near) return 0.0;
    const size_t s = static_cast<size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
    if (s == 0 || s == xs.size() || !(x - xs[s - 1] > near && xs[s] - x > near)) return std::nullopt;
    Params ts;
    ts.push_back(0.0);
    ts.push_back(1.0);
    for (const Slabs::Edge* e = slabs.begin(s - 1); e != slabs.end(s - 1); ++e) {
        const double den = l.ab.x * (e->q.y - e->p.y) - l.ab.y * (e->q.x - e->p.x);
        if (const auto t = crossing_at(l, e->p, e->q, den)) ts.push_back(*t);
    }
    sort_params(ts);
    if (b_beyond && ts.size() % 2 != 0) return std::nullopt;
    double inside = 0.0;
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
        const bool last = k + 2 == ts.size();
        if (!clear(ts[k], ts[k + 1]) && (!last || b_beyond)) return std::nullopt;
        const double m = (ts[k] + ts[k + 1]) / 2.0;
        const bool in =
            clear(ts[k], ts[k + 1]) ? k % 2 == 1 : ts[k + 1] > ts[k] && tree.contains({x, l.a.y + l.ab.y * m});
        if (in) inside += ts[k + 1] - ts[k];
    }
    return inside * len;  // dist(a, b) of an upright segment, to the bit
}

std::optional<double> vertical_along_edges(const Point& a, const Point& b, const EdgeTree& rings, const Box& box) {
    const Lead l = lead_of(a, b);
    const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y), len = hi - lo;
    if (a.x != b.x || !(box.min_y > lo + 1e-9 * len && box.max_y < hi - 1e-9 * len)) return std::nullopt;
    SmallVector<uint32_t, 32> leaves;
    rings.leaves_overlapping(l.near, leaves);
    Params ts;
    if (crossing_params(l, rings, leaves, ts) != Meeting::along_edge) return std::nullopt;
    const Noding n = node_segment(l, rings, leaves);
    const size_t k = n.nodes.size();
    if (n.computed || k < 4) return std::nullopt;
    // The stretches from a and to b then lie beyond the box, outside whatever a and b are.
    const double first = n.nodes[1].y, last = n.nodes[k - 2].y;
    if (!((first == box.max_y && last == box.min_y) || (first == box.min_y && last == box.max_y))) return std::nullopt;
    return noded_length(l, rings, n);
}

std::optional<double> piece_crossing(const Point& a, const Point& b, const EdgeTree& rings, bool along_edges) {
    const Lead l = lead_of(a, b);
    SmallVector<uint32_t, 32> leaves;
    rings.leaves_overlapping(l.near, leaves);
    Params ts;
    ts.push_back(0.0);
    ts.push_back(1.0);
    switch (crossing_params(l, rings, leaves, ts)) {
        case Meeting::crossings:
            return crossed_length(l, ts, rings);
        case Meeting::along_edge:
            if (along_edges) return noded_length(l, rings, node_segment(l, rings, leaves));
            break;
        case Meeting::ill:
            break;
    }
    return std::nullopt;
}

}  // namespace geometry
