// Smoothing of traced outlines by corner cutting.
#pragma once

#include "geos.h"
#include "polyline.h"

namespace sources::tracing {

// One polygon of the union (exterior first, closed rings) as a GEOS polygon, its holes
// smaller than min_area dropped and every ring cut at its corners `smooth` times; points in
// the middle of straight stretches are left out. Not repaired.
geometry::geos::Geom smoothed_polygon(const geometry::geos::Context& ctx, const geometry::Polys& rings, int smooth,
                                      double min_area);

}  // namespace sources::tracing
