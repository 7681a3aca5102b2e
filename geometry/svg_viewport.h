// viewBox and preserveAspectRatio: the mapping of user units into a viewport.
#pragma once

#include <optional>
#include <string_view>

#include "svg_transform.h"

namespace geometry::svg {

struct ViewBox {
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
};

// Four numbers with a positive width and height; empty otherwise.
std::optional<ViewBox> parse_view_box(std::string_view text);

// Maps the view box onto a viewport of w x h pixels at the origin, as preserveAspectRatio
// says ("xMidYMid meet" when empty or invalid; "none" stretches).
Affine view_box_transform(const ViewBox& vb, double w, double h, std::string_view preserve_aspect_ratio);

// The mapping of the outermost svg element: its viewBox against its width and height when it
// has a physical size; without one, user units count as pixels. Lengths are the attribute
// texts, empty when absent.
Affine root_transform(std::optional<std::string_view> width, std::optional<std::string_view> height,
                      std::optional<std::string_view> view_box, std::string_view preserve_aspect_ratio);

}  // namespace geometry::svg
