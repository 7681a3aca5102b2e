// Smoothing of traced outlines by corner cutting.
#pragma once

#include "polyline.h"

namespace sources::tracing {

// One polygon of the union (exterior first, closed rings) with its holes smaller than
// min_area dropped and every ring cut at its corners `smooth` times, exterior first, closed;
// points in the middle of straight stretches are left out, and holes left with fewer than
// three points. Not repaired: the rings may cross.
geometry::Polys smoothed_polygon(const geometry::Polys& rings, int smooth, double min_area);

}  // namespace sources::tracing
