// The coordinate limit as the drawing readers apply it, with the one text both give.
#pragma once

#include <cmath>
#include <string>

#include "polyline.h"

namespace geometry {

// A coordinate in mm that a drawing may hold: a number no farther than MAX_COORD from 0.
inline bool within_limit(double mm) { return std::abs(mm) <= MAX_COORD; }  // false for NaN
inline bool within_limit(const Point& mm) { return within_limit(mm.x) && within_limit(mm.y); }

// Why a drawing with a coordinate beyond the limit, or one that is not a number, is refused.
inline std::string beyond_limit_text() {
    return "Crtezot ima koordinata nad " + std::to_string(static_cast<long long>(MAX_COORD)) + " mm.";
}

}  // namespace geometry
