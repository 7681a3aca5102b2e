// DXF reading: model-space entities with block references expanded, curves flattened.
#pragma once

#include <string>

#include "polyline.h"

namespace geometry {

// Reads a DXF file into polylines in millimetres (inches when "$INSUNITS" is 1, every
// other unit read as millimetres), one per entity, in stored order. An entity that cannot be
// converted is left out. Throws std::runtime_error with a readable text naming the path when
// the file cannot be opened or read, or would expand into an absurd number of points; with
// a readable text when it ends before its end-of-file group, when an entity's point, radius
// or axis lies beyond MAX_COORD mm or is not a number (beyond_limit_text()), and when every
// entity was left out for its size (too many points, too high a spline degree, blocks nested
// too deep or arrays too large), naming those reasons.
Polys load_dxf(const std::string& path);

}  // namespace geometry
