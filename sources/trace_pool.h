// The polygons of a trace worked on a few threads, each with its own GEOS context.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "geos.h"
#include "polyline.h"

namespace sources::tracing {

// What is done to one polygon (exterior first), with the GEOS context of the thread doing it.
using PolygonWork = std::function<geometry::Polys(const geometry::geos::Context&, const geometry::Polys&)>;

// work(ctx, polygon) for every polygon, each result in its polygon's slot, so the output does
// not depend on the threads. Small traces stay on the calling thread. The first failure in
// polygon order is rethrown once every polygon is done.
std::vector<geometry::Polys> on_worker_threads(const std::vector<geometry::Polys>& polygons, const PolygonWork& work);

// part(i) for every i below `parts`, on up to as many threads as the polygons get, the calling
// thread among them: for the stages of one large polygon. The first failure in part order is
// rethrown once every part is done.
void in_parallel(std::size_t parts, const std::function<void(std::size_t)>& part);

// How many parts in_parallel works at once.
std::size_t parallel_parts();

}  // namespace sources::tracing
