#include "number_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace geometry {

namespace {

double rounded(double v, int decimals) {
    std::array<char, 400> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
    return std::strtod(text.data(), nullptr);
}

std::string shown(double v, int decimals) {
    std::array<char, 400> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
    return text.data();
}

}  // namespace

double NumberField::take(double v) const {
    if (std::isnan(v)) return def;
    return std::clamp(rounded(v, decimals), min, max);
}

bool NumberField::in_range(double v) const {
    if (!std::isfinite(v)) return false;
    const double r = rounded(v, decimals);
    return r >= min && r <= max;
}

std::string NumberField::range_text() const { return "od " + shown(min, decimals) + " do " + shown(max, decimals); }

}  // namespace geometry
