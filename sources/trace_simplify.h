// Topology-preserving simplification of traced polygons.
#pragma once

#include <vector>

#include "geos.h"
#include "polyline.h"

namespace sources::tracing {

// GEOS's topology-preserving simplification of the polygons (each exterior first, closed
// rings), as the rings of the result (each exterior first, closed, at least 4 points), to the
// last bit as GEOS gives them.
geometry::Polys topology_preserving_rings(const geometry::geos::Context& ctx,
                                          const std::vector<geometry::Polys>& polygons, double tol);

}  // namespace sources::tracing
