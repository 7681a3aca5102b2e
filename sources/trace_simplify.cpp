#include "trace_simplify.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "image_trace.h"

namespace sources {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
namespace geos = geometry::geos;

namespace tracing {

namespace {

// One polygon as a polygon, several as a collection of them.
geos::Geom as_geometry(const geos::Context& ctx, const std::vector<Polys>& polygons) {
    auto polygon = [&](const Polys& p) { return ctx.polygon(p.front(), Polys(p.begin() + 1, p.end())); };
    if (polygons.size() == 1) return polygon(polygons.front());
    std::vector<geos::Geom> parts;
    for (const Polys& p : polygons) parts.push_back(polygon(p));
    return ctx.collection(std::move(parts));
}

void append_rings(const geos::Geom& g, Polys& out) {
    for (Polys& poly : g.polygons())
        for (Polyline& ring : poly)
            if (ring.size() >= 4) out.push_back(std::move(ring));
}

// Distance from p to the segment a-b, computed as GEOS computes it, so that the farthest
// point and the tolerance test come out the same to the last bit.
double segment_distance(const Point& p, const Point& a, const Point& b) {
    if (a.x == b.x && a.y == b.y) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    if (r <= 0.0) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    if (r >= 1.0) return std::sqrt((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y));
    const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) / len2;
    return std::fabs(s) * std::sqrt(len2);
}

// The first point strictly farthest from the chord i-j, and its distance.
// Computes segment_distance with what does not change along the stretch worked out once.
std::pair<std::size_t, double> farthest_point(const Polyline& pts, std::size_t i, std::size_t j) {
    const Point a = pts[i];
    const Point b = pts[j];
    const double ex = b.x - a.x;
    const double ey = b.y - a.y;
    const double len2 = ex * ex + ey * ey;
    const double len = std::sqrt(len2);
    std::size_t at = i;
    double far = -1.0;
    for (std::size_t k = i + 1; k < j; ++k) {
        const Point& p = pts[k];
        double d = 0.0;
        const double r = len2 == 0.0 ? 0.0 : ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
        if (r <= 0.0)
            d = std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
        else if (r >= 1.0)
            d = std::sqrt((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y));
        else
            d = std::fabs(((a.y - p.y) * ex - (a.x - p.x) * ey) / len2) * len;
        if (d > far) {
            far = d;
            at = k;
        }
    }
    return {at, far};
}

// Cuts a stretch at its farthest point for as long as that lies beyond the tolerance.
void cut_beyond_tolerance(const Polyline& pts, std::size_t i, std::size_t j, double tol,
                          std::vector<std::size_t>& cuts) {
    if (j - i > 1) {
        const auto [at, far] = farthest_point(pts, i, j);
        if (far > tol) {
            cut_beyond_tolerance(pts, i, at, tol, cuts);
            cut_beyond_tolerance(pts, at, j, tol, cuts);
            return;
        }
    }
    cuts.push_back(j);
}

// Where GEOS's topology-preserving simplifier will cut a closed ring whatever the topology:
// at the vertex farthest from the start, then each part at its farthest point while that lies
// beyond the tolerance. Empty when a half of the ring lies within the tolerance, since on
// such small rings the simplifier also cuts to keep four points.
std::vector<std::size_t> forced_cuts(const Polyline& ring, double tol) {
    const std::size_t last = ring.size() - 1;
    const auto [mid, far] = farthest_point(ring, 0, last);
    if (far <= tol || farthest_point(ring, 0, mid).second <= tol || farthest_point(ring, mid, last).second <= tol)
        return {};
    std::vector<std::size_t> cuts{0};
    cut_beyond_tolerance(ring, 0, mid, tol, cuts);
    cut_beyond_tolerance(ring, mid, last, tol, cuts);
    return cuts;
}

// A stretch of a ring between two points: a segment of it, or a chord the simplifier puts
// in place of the points from `first` to `last`.
struct Stretch {
    Point a, b;
    std::size_t ring = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    bool chord = false;
};

// Closer than this, two stretches might touch; far beyond rounding at pixel coordinates.
constexpr double NEAR = 1e-7;

double stretches_distance(const Stretch& s, const Stretch& t) {
    const double d = std::min({segment_distance(s.a, t.a, t.b), segment_distance(s.b, t.a, t.b),
                               segment_distance(t.a, s.a, s.b), segment_distance(t.b, s.a, s.b)});
    if (d <= NEAR) return d;
    auto side = [](const Point& p, const Point& q, const Point& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x) > 0;
    };
    const bool cross = side(s.a, s.b, t.a) != side(s.a, s.b, t.b) && side(t.a, t.b, s.a) != side(t.a, t.b, s.b);
    return cross ? 0.0 : d;
}

// Whether a chord may meet a stretch anywhere but at an end both share.
bool may_meet(const Stretch& c, const Stretch& s) {
    const bool at_a = c.a == s.a || c.a == s.b;
    const bool at_b = c.b == s.a || c.b == s.b;
    if (at_a && at_b) return true;
    if (!at_a && !at_b) return stretches_distance(c, s) <= NEAR;
    // Sharing one end, they meet again only when they run along each other.
    const Point& own = at_a ? c.b : c.a;
    const Point& other = (s.a == c.a || s.a == c.b) ? s.b : s.a;
    return segment_distance(other, c.a, c.b) <= NEAR || segment_distance(own, s.a, s.b) <= NEAR;
}

// Stretches filed by the grid cells they cross.
class StretchGrid {
 public:
    // Cells of `cell` pixels, larger when needed to keep the grid within 512 cells a side.
    StretchGrid(const std::vector<Stretch>& items, double cell) : items_(items), stamp_(items.size(), 0) {
        geometry::Box b{items[0].a.x, items[0].a.y, items[0].a.x, items[0].a.y};
        for (const Stretch& s : items)
            for (const Point& p : {s.a, s.b}) {
                b.min_x = std::min(b.min_x, p.x);
                b.min_y = std::min(b.min_y, p.y);
                b.max_x = std::max(b.max_x, p.x);
                b.max_y = std::max(b.max_y, p.y);
            }
        cell_ = std::max(cell, std::max(b.max_x - b.min_x, b.max_y - b.min_y) / 512);
        x0_ = b.min_x - cell_;
        y0_ = b.min_y - cell_;
        cols_ = static_cast<int>((b.max_x - x0_) / cell_) + 2;
        rows_ = static_cast<int>((b.max_y - y0_) / cell_) + 2;
        // Filed in one array, cell after cell: count, then place.
        start_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_) + 1, 0);
        for (const Stretch& item : items) for_cells(item, [&](std::size_t cell) { ++start_[cell + 1]; });
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        filed_.resize(start_.back());
        std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
        for (std::size_t k = 0; k < items.size(); ++k)
            for_cells(items[k], [&](std::size_t cell) { filed_[next[cell]++] = k; });
    }

    // Calls visit(item) once for every stretch filed in a cell that `s` crosses.
    template <class Visit>
    bool any_near(const Stretch& s, Visit visit) {
        ++round_;
        bool found = false;
        for_cells(s, [&](std::size_t cell) {
            for (std::size_t at = start_[cell]; at < start_[cell + 1] && !found; ++at) {
                const std::size_t k = filed_[at];
                if (stamp_[k] == round_) continue;
                stamp_[k] = round_;
                found = visit(items_[k]);
            }
        });
        return found;
    }

 private:
    template <class F>
    void for_cells(const Stretch& s, F f) {
        const int c0 = cell_of(std::min(s.a.x, s.b.x) - NEAR, x0_);
        const int c1 = cell_of(std::max(s.a.x, s.b.x) + NEAR, x0_);
        const int r0 = cell_of(std::min(s.a.y, s.b.y) - NEAR, y0_);
        const int r1 = cell_of(std::max(s.a.y, s.b.y) + NEAR, y0_);
        const double reach = cell_ * 0.7072 + NEAR;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const Point centre{x0_ + (c + 0.5) * cell_, y0_ + (r + 0.5) * cell_};
                if (c1 > c0 && r1 > r0 && segment_distance(centre, s.a, s.b) > reach) continue;
                f(static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c));
            }
    }
    int cell_of(double v, double origin) const { return static_cast<int>((v - origin) / cell_); }

    const std::vector<Stretch>& items_;
    double cell_ = 0;
    double x0_ = 0, y0_ = 0;
    int cols_ = 0, rows_ = 0;
    std::vector<std::size_t> start_;  // per cell, where its stretches begin in filed_
    std::vector<std::size_t> filed_;
    std::vector<unsigned> stamp_;
    unsigned round_ = 0;
};

// True when no chord between the cuts comes near any segment outside its own stretch or any
// other chord. Then the simplifier finds nothing in the way of any chord and keeps every one.
bool chords_clear(const Polys& rings, const std::vector<std::vector<std::size_t>>& cuts) {
    std::vector<Stretch> items;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        for (std::size_t k = 0; k + 1 < rings[r].size(); ++k)
            items.push_back({rings[r][k], rings[r][k + 1], r, k, k + 1, false});
        for (std::size_t k = 0; k + 1 < cuts[r].size(); ++k)
            if (cuts[r][k + 1] - cuts[r][k] > 1)
                items.push_back({rings[r][cuts[r][k]], rings[r][cuts[r][k + 1]], r, cuts[r][k], cuts[r][k + 1], true});
    }
    StretchGrid grid(items, 2.0);
    for (const Stretch& c : items) {
        if (!c.chord) continue;
        const bool blocked = grid.any_near(c, [&](const Stretch& s) {
            if (&s == &c) return false;
            if (!s.chord && s.ring == c.ring && s.first >= c.first && s.last <= c.last) return false;
            return may_meet(c, s);
        });
        if (blocked) return false;
    }
    return true;
}

Polys cut_points(const Polys& rings, const std::vector<std::vector<std::size_t>>& cuts) {
    Polys out;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        Polyline ring;
        for (std::size_t k : cuts[r]) ring.push_back(rings[r][k]);
        out.push_back(std::move(ring));
    }
    return out;
}

// GEOS's simplifier given the stretches between the cuts as lines, which it takes in the
// same order and against the same segments as the rings.
Polys simplified_stretches(const geos::Context& ctx, const Polys& rings,
                           const std::vector<std::vector<std::size_t>>& cuts, double tol) {
    std::vector<geos::Geom> lines;
    for (std::size_t r = 0; r < rings.size(); ++r)
        for (std::size_t k = 0; k + 1 < cuts[r].size(); ++k)
            lines.push_back(
                ctx.line_string(Polyline(rings[r].begin() + static_cast<std::ptrdiff_t>(cuts[r][k]),
                                         rings[r].begin() + static_cast<std::ptrdiff_t>(cuts[r][k + 1]) + 1)));
    const std::vector<Polyline> simple = ctx.collection(std::move(lines)).topology_preserve_simplify(tol).lines();
    Polys out;
    auto line = simple.begin();
    for (const std::vector<std::size_t>& c : cuts) {
        Polyline ring{line->front()};
        for (std::size_t k = 0; k + 1 < c.size(); ++k, ++line) ring.insert(ring.end(), line->begin() + 1, line->end());
        out.push_back(std::move(ring));
    }
    return out;
}
}  // namespace

// GEOS's topology-preserving simplification of the polygons, as their rings. The cuts the
// simplifier makes whatever the topology are made here; when no chord between them meets
// anything the result is those cut points, otherwise the simplifier gets the stretches
// between them. Rings too small to cut go the plain way.
Polys topology_preserving_rings(const geos::Context& ctx, const std::vector<Polys>& polygons, double tol) {
    Polys rings;
    std::vector<std::vector<std::size_t>> cuts;
    for (const Polys& poly : polygons)
        for (const Polyline& ring : poly) {
            cuts.push_back(forced_cuts(ring, tol));
            if (cuts.back().empty()) {
                Polys out;
                append_rings(as_geometry(ctx, polygons).topology_preserve_simplify(tol), out);
                return out;
            }
            rings.push_back(ring);
        }
    Polys out = chords_clear(rings, cuts) ? cut_points(rings, cuts) : simplified_stretches(ctx, rings, cuts, tol);
    out.erase(std::remove_if(out.begin(), out.end(), [](const Polyline& r) { return r.size() < 4; }), out.end());
    return out;
}

}  // namespace tracing

Polys _topology_preserving_rings(const std::vector<Polys>& polygons, double tol) {
    const geos::Context ctx;
    return tracing::topology_preserving_rings(ctx, polygons, tol);
}

}  // namespace sources
