// Where the topology-preserving simplifier cuts the rings whatever lies around them.
#pragma once

#include <cstddef>
#include <vector>

#include "polyline.h"

namespace sources::tracing {

// Where GEOS's topology-preserving simplifier will cut each closed ring whatever the topology:
// at the vertex farthest from the start, then each part at its farthest point while that lies
// beyond the tolerance; the cuts of each ring run from 0 to its last point. Empty for a ring
// a half of which lies within the tolerance, since on such small rings the simplifier also
// cuts to keep four points. Many rings, and the parts of a large one, are cut on several
// threads.
std::vector<std::vector<std::size_t>> forced_cuts(const std::vector<const geometry::Polyline*>& rings, double tol);

}  // namespace sources::tracing
