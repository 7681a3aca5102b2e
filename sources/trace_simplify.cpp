#include "trace_simplify.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "image_trace.h"
#include "trace_chords.h"
#include "trace_cuts.h"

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

Polys cut_points(const std::vector<const Polyline*>& rings, const std::vector<std::vector<std::size_t>>& cuts) {
    Polys out;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        Polyline ring;
        ring.reserve(cuts[r].size());
        for (std::size_t k : cuts[r]) ring.push_back((*rings[r])[k]);
        out.push_back(std::move(ring));
    }
    return out;
}

// GEOS's simplifier given the stretches between the cuts as lines, which it takes in the
// same order and against the same segments as the rings.
Polys simplified_stretches(const geos::Context& ctx, const std::vector<const Polyline*>& rings,
                           const std::vector<std::vector<std::size_t>>& cuts, double tol) {
    std::vector<geos::Geom> lines;
    for (std::size_t r = 0; r < rings.size(); ++r)
        for (std::size_t k = 0; k + 1 < cuts[r].size(); ++k)
            lines.push_back(
                ctx.line_string(Polyline(rings[r]->begin() + static_cast<std::ptrdiff_t>(cuts[r][k]),
                                         rings[r]->begin() + static_cast<std::ptrdiff_t>(cuts[r][k + 1]) + 1)));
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
// Where the simplifier cuts a ring on its own: the indices of the points it keeps, or empty
// when its result is not one ring of them.
std::vector<std::size_t> cuts_alone(const geos::Context& ctx, const Polyline& ring, double tol) {
    const std::vector<Polys> simple = ctx.polygon(ring).topology_preserve_simplify(tol).polygons();
    if (simple.size() != 1 || simple.front().size() != 1) return {};
    std::vector<std::size_t> cuts;
    std::size_t k = 0;
    for (const Point& p : simple.front().front()) {
        while (k < ring.size() && !(ring[k] == p)) ++k;
        if (k == ring.size()) return {};
        cuts.push_back(k++);
    }
    if (cuts.size() < 4 || cuts.front() != 0 || cuts.back() != ring.size() - 1) return {};
    return cuts;
}

// Rings too small for the cuts made whatever the topology, each given the cuts the simplifier
// makes of it alone. Where no chord meets anything, it makes the same among the other rings.
bool cut_small_rings_alone(const geos::Context& ctx, const std::vector<const Polyline*>& rings,
                           std::vector<std::vector<std::size_t>>& cuts, double tol) {
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (!cuts[r].empty()) continue;
        cuts[r] = cuts_alone(ctx, *rings[r], tol);
        if (cuts[r].empty()) return false;
    }
    return true;
}

}  // namespace

// GEOS's topology-preserving simplification of the polygons, as their rings. The cuts the
// simplifier makes whatever the topology are made here, and those of rings too small for
// them by the simplifier on each ring alone; when no chord between the cuts meets anything
// the result is those cut points. Otherwise the simplifier gets the stretches between the
// cuts, or, where some ring was too small, the polygons.
Polys topology_preserving_rings(const geos::Context& ctx, const std::vector<Polys>& polygons, double tol) {
    std::vector<const Polyline*> rings;
    for (const Polys& poly : polygons)
        for (const Polyline& ring : poly) rings.push_back(&ring);
    std::vector<std::vector<std::size_t>> cuts = forced_cuts(rings, tol);
    const bool small =
        std::any_of(cuts.begin(), cuts.end(), [](const std::vector<std::size_t>& c) { return c.empty(); });
    Polys out;
    if (small && !cut_small_rings_alone(ctx, rings, cuts, tol)) {
        append_rings(as_geometry(ctx, polygons).topology_preserve_simplify(tol), out);
    } else if (chords_clear(rings, cuts)) {
        out = cut_points(rings, cuts);
    } else if (small) {
        append_rings(as_geometry(ctx, polygons).topology_preserve_simplify(tol), out);
    } else {
        out = simplified_stretches(ctx, rings, cuts, tol);
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const Polyline& r) { return r.size() < 4; }), out.end());
    return out;
}

}  // namespace tracing

Polys _topology_preserving_rings(const std::vector<Polys>& polygons, double tol) {
    const geos::Context ctx;
    return tracing::topology_preserving_rings(ctx, polygons, tol);
}

}  // namespace sources
