#include "kerf.h"

#include <algorithm>
#include <cmath>

namespace geometry {

namespace {

// Our closed test allows the last point to miss the first by up to SAME_POINT; GEOS wants
// the ring closed exactly.
Polyline exact_ring(const Polyline& r) {
    Polyline out = r;
    if (!out.empty()) out.back() = out.front();
    return out;
}

geos::Geom repaired_polygon(const geos::Context& ctx, const Polyline& shell, const Polys& holes = {}) {
    Polys exact_holes;
    exact_holes.reserve(holes.size());
    for (const Polyline& h : holes) exact_holes.push_back(exact_ring(h));
    return ctx.polygon(exact_ring(shell), exact_holes).buffer(0.0);
}

Polys open_polylines(const Polys& polys) {
    Polys out;
    for (const Polyline& p : polys) {
        if (!is_closed(p)) out.push_back(p);
    }
    return out;
}

}  // namespace

geos::Geom polys_to_geom(const geos::Context& ctx, const Polys& polys) {
    geos::Geom area;
    for (const Polyline& p : polys) {
        if (!is_closed(p)) continue;
        geos::Geom g = repaired_polygon(ctx, p);
        if (g.is_empty()) continue;
        area = area.is_null() ? std::move(g) : area.sym_difference(g);
    }
    return area;
}

Polys geom_to_polys(const geos::Geom& geom) {
    Polys out;
    for (const Polys& rings : geom.polygons()) out.insert(out.end(), rings.begin(), rings.end());
    return out;
}

Polys apply_kerf(const Polys& polys, double kerf) {
    if (std::abs(kerf) < 1e-9) return polys;
    const geos::Context ctx;
    const geos::Geom area = polys_to_geom(ctx, polys);
    if (area.is_empty()) return polys;
    Polys out = geom_to_polys(area.buffer(kerf / 2.0, 8));
    const Polys open = open_polylines(polys);
    out.insert(out.end(), open.begin(), open.end());
    return out;
}

bool point_in_poly(const Point& pt, const Polyline& poly) {
    bool inside = false;
    const size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = poly[i];
        const Point& b = poly[j];
        if ((a.y > pt.y) != (b.y > pt.y)) {
            const double xc = (b.x - a.x) * (pt.y - a.y) / (b.y - a.y) + a.x;
            if (pt.x < xc) inside = !inside;
        }
    }
    return inside;
}

double _ring_area(const Polyline& r) {
    double s = 0.0;
    for (size_t k = 0; k + 1 < r.size(); ++k) s += r[k].x * r[k + 1].y - r[k + 1].x * r[k].y;
    return std::abs(s / 2.0);
}

Box _bb(const Polyline& r) { return bbox({r}); }

bool _bb_inside(const Box& a, const Box& b) {
    return a.min_x >= b.min_x && a.min_y >= b.min_y && a.max_x <= b.max_x && a.max_y <= b.max_y;
}

namespace {

struct Nesting {
    std::vector<int> depth;
    std::vector<int> parent;  // -1: none
};

// Depth and smallest container of every ring; cheap tests first.
Nesting nest_rings(const Polys& rings) {
    const size_t n = rings.size();
    std::vector<Box> box(n);
    std::vector<double> area(n);
    for (size_t i = 0; i < n; ++i) {
        box[i] = _bb(rings[i]);
        area[i] = _ring_area(rings[i]);
    }
    Nesting nest{std::vector<int>(n, 0), std::vector<int>(n, -1)};
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            if (i == j || !(area[j] > area[i]) || !_bb_inside(box[i], box[j])) continue;
            if (!point_in_poly(rings[i].front(), rings[j])) continue;
            ++nest.depth[i];
            int& parent = nest.parent[i];
            if (parent < 0 || area[j] < area[static_cast<size_t>(parent)]) parent = static_cast<int>(j);
        }
    }
    return nest;
}

void set_material(const geos::Context& ctx, Piece& pc) {
    try {
        geos::Geom g = repaired_polygon(ctx, pc.outer, pc.holes);
        if (!g.is_empty()) pc.poly = std::move(g);
    } catch (const geos::GeosError&) {
        // A piece without a usable polygon holds no material; the planner copes.
    }
    if (!pc.poly.is_null()) pc.bounds = pc.poly.bounds();
}

}  // namespace

std::vector<Piece> _build_pieces(const geos::Context& ctx, const Polys& closed) {
    const Nesting nest = nest_rings(closed);
    const size_t n = closed.size();
    std::vector<int> piece_of(n, -1);
    std::vector<Piece> pieces;
    for (size_t i = 0; i < n; ++i) {
        if (nest.depth[i] % 2 != 0) continue;
        piece_of[i] = static_cast<int>(pieces.size());
        Piece pc;
        pc.kind = "closed";
        pc.outer = closed[i];
        pc.depth = nest.depth[i];
        pieces.push_back(std::move(pc));
    }
    for (size_t i = 0; i < n; ++i) {
        const int parent = nest.parent[i];
        if (nest.depth[i] % 2 == 0 || parent < 0) continue;
        const int owner = piece_of[static_cast<size_t>(parent)];
        if (owner >= 0) pieces[static_cast<size_t>(owner)].holes.push_back(closed[i]);
    }
    for (Piece& pc : pieces) set_material(ctx, pc);
    return pieces;
}

}  // namespace geometry
