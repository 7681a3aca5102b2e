// Topology-preserving simplification of traced polygons.
#pragma once

#include "geos.h"
#include "polyline.h"

namespace sources::tracing {

// GEOS's topology-preserving simplification of the polygons, as the rings of the result
// (each exterior first, closed, at least 4 points), to the last bit as GEOS gives them.
geometry::Polys topology_preserving_rings(const geometry::geos::Context& ctx, const geometry::geos::Geom& polygons,
                                          double tol);

}  // namespace sources::tracing
