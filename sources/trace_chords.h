// Whether the chords of a simplification stay clear of everything else in the rings.
#pragma once

#include <cstddef>
#include <vector>

#include "polyline.h"

namespace sources::tracing {

// True when no chord between consecutive cuts of the closed rings comes near a segment
// outside its own stretch or near another chord. Then GEOS's topology-preserving simplifier
// finds nothing in the way of any chord and keeps every one.
bool chords_clear(const std::vector<const geometry::Polyline*>& rings,
                  const std::vector<std::vector<std::size_t>>& cuts);

// Distance from p to the segment a-b, computed as GEOS computes it.
double segment_distance(const geometry::Point& p, const geometry::Point& a, const geometry::Point& b);

}  // namespace sources::tracing
