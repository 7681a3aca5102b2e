// Drawing import: SVG or DXF by extension, loose pieces joined, thinned, open lines dropped
// when the drawing has closed contours.
#pragma once

#include <string>

#include "polyline.h"

namespace geometry {

// Open polylines removed by the last load_file call.
inline int last_dropped = 0;

// Reads an SVG or DXF file (chosen by the lower-cased extension) into polylines in mm,
// closed ones first. Throws std::runtime_error("Podrzani se samo SVG i DXF fajlovi.") for
// any other extension, and passes the readers' errors on.
Polys load_file(const std::string& path);

// Chains pieces whose ends lie at most tol apart, greedily in input order; returns the
// closed contours followed by what stays open.
Polys join_polylines(const Polys& polys, double tol = JOIN_TOL);

// Douglas-Peucker (plain) on every polyline of 3 or more points; a result of fewer than 2
// points leaves the input polyline in place.
Polys simplify(const Polys& polys, double tol = SIMPLIFY_TOL);

}  // namespace geometry
