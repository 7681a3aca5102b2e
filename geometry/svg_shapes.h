// Outlines of the SVG shape elements as path segments.
#pragma once

#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "svg_path.h"
#include "svg_transform.h"

namespace geometry::svg {

// Size of the viewport that percentages refer to, in user units.
struct Viewport {
    double w = 100.0;
    double h = 100.0;
};

bool is_shape(std::string_view name);

// The outline of a path, rect, circle, ellipse, line, polyline or polygon element in pixel
// space; empty when the element draws nothing (zero size, negative radius, bad data).
std::vector<Segment> shape_segments(std::string_view name, const pugi::xml_node& el, const Affine& ctm,
                                    const Viewport& vp);

}  // namespace geometry::svg
