// Glyph outlines to closed polylines: overlapping outlines merged by the winding rule and the
// curves flattened by Qt's path simplification, then scaled from font pixels (Y down) to mm.
#pragma once

#include <QPainterPath>

#include "polyline.h"

namespace sources {

// The outline of `path` (fill rule set to winding) simplified, mapped by x mm = k x px and
// y mm = -k y px; each ring de-duplicated and closed, rings of fewer than 3 points dropped.
// Outlines whose boxes do not meet cannot change each other, so each group of meeting ones
// is simplified on its own, large texts on a few threads.
geometry::Polys outline_polys(const QPainterPath& path, double k);

}  // namespace sources
