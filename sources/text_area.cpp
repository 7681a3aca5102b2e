/*
 * Splits closed rings into groups whose boxes meet, turns each group into an area with GEOS and
 * keeps the result as plain rings with a box. absorb then joins further geometry by rebuilding
 * only the islands whose boxes it meets, and rings_of flattens the list for later steps. Islands
 * hold no GEOS objects, so they can outlive the context that made them and be handed from one
 * context to another.
 */
#include "text_area.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <optional>

#include "kerf.h"
#include "text_workers.h"

namespace sources::text_area {

using geometry::Box;
using geometry::Polys;
namespace geos = geometry::geos;

namespace {

bool meet(const Box& a, const Box& b) {
    return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

// Finds the representative of i's set and shortens the path on the way, by pointing each visited
// entry at its grandparent.
std::size_t root_of(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

std::vector<std::size_t> by_left(const std::vector<Box>& boxes) {
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return boxes[a].min_x < boxes[b].min_x; });
    return order;
}

constexpr std::size_t THREADED_POINTS = 4000;

Island island_of(const geos::Geom& g) { return {g.polygons(), g.bounds().value_or(Box{})}; }

geos::Geom area_of(const geos::Context& ctx, const Island& island) {
    std::vector<geos::Geom> parts;
    // Each polygon must have at least its exterior, which comes first; the remaining rings are
    // passed as holes.
    for (const Polys& rings : island.polygons) {
        parts.push_back(ctx.polygon(rings.front(), Polys(rings.begin() + 1, rings.end())));
    }
    return ctx.collection(std::move(parts));
}

// The islands at `picked` (ascending) united with g, in the place of the first of them.
void merge_into(const geos::Context& ctx, std::vector<Island>& islands, const std::vector<std::size_t>& picked,
                const geos::Geom& g) {
    if (picked.empty()) {
        islands.push_back(island_of(g));
        return;
    }
    std::vector<geos::Geom> met;
    for (const std::size_t i : picked) met.push_back(area_of(ctx, islands[i]));
    // The united area is built before anything is erased, while the picked indices still fit the
    // list.
    islands[picked.front()] = island_of(g.unite(ctx.collection(std::move(met))));
    // Erases from the back so that the smaller indices stay valid, and stops before the first,
    // which now holds the union: for 1, 3, 4 it removes 4, then 3.
    for (auto it = picked.rbegin(); it + 1 != picked.rend(); ++it) {
        islands.erase(islands.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}

std::vector<std::size_t> meeting(const std::vector<Island>& islands, const Box& box) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < islands.size(); ++i) {
        if (meet(islands[i].box, box)) out.push_back(i);
    }
    return out;
}

}  // namespace

// Sweeps the boxes from left to right and joins those that meet in a union-find. With equal
// heights and x ranges 0-10, 20-30 and 5-22, the first meets the third and the third meets the
// second, so all three form one group although the first two lie apart.
std::vector<std::vector<std::size_t>> box_groups(const std::vector<Box>& boxes) {
    const std::size_t n = boxes.size();
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const std::vector<std::size_t> order = by_left(boxes);
    for (std::size_t k = 0; k < n; ++k) {
        const Box& a = boxes[order[k]];
        // Boxes are sorted by left edge, so once one starts beyond a's right edge no later one can
        // meet a.
        for (std::size_t m = k + 1; m < n && boxes[order[m]].min_x <= a.max_x; ++m) {
            if (meet(a, boxes[order[m]])) parent[root_of(parent, order[k])] = root_of(parent, order[m]);
        }
    }
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::size_t> group_of(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        // The root's slot holds n until its group gets a number. Going through i in input order
        // gives the order of groups and members.
        std::size_t& g = group_of[root_of(parent, i)];
        if (g == n) {
            g = groups.size();
            groups.emplace_back();
        }
        groups[g].push_back(i);
    }
    return groups;
}

namespace {

struct RingGroups {
    std::vector<Polys> groups;
    std::size_t points = 0;
};

RingGroups closed_groups(const Polys& polys) {
    Polys rings;
    std::vector<Box> boxes;
    RingGroups out;
    for (const geometry::Polyline& p : polys) {
        if (!geometry::is_closed(p)) continue;
        rings.push_back(p);
        boxes.push_back(geometry::bbox({p}));
        out.points += p.size();
    }
    for (const auto& group : box_groups(boxes)) {
        Polys members;
        // Moving the rings out is possible because box_groups puts each index in exactly one
        // group.
        for (const std::size_t i : group) members.push_back(std::move(rings[i]));
        out.groups.push_back(std::move(members));
    }
    return out;
}

}  // namespace

// A GEOS context serves one thread at a time, so every worker has its own; islands leave
// them as plain rings.
std::vector<Island> islands_of(const Polys& polys) {
    const RingGroups rg = closed_groups(polys);
    const unsigned workers = text_work::worker_count(rg.groups.size(), rg.points, THREADED_POINTS);
    const std::deque<geos::Context> contexts(workers);
    // One slot per group: workers write only to their own index, and the island order does not
    // depend on which thread finishes first.
    std::vector<std::optional<Island>> made(rg.groups.size());
    text_work::for_each_index(rg.groups.size(), workers, [&](std::size_t i, unsigned t) {
        const geos::Geom area = geometry::polys_to_geom(contexts[t], rg.groups[i]);
        if (!area.is_empty()) made[i] = island_of(area);
    });
    std::vector<Island> out;
    for (std::optional<Island>& island : made) {
        if (island) out.push_back(std::move(*island));
    }
    return out;
}

void absorb(const geos::Context& ctx, std::vector<Island>& islands, const geos::Geom& g) {
    if (g.is_empty()) return;
    merge_into(ctx, islands, meeting(islands, g.bounds().value_or(Box{})), g);
}

Polys rings_of(const std::vector<Island>& islands) {
    Polys out;
    for (const Island& island : islands) {
        for (const Polys& rings : island.polygons) {
            // Holes go before the exterior: polygons (E1, H1, H2) and (E2) come out as H1, H2, E1,
            // E2.
            out.insert(out.end(), rings.begin() + 1, rings.end());
            out.push_back(rings.front());
        }
    }
    return out;
}

}  // namespace sources::text_area
