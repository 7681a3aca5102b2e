// DXF reading: model-space entities with block references expanded, curves flattened.
#pragma once

#include <string>

#include "polyline.h"

namespace geometry {

// Reads a DXF file into polylines in millimetres. Throws std::runtime_error with a readable
// text when the file cannot be read.
Polys load_dxf(const std::string& path);

}  // namespace geometry
