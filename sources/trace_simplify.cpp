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
}  // namespace

// GEOS's topology-preserving simplification of the polygons, as their rings. The cuts the
// simplifier makes whatever the topology are made here; when no chord between them meets
// anything the result is those cut points, otherwise the simplifier gets the stretches
// between them. Rings too small to cut go the plain way.
Polys topology_preserving_rings(const geos::Context& ctx, const std::vector<Polys>& polygons, double tol) {
    std::vector<const Polyline*> rings;
    for (const Polys& poly : polygons)
        for (const Polyline& ring : poly) rings.push_back(&ring);
    const std::vector<std::vector<std::size_t>> cuts = forced_cuts(rings, tol);
    if (std::any_of(cuts.begin(), cuts.end(), [](const std::vector<std::size_t>& c) { return c.empty(); })) {
        Polys out;
        append_rings(as_geometry(ctx, polygons).topology_preserve_simplify(tol), out);
        return out;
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
