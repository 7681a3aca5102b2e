// A number setting as one table row: its key, default, range and how a field shows it. The
// box that edits it, the settings, the project record and the command line all take a value
// through the same row, so a value is clamped and rounded the same way everywhere.
#pragma once

#include <string>
#include <string_view>

namespace geometry {

struct NumberField {
    std::string_view key;  // settings and record key
    double def;
    double min;
    double max;
    int decimals;  // 0 for whole numbers
    double step;
    std::string_view suffix;  // shown after the value in the field, with its leading space

    // The value as the field holds it: rounded to the decimals (as its decimal text), then
    // clamped to the range. Not-a-number gives the default.
    double take(double v) const;
    // Whether v, rounded as the field rounds it, lies in the range.
    bool in_range(double v) const;
    // "from MIN to MAX" for messages, in the field's decimals.
    std::string range_text() const;
};

}  // namespace geometry
