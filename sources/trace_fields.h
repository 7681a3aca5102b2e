// The image trace settings as one table: the dialog's fields, the stored settings and the
// command-line options take their defaults and ranges from here.
#pragma once

#include <string>
#include <string_view>

#include "number_field.h"

namespace sources {

inline constexpr geometry::NumberField TRACE_THRESHOLD{"img_thr", 128.0, 1.0, 254.0, 0, 1.0, ""};
inline constexpr geometry::NumberField TRACE_SMOOTH{"img_smooth", 2.0, 0.0, 4.0, 0, 1.0, ""};
inline constexpr geometry::NumberField TRACE_SPECK{"img_speck", 0.1, 0.0, 20.0, 2, 0.05, " %"};
inline constexpr geometry::NumberField TRACE_WIDTH{"img_width", 200.0, 1.0, 10000.0, 1, 1.0, " mm"};
inline constexpr std::string_view TRACE_SOURCE_KEY = "img_src";

// How an image is traced; the defaults are the dialog's.
struct TraceSettings {
    std::string source = "auto";  // one of SOURCES' keys
    int threshold = static_cast<int>(TRACE_THRESHOLD.def);
    bool invert = false;  // never stored
    int smooth = static_cast<int>(TRACE_SMOOTH.def);
    double speck = TRACE_SPECK.def;
    double width = TRACE_WIDTH.def;  // mm
};

}  // namespace sources
