// One object on the work area: its own contours plus a placement.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "polyline.h"

namespace geometry {

struct CutObject {
    std::string name;
    Polys base;  // own frame, bounding box's lower left at (0, 0)
    double x = 0.0;
    double y = 0.0;
    double sx = 1.0;
    double sy = 1.0;
    double rot = 0.0;  // degrees, counter-clockwise
    // Text parameters record of a text object; kept as read until the text tool uses it.
    std::optional<nlohmann::ordered_json> text;
    // Present only on an object joined from others: deep copies of the parts as they were,
    // and the work-area point of this object's base origin at the time of joining.
    std::optional<std::vector<CutObject>> parts;
    std::optional<Point> parts_origin;

    CutObject() = default;
    // Normalises the contours so that their bounding box starts at (0, 0).
    CutObject(std::string name, const Polys& polys);

    // Scale (mirror) then rotate about the base origin; no translation.
    Polys _xf(const Polys& polys) const;
    // _xf of base moved so that its box starts at (0, 0).
    Polys local() const;
    // local moved to (x, y).
    Polys world() const;
    // Where polylines given in the base frame lie on the work area.
    Polys base_to_world(const Polys& polys) const;
    // (width, height) of the transformed object.
    Point size() const;

    bool has_parts() const { return parts && !parts->empty(); }
};

}  // namespace geometry
