// Turning a cut path into G-code lines for GRBL: feed moves only, the wire is always hot.
#pragma once

#include <string>
#include <vector>

#include "planner.h"
#include "polyline.h"

namespace geometry {

// Every point of every segment in order, consecutive points closer than SAME_POINT merged.
Polyline path_points(const CutPath& segs);
double path_length(const CutPath& segs);

// Fixed point with three decimals, rounded from the double's exact binary value (exact ties
// to even), independent of the C locale; never "-0.000".
std::string _f(double v);

// Lines without terminators.
std::vector<std::string> make_gcode(const CutPath& segs, double feed, double dwell = 0.0,
                                    const std::string& start_code = "", const std::string& end_code = "");

}  // namespace geometry
