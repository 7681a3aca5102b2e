// The tracing pipeline: pixel runs, their outlines, the speck filter, smoothing, the repair
// and the simplification, each polygon of the union on its own.
#include "image_trace.h"

#include <cmath>
#include <cstddef>
#include <future>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "geos.h"
#include "trace_outline.h"
#include "trace_pool.h"
#include "trace_repair.h"
#include "trace_runs.h"
#include "trace_simplify.h"
#include "trace_smooth.h"

namespace sources {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
namespace geos = geometry::geos;

namespace {

// What is done to each polygon of the union.
struct PolygonSteps {
    int smooth = 0;
    double min_area = 0.0;  // px², below which polygons and holes are specks
    double tolerance = 0.0;
};

// Exterior first, then holes.
bool is_speck(const Polys& rings, double min_area) {
    double a = std::abs(geometry::ring_area(rings.front()));
    for (std::size_t i = 1; i < rings.size(); ++i) a -= std::abs(geometry::ring_area(rings[i]));
    return a < min_area;
}

// Above this many points, a polygon's rings are judged on a thread of their own while they
// are simplified.
constexpr std::size_t CHECKED_ALONGSIDE = 20000;

std::size_t point_count(const Polys& rings) {
    std::size_t n = 0;
    for (const Polyline& r : rings) n += r.size();
    return n;
}

// The laid out rings simplified, when they are clean and need no repair.
std::optional<Polys> simplified_if_clean(const geos::Context& ctx, const Polys& laid, double tolerance) {
    if (point_count(laid) < CHECKED_ALONGSIDE) {
        if (!tracing::rings_clean(laid)) return {};
        return tracing::topology_preserving_rings(ctx, {laid}, tolerance);
    }
    std::future<bool> clean = std::async(std::launch::async, [&laid] { return tracing::rings_clean(laid); });
    Polys simple = tracing::topology_preserving_rings(ctx, {laid}, tolerance);
    if (!clean.get()) return {};
    return simple;
}

// The smoothed polygon repaired by the zero buffer and simplified. Rings that neither cross
// nor touch need no repair, only the buffer's layout.
Polys repaired_and_simplified(const geos::Context& ctx, Polys smoothed, double tolerance) {
    if (const std::optional<tracing::BufferLayout> layout = tracing::buffer_layout(smoothed)) {
        const Polys laid = tracing::laid_out(std::move(smoothed), *layout);
        if (std::optional<Polys> simple = simplified_if_clean(ctx, laid, tolerance)) return std::move(*simple);
        smoothed = tracing::as_given(laid, *layout);
    }
    const std::vector<Polys> repaired =
        ctx.polygon(smoothed.front(), Polys(smoothed.begin() + 1, smoothed.end())).buffer(0).polygons();
    if (repaired.empty()) return {};
    return tracing::topology_preserving_rings(ctx, repaired, tolerance);
}

// One polygon of the union (exterior first) as its traced rings: empty when it is a speck.
Polys trace_polygon(const geos::Context& ctx, const Polys& rings, const PolygonSteps& steps) {
    if (is_speck(rings, steps.min_area)) return {};
    return repaired_and_simplified(ctx, tracing::smoothed_polygon(rings, steps.smooth, steps.min_area),
                                   steps.tolerance);
}

Polys joined(std::vector<Polys> parts) {
    Polys out;
    for (Polys& rings : parts) std::move(rings.begin(), rings.end(), std::back_inserter(out));
    return out;
}

}  // namespace

Polys trace(const Mask& mask, int smooth, double speck) {
    if (mask.width < 0 || mask.height < 0 || mask.cells.size() != std::size_t(mask.width) * std::size_t(mask.height))
        throw std::invalid_argument("mask size does not match its cells");
    const tracing::Pieces pieces(mask);
    if (pieces.empty()) return {};
    const std::vector<Polys> united = tracing::outline_polygons(mask, pieces);
    const PolygonSteps steps{smooth, speck / 100.0 * mask.width * mask.height, smooth > 0 ? 0.35 : 0.05};
    return joined(tracing::on_worker_threads(
        united, [&steps](const geos::Context& ctx, const Polys& rings) { return trace_polygon(ctx, rings, steps); }));
}

Polys scale_to_width(const Polys& rings, double width) {
    if (rings.empty()) return {};
    const geometry::Box b = geometry::bbox(rings);
    const double bw = b.max_x - b.min_x;
    const double k = bw > 0 ? width / bw : 1.0;
    Polys out;
    out.reserve(rings.size());
    for (const Polyline& ring : rings) {
        Polyline p;
        p.reserve(ring.size());
        for (const Point& pt : ring) p.push_back({(pt.x - b.min_x) * k, (pt.y - b.min_y) * k});
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace sources
