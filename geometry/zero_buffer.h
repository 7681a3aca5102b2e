// What GEOS's zero-width buffer makes of a polygon that needs no repair, found without GEOS.
#pragma once

#include <optional>

#include "polyline.h"

namespace geometry {

// The rings, exterior first, that a zero-width buffer of the polygon `shell` minus `holes`
// gives when no edge of any ring meets or comes near another edge that is not its neighbour:
// each ring from its own first point, the exterior clockwise and the holes counter-clockwise,
// the holes by decreasing greatest x. The rings must be closed exactly and the holes must lie
// inside the shell and outside each other. Empty whenever the polygon might need a repair or
// the order of the holes is not told by their greatest x; then only the buffer can tell.
std::optional<Polys> clean_buffer_rings(const Polyline& shell, const Polys& holes);

}  // namespace geometry
