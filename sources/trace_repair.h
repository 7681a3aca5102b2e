// What the zero buffer makes of a smoothed polygon, told without it where the rings are clean.
#pragma once

#include <optional>

#include "polyline.h"

namespace sources::tracing {

// The one polygon GEOS's zero buffer gives for this polygon (exterior first, closed rings)
// when no ring crosses or touches itself or another ring and every hole lies in the exterior
// and in no other hole: the exterior clockwise and the holes counter-clockwise, each ring
// from its own first point, the holes in the order the buffer places them. Empty when the
// rings meet anywhere, or are too large or too finely placed to be judged exactly: then only
// the buffer can say.
std::optional<geometry::Polys> unbuffered_polygon(const geometry::Polys& rings);

}  // namespace sources::tracing
