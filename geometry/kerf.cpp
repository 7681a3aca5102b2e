#include "kerf.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "edge_index.h"
#include "zero_buffer.h"

namespace geometry {

namespace {

// Our closed test allows the last point to miss the first by up to SAME_POINT; GEOS wants
// the ring closed exactly.
Polyline exact_ring(const Polyline& r) {
    Polyline out = r;
    if (!out.empty()) out.back() = out.front();
    return out;
}

// A zero-width buffer; rings that cannot need its repair are given the buffer's form directly.
geos::Geom repaired_polygon(const geos::Context& ctx, const Polyline& shell, const Polys& holes = {}) {
    Polys exact_holes;
    exact_holes.reserve(holes.size());
    for (const Polyline& h : holes) exact_holes.push_back(exact_ring(h));
    const Polyline exact_shell = exact_ring(shell);
    if (auto rings = clean_buffer_rings(exact_shell, exact_holes)) {
        const Polyline outer = std::move(rings->front());
        rings->erase(rings->begin());
        return ctx.polygon(outer, *rings);
    }
    return ctx.polygon(exact_shell, exact_holes).buffer(0.0);
}

Polys open_polylines(const Polys& polys) {
    Polys out;
    for (const Polyline& p : polys) {
        if (!is_closed(p)) out.push_back(p);
    }
    return out;
}

}  // namespace

namespace {

struct AreaRing {
    geos::Geom g;  // repaired polygon of one closed polyline
    Box box;
};

std::vector<AreaRing> area_rings(const geos::Context& ctx, const Polys& polys) {
    std::vector<AreaRing> out;
    for (const Polyline& p : polys) {
        if (!is_closed(p)) continue;
        geos::Geom g = repaired_polygon(ctx, p);
        if (g.is_empty()) continue;
        const Box b = g.bounds().value_or(Box{});
        out.push_back({std::move(g), b});
    }
    return out;
}

size_t find_root(std::vector<size_t>& parent, size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Groups of rings whose boxes, grown by `reach`, overlap directly or through others; each
// group in input order, groups in the order of their first ring. Rings of different
// groups lie more than 2 * reach apart, so they never meet in an overlay or an offset.
std::vector<std::vector<size_t>> clusters(const std::vector<AreaRing>& rings, double reach) {
    const size_t n = rings.size();
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t{0});
    std::vector<size_t> by_x(n);
    std::iota(by_x.begin(), by_x.end(), size_t{0});
    std::sort(by_x.begin(), by_x.end(), [&](size_t a, size_t b) { return rings[a].box.min_x < rings[b].box.min_x; });
    for (size_t k = 0; k < n; ++k) {
        const Box& a = rings[by_x[k]].box;
        for (size_t m = k + 1; m < n; ++m) {
            const Box& b = rings[by_x[m]].box;
            if (b.min_x - reach > a.max_x + reach) break;
            if (b.min_y - reach > a.max_y + reach || b.max_y + reach < a.min_y - reach) continue;
            parent[find_root(parent, by_x[k])] = find_root(parent, by_x[m]);
        }
    }
    std::vector<std::vector<size_t>> groups;
    std::vector<size_t> group_of(n, n);
    for (size_t i = 0; i < n; ++i) {
        const size_t r = find_root(parent, i);
        if (group_of[r] == n) {
            group_of[r] = groups.size();
            groups.emplace_back();
        }
        groups[group_of[r]].push_back(i);
    }
    return groups;
}

// The even-odd area of one group: symmetric differences in input order.
geos::Geom fold(std::vector<AreaRing>& rings, const std::vector<size_t>& group) {
    geos::Geom area = std::move(rings[group.front()].g);
    for (size_t k = 1; k < group.size(); ++k) area = area.sym_difference(rings[group[k]].g);
    return area;
}

}  // namespace

// Symmetric differences of one ring at a time make the even-odd rule. Only rings whose
// boxes touch can change each other's area, so each such group is folded on its own.
geos::Geom polys_to_geom(const geos::Context& ctx, const Polys& polys) {
    std::vector<AreaRing> rings = area_rings(ctx, polys);
    if (rings.empty()) return {};
    const auto groups = clusters(rings, 0.0);
    if (groups.size() == 1) return fold(rings, groups.front());
    std::vector<geos::Geom> parts;
    for (const auto& g : groups) parts.push_back(fold(rings, g));
    return ctx.collection(std::move(parts)).unary_union();
}

Polys geom_to_polys(const geos::Geom& geom) {
    Polys out;
    for (const Polys& rings : geom.polygons()) out.insert(out.end(), rings.begin(), rings.end());
    return out;
}

// The area is offset group by group, with groups far enough apart that their offsets
// cannot meet; rings closer than the kerf share a group and merge.
Polys apply_kerf(const Polys& polys, double kerf) {
    if (std::abs(kerf) < 1e-9) return polys;
    const geos::Context ctx;
    std::vector<AreaRing> rings = area_rings(ctx, polys);
    Polys out;
    bool any_area = false;
    for (const auto& g : clusters(rings, std::abs(kerf) / 2.0 + 1e-6)) {
        const geos::Geom area = fold(rings, g);
        if (area.is_empty()) continue;
        any_area = true;
        const Polys offset = geom_to_polys(area.buffer(kerf / 2.0, 8));
        out.insert(out.end(), offset.begin(), offset.end());
    }
    if (!any_area) return polys;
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

double _ring_area(const Polyline& r) { return std::abs(ring_area(r)); }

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
    // Only rings whose boxes share grid cells with a ring's box can hold it; they are taken in
    // ring order, as a scan over all rings would take them.
    std::vector<std::optional<Box>> boxes(box.begin(), box.end());
    const bool finite = std::all_of(box.begin(), box.end(), [](const Box& b) {
        return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) && std::isfinite(b.max_y);
    });
    const PieceGrid grid(finite ? boxes : std::vector<std::optional<Box>>{});
    std::vector<uint32_t> near;
    for (size_t i = 0; i < n; ++i) {
        near.clear();
        if (finite) {
            grid.overlapping(box[i], near);
            std::sort(near.begin(), near.end());
        } else {
            for (uint32_t j = 0; j < n; ++j) near.push_back(j);
        }
        for (const uint32_t j : near) {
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
        pc.kind = PieceKind::closed;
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
