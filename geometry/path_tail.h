// Continuing a cut from a point of its path: the path point nearest to a position, how far
// along the path it lies, and the rest of the path with its G-code, for a cut that was
// stopped (a broken wire, shifted foam, STOP) and is to go on where it ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cut_fields.h"
#include "planner.h"
#include "polyline.h"

namespace geometry {

// A point on the path, given by the edge of path_points(segs) it lies on.
struct PathPoint {
    Point p;
    std::size_t edge = 0;   // p lies from pts[edge] towards pts[edge + 1], short of the latter
    double along = 0.0;     // path length from the first point to p
    double fraction = 0.0;  // along over the whole length; 0 for a path without length
    double distance = 0.0;  // from the position asked about to p
};

// The point of the path nearest to q; the first of equally near ones. A point within
// SAME_POINT of an edge's end is taken as the start of the next edge. Nothing for a path
// without points.
std::optional<PathPoint> nearest_path_point(const CutPath& segs, const Point& q);

// The path from `from` to its end: the first segment begins at from.p and keeps the kind of
// the edge it lies on; the segments after it are those of the path.
CutPath path_tail(const CutPath& segs, const PathPoint& from);

// The G-code that continues the cut at `from`: the header and start code of the job, the feed
// move to from.p, then exactly the job's own moves after that point, and its end code. No
// dwell: the wire is already hot and may stand in the foam.
std::vector<std::string> tail_gcode(const CutPath& segs, const PathPoint& from, const CutSettings& s);

}  // namespace geometry
