// The text settings as one table: the text dialog's number fields, the defaults of the text
// parameters record and the command-line options take their defaults and ranges from here.
#pragma once

#include <array>
#include <string_view>

#include "number_field.h"

namespace sources {

inline constexpr geometry::NumberField TEXT_HEIGHT{"height", 100.0, 1.0, 5000.0, 1, 1.0, " mm"};
inline constexpr geometry::NumberField TEXT_SPACING{"spacing", 0.0, -500.0, 1000.0, 1, 1.0, " mm"};
inline constexpr geometry::NumberField TEXT_LINE{"line", 120.0, 50.0, 400.0, 0, 1.0, " %"};
inline constexpr geometry::NumberField TEXT_SYM_SCALE{"sym_scale", 100.0, 20.0, 400.0, 0, 1.0, " %"};
inline constexpr geometry::NumberField TEXT_BASE_H{"base_h", 20.0, 1.0, 2000.0, 1, 1.0, " mm"};
inline constexpr geometry::NumberField TEXT_BASE_OVERLAP{"base_overlap", 3.0, 0.0, 500.0, 1, 1.0, " mm"};
inline constexpr geometry::NumberField TEXT_BASE_MARGIN{"base_margin", 10.0, -500.0, 2000.0, 1, 1.0, " mm"};

inline constexpr std::string_view TEXT_DEFAULT = "ТЕКСТ";
inline constexpr std::string_view TEXT_FAMILY_DEFAULT = "Arial";
inline constexpr bool TEXT_BOLD_DEFAULT = true;
inline constexpr bool TEXT_ITALIC_DEFAULT = false;
inline constexpr int TEXT_ALIGN_DEFAULT = 0;
inline constexpr bool TEXT_BASE_DEFAULT = false;

// The alignments by their index in the record: left, centre, right.
inline constexpr std::array<std::string_view, 3> ALIGN_NAMES = {"Levo", "Centar", "Desno"};

}  // namespace sources
