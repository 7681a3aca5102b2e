#include "edge_index.h"

#include <array>
#include <numeric>

namespace geometry {

namespace {

Box unite(const Box& a, const Box& b) {
    return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
            std::max(a.max_y, b.max_y)};
}

bool overlap(const Box& a, const Box& b) {
    return !(a.min_x > b.max_x || a.max_x < b.min_x || a.min_y > b.max_y || a.max_y < b.min_y);
}

Box box_of_points(const Polyline& pts, size_t first, size_t last) {
    Box b{pts[first].x, pts[first].y, pts[first].x, pts[first].y};
    for (size_t i = first + 1; i <= last; ++i) b = unite(b, {pts[i].x, pts[i].y, pts[i].x, pts[i].y});
    return b;
}

}  // namespace

// ---- Edge tree ----

EdgeTree::EdgeTree(Polys rings) : rings_(std::move(rings)) {
    for (uint32_t r = 0; r < rings_.size(); ++r) {
        const Polyline& pts = rings_[r];
        for (size_t k = 0; k * RUN + 1 < pts.size(); ++k) {
            const size_t end = std::min((k + 1) * RUN, pts.size() - 1);
            leaves_.push_back(
                {box_of_points(pts, k * RUN, end), r, static_cast<uint32_t>(k * RUN), static_cast<uint32_t>(end)});
        }
    }
    // Groups of FAN, level by level, until one level holds at most FAN nodes.
    std::vector<Box> below;
    for (const Leaf& l : leaves_) below.push_back(l.box);
    while (below.size() > 1) {
        std::vector<Node> level;
        for (size_t k = 0; k < below.size(); k += FAN) {
            const size_t end = std::min(k + FAN, below.size());
            Box b = below[k];
            for (size_t i = k + 1; i < end; ++i) b = unite(b, below[i]);
            level.push_back({b, static_cast<uint32_t>(k), static_cast<uint32_t>(end)});
        }
        below.clear();
        for (const Node& n : level) below.push_back(n.box);
        levels_.push_back(std::move(level));
        if (levels_.back().size() <= FAN) break;
    }
}

// Depth first from the top level; `keep` judges a box, `visit` takes each kept leaf.
template <class Keep, class Visit>
void EdgeTree::descend(const Keep& keep, const Visit& visit) const {
    if (levels_.empty()) {
        for (uint32_t i = 0; i < leaves_.size(); ++i) {
            if (keep(leaves_[i].box)) visit(i);
        }
        return;
    }
    struct Entry {
        uint32_t level;
        uint32_t index;
    };
    // Depth first, at most FAN entries wait per level: far fewer than this for any tree that fits in memory.
    std::array<Entry, 32 * FAN> stack;
    size_t size = 0;
    const uint32_t top = static_cast<uint32_t>(levels_.size() - 1);
    for (uint32_t i = static_cast<uint32_t>(levels_[top].size()); i-- > 0;) stack[size++] = {top, i};
    while (size > 0) {
        const Entry e = stack[--size];
        const Node& n = levels_[e.level][e.index];
        if (!keep(n.box)) continue;
        for (uint32_t c = n.end; c-- > n.begin;) {
            if (e.level > 0) {
                stack[size++] = {e.level - 1, c};
            } else if (keep(leaves_[c].box)) {
                visit(c);
            }
        }
    }
}

void EdgeTree::leaves_overlapping(const Box& box, SmallVector<uint32_t, 32>& out) const {
    descend([&](const Box& b) { return overlap(b, box); }, [&](uint32_t leaf) { out.push_back(leaf); });
}

bool EdgeTree::contains(const Point& p) const {
    bool in = false;
    // A box wholly above, below or left of the ray holds no edge that toggles.
    const auto keep = [&](const Box& b) { return !(b.min_y > p.y || b.max_y <= p.y || b.max_x + 1e-9 < p.x); };
    descend(keep, [&](uint32_t leaf) {
        const Leaf& l = leaves_[leaf];
        const Polyline& pts = rings_[l.ring];
        for (uint32_t i = l.begin; i < l.end; ++i) {
            const Point& pi = pts[i + 1];
            const Point& pj = pts[i];
            if ((pi.y > p.y) != (pj.y > p.y)) {
                const double xc = (pj.x - pi.x) * (p.y - pi.y) / (pj.y - pi.y) + pi.x;
                if (p.x < xc) in = !in;
            }
        }
    });
    return in;
}

// ---- Strips for vertical lines ----

namespace {

// For every point of every ring, in ring order, the index of its x among the sorted distinct xs.
std::vector<uint32_t> ranks_of(const Polys& rings, const std::vector<double>& xs) {
    std::vector<uint32_t> out;
    for (const Polyline& r : rings) {
        for (const Point& p : r) {
            out.push_back(static_cast<uint32_t>(std::lower_bound(xs.begin(), xs.end(), p.x) - xs.begin()));
        }
    }
    return out;
}

// Calls f(strip, p, q) for every strip that the edge p-q spans, edge by edge in ring order.
template <class F>
void each_spanned_strip(const Polys& rings, const std::vector<uint32_t>& rank, const F& f) {
    size_t at = 0;
    for (const Polyline& r : rings) {
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            const uint32_t a = rank[at + i], b = rank[at + i + 1];
            for (uint32_t s = std::min(a, b); s < std::max(a, b); ++s) f(s, r[i], r[i + 1]);
        }
        at += r.size();
    }
}

}  // namespace

Slabs::Slabs(const EdgeTree& tree) {
    size_t edges = 0;
    for (const Polyline& r : tree.rings()) {
        for (const Point& p : r) xs_.push_back(p.x);
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            if (r[i].x == r[i + 1].x) upright_.push_back(r[i].x);
        }
        edges += r.empty() ? 0 : r.size() - 1;
    }
    std::sort(upright_.begin(), upright_.end());
    upright_.erase(std::unique(upright_.begin(), upright_.end()), upright_.end());
    std::sort(xs_.begin(), xs_.end());
    xs_.erase(std::unique(xs_.begin(), xs_.end()), xs_.end());
    if (xs_.size() < 2) return;
    const std::vector<uint32_t> rank = ranks_of(tree.rings(), xs_);
    first_.assign(xs_.size(), 0);
    each_spanned_strip(tree.rings(), rank, [&](uint32_t s, const Point&, const Point&) { ++first_[s + 1]; });
    std::partial_sum(first_.begin(), first_.end(), first_.begin());
    // Shapes whose edges span most strips (combs, spirals) would grow this quadratically.
    if (first_.back() > 64 * edges + 1024) {
        xs_.clear();
        first_.clear();
        return;
    }
    edges_.resize(first_.back());
    std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
    each_spanned_strip(tree.rings(), rank, [&](uint32_t s, const Point& p, const Point& q) {
        edges_[fill[s]++] = {p, q};
    });
}

// ---- Floors of the strips ----

namespace {

// Where the edge p-q, which spans the strip, lies at x.
double y_at(const Slabs::Edge& e, double x) { return e.p.y + (e.q.y - e.p.y) * (x - e.p.x) / (e.q.x - e.p.x); }

// The length inside of an upright line at both ends of one strip, by the even-odd rule, or 0
// when the edges do not keep one order strictly from end to end. `ys` is room to work in.
double strip_floor(const Slabs::Edge* first, const Slabs::Edge* last, double x0, double x1,
                   std::vector<std::pair<double, double>>& ys) {
    const size_t m = static_cast<size_t>(last - first);
    if (m == 0 || m % 2 != 0) return 0.0;
    if (m == 2) {
        const double a0 = y_at(first[0], x0), a1 = y_at(first[0], x1), b0 = y_at(first[1], x0), b1 = y_at(first[1], x1);
        if ((a0 < b0) != (a1 < b1) || a0 == b0 || a1 == b1) return 0.0;
        return std::max(0.0, std::min(std::abs(b0 - a0), std::abs(b1 - a1)));
    }
    ys.clear();
    for (const Slabs::Edge* e = first; e != last; ++e) ys.emplace_back(y_at(*e, x0), y_at(*e, x1));
    std::sort(ys.begin(), ys.end());
    double at0 = 0.0, at1 = 0.0;
    for (size_t k = 0; k < m; ++k) {
        if (k > 0 && !(ys[k].first > ys[k - 1].first && ys[k].second > ys[k - 1].second)) return 0.0;
        const double sign = k % 2 == 0 ? -1.0 : 1.0;
        at0 += sign * ys[k].first;
        at1 += sign * ys[k].second;
    }
    return std::max(0.0, std::min(at0, at1));
}

}  // namespace

SlabFloors::SlabFloors(const Slabs& slabs) {
    if (slabs.empty()) return;
    xs_ = slabs.xs();
    const size_t strips = xs_.size() - 1;
    floor_.reserve(strips);
    std::vector<std::pair<double, double>> ys;
    for (size_t s = 0; s < strips; ++s)
        floor_.push_back(strip_floor(slabs.begin(s), slabs.end(s), xs_[s], xs_[s + 1], ys));
    // Buckets of equal width over the strips, each with the strip where it begins.
    step_ = (xs_.back() - xs_.front()) / static_cast<double>(2 * strips);
    if (!(step_ > 0.0)) return;
    size_t above = 0;  // upper_bound of the bucket's left end, walked along with it
    for (size_t b = 0; b < 2 * strips; ++b) {
        const double x = xs_.front() + step_ * static_cast<double>(b);
        while (above < xs_.size() && xs_[above] <= x) ++above;
        bucket_.push_back(static_cast<uint32_t>(above));
    }
}

double SlabFloors::at(double x) const {
    size_t from = 0;
    return at(x, from);
}

// The strip of x is the one upper_bound finds: the last whose left end is at most x. Where to
// start looking (the bucket, or the last answer) cannot change the answer.
double SlabFloors::at(double x, size_t& from) const {
    if (floor_.empty() || !(x >= xs_.front() && x <= xs_.back())) return 0.0;
    size_t s = from;
    if (s == 0 && !bucket_.empty()) {
        // Not below 0, so truncation is the floor.
        const double b = std::min((x - xs_.front()) / step_, static_cast<double>(bucket_.size() - 1));
        s = bucket_[static_cast<size_t>(b)];
    }
    while (s > 0 && xs_[s - 1] > x) --s;
    while (s < xs_.size() && xs_[s] <= x) ++s;
    from = s;
    return floor_[std::min(s, floor_.size()) - 1];
}

// One walk over the strips along the ends, each strip found as at() finds it.
void SlabFloors::add_along(const std::vector<Point>& ends, double lo_x, double hi_x, double margin,
                           std::vector<double>& sums) const {
    if (floor_.empty()) return;
    size_t s = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
        const double x = ends[k].x;
        if (!(x > lo_x && x >= xs_.front())) continue;
        if (!(x < hi_x && x <= xs_.back())) break;
        if (s == 0) {
            at(x, s);
        } else {
            while (s < xs_.size() && xs_[s] <= x) ++s;
        }
        sums[k] += std::max(0.0, floor_[std::min(s, floor_.size()) - 1] - margin);
    }
}

// ---- Piece grid ----

PieceGrid::PieceGrid(const std::vector<std::optional<Box>>& boxes) {
    std::optional<Box> all;
    size_t n = 0;
    for (const auto& b : boxes) {
        if (!b) continue;
        all = all ? unite(*all, *b) : *b;
        ++n;
    }
    if (!all) return;
    const double w = all->max_x - all->min_x, h = all->max_y - all->min_y;
    // About one cell per piece, and never so fine that the grid outgrows the drawing's pieces.
    cell_ = std::sqrt(w * h / static_cast<double>(n));
    cell_ = std::max({cell_, std::max(w, h) / 4096.0, 1e-6 * (1.0 + std::max(w, h))});
    x_ = {all->min_x, std::max(1, static_cast<int>(std::ceil(w / cell_)))};
    y_ = {all->min_y, std::max(1, static_cast<int>(std::ceil(h / cell_)))};
    rect_.assign(boxes.size(), CellRect{0, 0, -1, -1});
    const size_t cells = static_cast<size_t>(x_.count) * static_cast<size_t>(y_.count);
    first_.assign(cells + 1, 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i]) continue;
        const Box& b = *boxes[i];
        rect_[i] = {cell_of(x_, b.min_x), cell_of(y_, b.min_y), cell_of(x_, b.max_x), cell_of(y_, b.max_y)};
    }
    // Two passes: count per cell, then fill in piece order.
    auto each_cell = [&](const CellRect& r, auto&& f) {
        for (int row = r.r0; row <= r.r1; ++row) {
            for (int col = r.c0; col <= r.c1; ++col) f(static_cast<size_t>(row) * x_.count + static_cast<size_t>(col));
        }
    };
    for (const CellRect& r : rect_) each_cell(r, [&](size_t c) { ++first_[c + 1]; });
    std::partial_sum(first_.begin(), first_.end(), first_.begin());
    ids_.resize(first_.back());
    std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
    for (uint32_t i = 0; i < rect_.size(); ++i) each_cell(rect_[i], [&](size_t c) { ids_[fill[c]++] = i; });
}

void PieceGrid::overlapping(const Box& box, std::vector<uint32_t>& out) const {
    if (ids_.empty()) return;
    const CellRect q{cell_of(x_, box.min_x), cell_of(y_, box.min_y), cell_of(x_, box.max_x), cell_of(y_, box.max_y)};
    for (int row = q.r0; row <= q.r1; ++row) {
        for (int col = q.c0; col <= q.c1; ++col) {
            const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(x_.count) + static_cast<size_t>(col);
            for (uint32_t k = first_[cell]; k < first_[cell + 1]; ++k) {
                // A piece is taken in the first cell where its cells and the box's meet.
                const CellRect& r = rect_[ids_[k]];
                if (col == std::max(r.c0, q.c0) && row == std::max(r.r0, q.r0)) out.push_back(ids_[k]);
            }
        }
    }
}

}  // namespace geometry
