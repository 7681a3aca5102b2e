/*
 * Computes the outline of a shape parameters record, and a display name for it. Both outlines are
 * built open from _arc, with more points the larger the shape, and make_shape_polys closes them by
 * repeating the first point.
 */
#include "shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace sources {

using geometry::Polyline;
using geometry::Polys;
using nlohmann::ordered_json;

namespace {

constexpr double STEP = 0.5;  // mm of outline per point
constexpr double PI = std::numbers::pi;

bool is_ellipse(const ordered_json& p) { return p.value("kind", std::string()) == "ellipse"; }

Polyline ellipse(double w, double h) {
    // PI * (w + h) / 2 approximates the circumference: 100 x 50 gives 235.6 mm and so 471
    // segments. Small ellipses keep at least 72.
    const int n = std::max(72, static_cast<int>(PI * (w + h) / 2.0 / STEP));
    Polyline pts = _arc(w / 2.0, h / 2.0, w / 2.0, h / 2.0, 0.0, 2.0 * PI, n);
    // The point at 2 PI falls on the first one except for rounding; dropping it lets
    // make_shape_polys close the outline with an exact copy.
    pts.pop_back();
    return pts;
}

Polyline rectangle(double w, double h, double r) {
    // The radius cannot exceed half the shorter side: 30 on a 100 x 50 rectangle becomes 25, which
    // gives 78 segments per corner.
    r = std::clamp(r, 0.0, std::min(w / 2.0, h / 2.0));
    if (r < 0.01) return {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
    const int n = std::max(8, static_cast<int>(r * PI / 2.0 / STEP));
    const std::array<std::array<double, 4>, 4> corners{{
        {w - r, r, -PI / 2.0, 0.0},
        {w - r, h - r, 0.0, PI / 2.0},
        {r, h - r, PI / 2.0, PI},
        {r, r, PI, 1.5 * PI},
    }};
    Polyline pts;
    // The corners run counter-clockwise from the lower right, and the straight sides arise from
    // joining the end of one arc to the start of the next.
    for (const auto& [cx, cy, a0, a1] : corners) {
        const Polyline arc = _arc(cx, cy, r, r, a0, a1, n);
        pts.insert(pts.end(), arc.begin(), arc.end());
    }
    return pts;
}

std::string number(double v) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%g", v);
    return text.data();
}

}  // namespace

ordered_json shape_params(std::string_view kind, double w, double h, double r) {
    return {{"kind", std::string(kind)}, {"w", w}, {"h", h}, {"r", r}};
}

// Both end points are included, and n must be at least 1 because the angle is divided by it.
Polyline _arc(double cx, double cy, double rx, double ry, double a0, double a1, int n) {
    Polyline pts;
    pts.reserve(static_cast<std::size_t>(std::max(n, 0)) + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return pts;
}

Polys make_shape_polys(const ordered_json& p) {
    // Raises sizes below 0.1 to 0.1, while a missing "w" or "h" throws; shape_name shows the sizes
    // without this floor.
    const double w = std::max(p.at("w").get<double>(), 0.1);
    const double h = std::max(p.at("h").get<double>(), 0.1);
    Polyline pts = is_ellipse(p) ? ellipse(w, h) : rectangle(w, h, p.value("r", 0.0));
    pts.push_back(pts.front());
    return {pts};
}

std::string shape_name(const ordered_json& p) {
    const double w = p.at("w").get<double>();
    const double h = p.at("h").get<double>();
    if (!is_ellipse(p)) return "Pravoagolnik " + number(w) + " x " + number(h);
    if (std::abs(w - h) < 1e-6) return "Krug \u00D8" + number(w);
    return "Elipsa " + number(w) + " x " + number(h);
}

}  // namespace sources
