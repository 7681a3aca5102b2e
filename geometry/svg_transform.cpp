/*
 * Builds affine matrices and folds a transform list into a single one. parse_transform reads each
 * name with its parenthesised numbers, make_transform picks the matrix for them, and the product
 * grows on the right. An unknown name, a wrong argument count or a missing parenthesis rejects the
 * whole text, and empty text gives the identity.
 */
#include "svg_transform.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "svg_number.h"

namespace geometry::svg {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The tangent multiplies y, so 45 degrees sends (0, 2) to about (2, 2).
Affine skew_x(double degrees) { return {1.0, 0.0, std::tan(radians(degrees)), 1.0, 0.0, 0.0}; }
Affine skew_y(double degrees) { return {1.0, std::tan(radians(degrees)), 0.0, 1.0, 0.0, 0.0}; }

// The transform named `name` from its arguments; empty when the count is wrong.
std::optional<Affine> make_transform(std::string_view name, const std::vector<double>& v) {
    // Every branch tests the count before it indexes v, since the list may be empty.
    const std::size_t n = v.size();
    if (name == "matrix" && n == 6) return Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
    if (name == "translate" && (n == 1 || n == 2)) return translate(v[0], n == 2 ? v[1] : 0.0);
    if (name == "scale" && (n == 1 || n == 2)) return scale(v[0], n == 2 ? v[1] : v[0]);
    if (name == "rotate" && n == 1) return rotate(v[0]);
    // Moves the centre to the origin, turns, and moves it back: rotate(90, 10, 0) takes (11, 0)
    // through (1, 0) and (0, 1) to about (10, 1).
    if (name == "rotate" && n == 3) return translate(v[1], v[2]) * rotate(v[0]) * translate(-v[1], -v[2]);
    if (name == "skewX" && n == 1) return skew_x(v[0]);
    if (name == "skewY" && n == 1) return skew_y(v[0]);
    return std::nullopt;
}

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Affine operator*(const Affine& m, const Affine& n) {
    // The translation of n passes through the linear part of m before m's own is added, so
    // swapping the factors changes the result.
    return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

Affine translate(double tx, double ty) { return {1.0, 0.0, 0.0, 1.0, tx, ty}; }
Affine scale(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }

Affine rotate(double degrees) {
    const double r = radians(degrees);
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0.0, 0.0};
}

std::optional<Affine> parse_transform(std::string_view text) {
    NumberScanner scan(text);
    Affine result;
    scan.skip_spaces();
    while (!scan.at_end()) {
        const std::string_view rest = scan.rest();
        std::size_t len = 0;
        while (len < rest.size() && is_name_char(rest[len])) ++len;
        const std::string_view name = rest.substr(0, len);
        for (std::size_t i = 0; i < len; ++i) scan.advance();
        scan.skip_spaces();
        if (name.empty() || scan.peek() != '(') return std::nullopt;
        scan.advance();
        std::vector<double> args;
        while (auto v = scan.number()) args.push_back(*v);
        scan.skip_spaces();
        // Whatever ended the numbers must be the closing parenthesis.
        if (scan.peek() != ')') return std::nullopt;
        scan.advance();
        const auto m = make_transform(name, args);
        if (!m) return std::nullopt;
        // The later item goes on the right and so acts first: "translate(10)scale(2)" takes x = 3
        // to 6, then to 16.
        result = result * *m;
    }
    return result;
}

}  // namespace geometry::svg
