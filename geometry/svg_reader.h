// Our SVG reader: shapes of a file flattened into polylines in millimetres, Y up.
#pragma once

#include <string>

#include "polyline.h"

namespace geometry {

// Reads an SVG file at 96 px per inch. Throws std::runtime_error with a readable text when
// the file cannot be read, is not an SVG document, is too detailed, or draws a shape through
// a point beyond MAX_COORD mm or one that is not a number (beyond_limit_text()).
Polys load_svg(const std::string& path);

}  // namespace geometry
