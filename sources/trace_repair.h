// What the zero buffer makes of a smoothed polygon, told without it where the rings are clean.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "polyline.h"

namespace sources::tracing {

// How GEOS's zero buffer hands back a polygon (exterior first, closed rings) whose rings are
// clean: the exterior clockwise and the holes counter-clockwise, each ring from its own first
// point, the holes in the order the buffer places them.
struct BufferLayout {
    std::vector<std::uint32_t> order;  // ring numbers as given, the exterior first
    std::vector<bool> turned;          // by ring number as given: whether it runs the other way
};

// The layout of these rings, empty when it cannot be the buffer's (the exterior not reaching
// farthest right, or a ring of fewer than three points). Only rings_clean tells whether the
// buffer gives exactly this.
std::optional<BufferLayout> buffer_layout(const geometry::Polys& rings);

// The rings laid out, and laid out rings back as they were given.
geometry::Polys laid_out(geometry::Polys rings, const BufferLayout& layout);
geometry::Polys as_given(geometry::Polys rings, const BufferLayout& layout);

// Whether no ring of the polygon (exterior first, closed) crosses or touches itself or another
// ring, turns back on itself or repeats a point, and every hole lies in the exterior and in no
// other hole; judged exactly on the grid of 1/256 pixel that smoothing pixel corners keeps to,
// so false for points off it. Large polygons are judged on several threads.
bool rings_clean(const geometry::Polys& rings);

// The one polygon the zero buffer gives for these rings, when they are clean.
std::optional<geometry::Polys> unbuffered_polygon(const geometry::Polys& rings);

}  // namespace sources::tracing
