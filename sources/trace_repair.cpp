// The layout in which the zero buffer hands back a polygon whose rings are clean.
#include "trace_repair.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace sources::tracing {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

namespace {

bool before(const Point& p, const Point& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// A coordinate in 1/256 pixel, exact for the points rings_clean takes; others come out as
// anything, their rings being refused there.
std::int64_t units(double v) {
    const double u = v * 256.0;
    return std::abs(u) < 0x1p29 ? static_cast<std::int64_t>(u) : 0;
}

// Whether a closed ring runs counter-clockwise, judged at its least point, where a clean ring
// turns.
bool counter_clockwise(const Polyline& ring) {
    std::size_t least = 0;
    for (std::size_t k = 1; k + 1 < ring.size(); ++k)
        if (before(ring[k], ring[least])) least = k;
    const Point& a = ring[least == 0 ? ring.size() - 2 : least - 1];
    const Point& b = ring[least];
    const Point& c = ring[least + 1];
    return (units(b.x) - units(a.x)) * (units(c.y) - units(b.y)) -
               (units(b.y) - units(a.y)) * (units(c.x) - units(b.x)) >
           0;
}

double rightmost(const Polyline& ring) {
    double right = ring.front().x;
    for (const Point& p : ring) right = std::max(right, p.x);
    return right;
}

// The order in which the buffer builds the rings' parts of its graph: the graph's nodes are
// the rings' first points, visited in the order of their coordinates, and the parts are then
// sorted by their rightmost x, the greatest first, with the same unstable sort, so that equal
// x come out as they do there.
std::vector<std::uint32_t> buffer_order(const Polys& rings) {
    std::vector<std::uint32_t> by_node(rings.size());
    for (std::uint32_t i = 0; i < by_node.size(); ++i) by_node[i] = i;
    std::sort(by_node.begin(), by_node.end(),
              [&](std::uint32_t a, std::uint32_t b) { return before(rings[a].front(), rings[b].front()); });
    struct Part {
        double right;
        std::uint32_t ring;
    };
    std::vector<Part> parts;
    parts.reserve(rings.size());
    for (std::uint32_t i : by_node) parts.push_back({rightmost(rings[i]), i});
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.right > b.right; });
    std::vector<std::uint32_t> order;
    order.reserve(parts.size());
    for (const Part& part : parts) order.push_back(part.ring);
    return order;
}

}  // namespace

std::optional<BufferLayout> buffer_layout(const Polys& rings) {
    if (std::any_of(rings.begin(), rings.end(), [](const Polyline& r) { return r.size() < 4; })) return {};
    BufferLayout layout{buffer_order(rings), std::vector<bool>(rings.size())};
    if (layout.order.front() != 0) return {};
    for (std::size_t i = 0; i < rings.size(); ++i) layout.turned[i] = counter_clockwise(rings[i]) == (i == 0);
    return layout;
}

Polys laid_out(Polys rings, const BufferLayout& layout) {
    Polys out;
    out.reserve(rings.size());
    for (std::uint32_t i : layout.order) {
        if (layout.turned[i]) std::reverse(rings[i].begin(), rings[i].end());
        out.push_back(std::move(rings[i]));
    }
    return out;
}

Polys as_given(Polys rings, const BufferLayout& layout) {
    Polys out(rings.size());
    for (std::size_t k = 0; k < rings.size(); ++k) {
        const std::uint32_t i = layout.order[k];
        if (layout.turned[i]) std::reverse(rings[k].begin(), rings[k].end());
        out[i] = std::move(rings[k]);
    }
    return out;
}

std::optional<Polys> unbuffered_polygon(const Polys& rings) {
    const std::optional<BufferLayout> layout = buffer_layout(rings);
    if (!layout || !rings_clean(rings)) return {};
    return laid_out(rings, *layout);
}

}  // namespace sources::tracing
