// The basic shape settings as one table: the shape dialog's number fields, its stored
// starting values and the command-line options take their defaults and ranges from here.
// The keys are those of the settings; the shape parameters record calls them "w", "h", "r".
#pragma once

#include "number_field.h"

namespace sources {

inline constexpr geometry::NumberField SHAPE_W{"shape_w", 100.0, 0.1, 10000.0, 1, 1.0, " mm"};
inline constexpr geometry::NumberField SHAPE_H{"shape_h", 50.0, 0.1, 10000.0, 1, 1.0, " mm"};
inline constexpr geometry::NumberField SHAPE_R{"shape_r", 0.0, 0.0, 10000.0, 1, 1.0, " mm"};

}  // namespace sources
