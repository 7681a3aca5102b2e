// The walk over model space with block references replaced by the entities they place.
#pragma once

#include <cstddef>
#include <functional>

#include "dxf_drawing.h"

namespace geometry::dxf {

inline constexpr int MAX_NESTING = 32;              // block references inside block references
inline constexpr long long MAX_ARRAY = 100000;      // columns x rows of one reference
inline constexpr std::size_t MAX_PLACED = 1000000;  // entities and array cells placed in one drawing

// One entity of the walk, with the map from its own coordinates to world XY.
using EntityVisit = std::function<void(const Shape& shape, const Affine& placement)>;

// Block references the walk left out for their size.
struct ExpandSkips {
    std::size_t deep = 0;   // nested more than MAX_NESTING levels
    std::size_t array = 0;  // arrays of more than MAX_ARRAY cells
};

// Visits every model-space entity in stored order; each "INSERT" is replaced, recursively, by
// its block's entities placed by insertion point, scale, rotation and column/row array. A
// reference to a missing block or to a block on its own expansion path is skipped, and so is
// one nested too deep or with an absurd array, which the result counts. A placement with
// numbers that are not finite is visited as it is. Throws std::runtime_error when the drawing
// would place more than MAX_PLACED entities.
ExpandSkips _dxf_entities(const Drawing& drawing, const EntityVisit& visit);

// Where a block's entity lands for one array cell of a reference.
Affine insert_cell(const Insert& ins, const Point& base, int col, int row);

}  // namespace geometry::dxf
