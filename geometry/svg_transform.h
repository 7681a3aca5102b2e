// Affine transforms of SVG user space and the `transform` attribute.
#pragma once

#include <optional>
#include <string_view>

#include "polyline.h"

namespace geometry::svg {

// x' = a*x + c*y + e, y' = b*x + d*y + f, as in matrix(a b c d e f)
struct Affine {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;
    friend bool operator==(const Affine&, const Affine&) = default;
};

// outer * inner: inner is applied first.
Affine operator*(const Affine& outer, const Affine& inner);

inline Point apply(const Affine& m, const Point& p) {
    return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}
// Without translation, for directions.
inline Point apply_linear(const Affine& m, const Point& v) { return {m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y}; }

Affine translate(double tx, double ty);
Affine scale(double sx, double sy);
Affine rotate(double degrees);

// A transform list: matrix, translate, scale, rotate (with optional centre), skewX, skewY,
// separated by whitespace or commas. Empty when the text is not a valid list.
std::optional<Affine> parse_transform(std::string_view text);

}  // namespace geometry::svg
