// The outlines of a mask's pieces, as the polygons of the union of one rectangle per run.
#pragma once

#include <vector>

#include "image_trace.h"
#include "trace_runs.h"

namespace sources::tracing {

// Each piece's outline and then its holes, closed, in pixel units with Y up; pieces in the
// order their top edge is met reading the lines between rows from the top. Rings hold only
// their corners; a piece's outline runs counter-clockwise and its holes clockwise.
std::vector<geometry::Polys> outline_polygons(const Mask& mask, const Pieces& pieces);

}  // namespace sources::tracing
