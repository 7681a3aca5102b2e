// The basic shapes: a rectangle, optionally with rounded corners, and an ellipse, each as one
// closed counter-clockwise contour in millimetres with its box's lower-left corner at (0, 0).
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "polyline.h"

namespace sources {

struct ShapeKind {
    std::string_view key;
    std::string_view label;
};

inline constexpr std::array<ShapeKind, 2> KINDS{{
    {"rect", "Pravoagolnik"},
    {"ellipse", "Krug / elipsa"},
}};

// The shape parameters record: "kind", "w", "h", "r" in that order.
nlohmann::ordered_json shape_params(std::string_view kind, double w, double h, double r = 0.0);

// The one closed contour of a shape parameters record. Any kind but "ellipse" is a rectangle;
// "r" is optional (0).
geometry::Polys make_shape_polys(const nlohmann::ordered_json& p);

// "Krug Ø100", "Elipsa 100 x 50", "Pravoagolnik 12.5 x 7".
std::string shape_name(const nlohmann::ordered_json& p);

// n + 1 points of the elliptic arc from angle a0 to a1 (radians).
geometry::Polyline _arc(double cx, double cy, double rx, double ry, double a0, double a1, int n);

}  // namespace sources
