#include "number_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace geometry {

namespace {

// Adds one unit in the last place of a decimal text of digits and at most one point.
void increment_last_digit(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it == '.') continue;
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The value rounded to `decimals` places as a number field rounds it: from the exact decimal
// expansion of the double, halves away from zero (printf would round halves to even).
double rounded(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    std::string exact(1500, '\0');
    exact.resize(static_cast<size_t>(std::snprintf(exact.data(), exact.size(), "%.1100f", std::fabs(v))));
    const size_t point = exact.find('.');
    std::string kept = exact.substr(0, point + (decimals > 0 ? 1 + static_cast<size_t>(decimals) : 0));
    if (exact[point + 1 + static_cast<size_t>(decimals)] >= '5') increment_last_digit(kept);
    const double r = std::strtod(kept.c_str(), nullptr);
    return std::signbit(v) ? -r : r;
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
