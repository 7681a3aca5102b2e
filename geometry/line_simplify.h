// Plain Douglas-Peucker thinning of one polyline, point for point as GEOS's simplifier gives
// it for a line string, without its cost growing with the square of the length.
#pragma once

#include <optional>

#include "polyline.h"

namespace geometry {

// The points Douglas-Peucker keeps: both ends and, section by section, the first point
// farthest from the section's chord while that distance exceeds tol. The distances, their
// comparisons and the choice among equal ones repeat GEOS 3.11's, so the result is the same
// to the bit; a closed polyline is a line whose ends meet, as there. Fewer than 3 points
// come back as they are. Empty when tol is negative or not finite, or a coordinate is not
// finite or too large to square safely: those inputs are left to GEOS.
std::optional<Polyline> douglas_peucker(const Polyline& pts, double tol);

}  // namespace geometry
