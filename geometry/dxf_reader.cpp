#include "dxf_reader.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "dxf_drawing.h"
#include "dxf_expand.h"
#include "dxf_flatten.h"

namespace geometry {

namespace {

constexpr int INSUNITS_INCH = 1;
constexpr int INSUNITS_MM = 4;
constexpr std::size_t MAX_POINTS = 5000000;  // flattened points of one drawing
constexpr double MAX_COORD = 1e9;            // mm; anything farther out is a broken number

double unit_factor(const dxf::Drawing& d) { return d.insunits.value_or(INSUNITS_MM) == INSUNITS_INCH ? 25.4 : 1.0; }

// Places one entity: flattened finely enough that the deviation stays within the tolerance
// after its placement, then mapped to world XY and scaled to millimetres.
Polyline placed_points(const dxf::Shape& shape, const dxf::Affine& placement, double factor) {
    const double stretch = placement.max_scale();
    if (!(stretch > 0.0) || !std::isfinite(stretch)) return {};
    Polyline pts = dxf::flatten(shape, dxf::FLATTEN_TOL / stretch);
    for (Point& p : pts) {
        const Point w = placement(p);
        p = {w.x * factor, w.y * factor};
        if (!(std::abs(p.x) <= MAX_COORD && std::abs(p.y) <= MAX_COORD)) return {};
    }
    return pts;
}

}  // namespace

Polys load_dxf(const std::string& path) {
    const dxf::Drawing drawing = dxf::read_drawing(path);
    const double factor = unit_factor(drawing);
    Polys out;
    std::size_t total = 0;
    dxf::_dxf_entities(drawing, [&](const dxf::Shape& shape, const dxf::Affine& placement) {
        Polyline pts = placed_points(shape, placement, factor);
        if (pts.size() < 2) return;
        total += pts.size();
        if (total > MAX_POINTS)
            throw std::runtime_error("DXF crtezot e pregolem: ima povekje od " + std::to_string(MAX_POINTS) +
                                     " tocki: " + path);
        out.push_back(std::move(pts));
    });
    return out;
}

}  // namespace geometry
