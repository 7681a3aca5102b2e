#include "dxf_reader.h"

#include <algorithm>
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
constexpr std::size_t MAX_POINTS = 2000000;  // flattened points of one drawing
constexpr double MAX_COORD = 1e9;            // mm; anything farther out is a broken number

double unit_factor(const dxf::Drawing& d) { return d.insunits.value_or(INSUNITS_MM) == INSUNITS_INCH ? 25.4 : 1.0; }

// Points the drawing may still produce. A curve that ran out of points is charged its whole
// limit, since flattening it cost that much work, so that a block of such curves placed a
// million times cannot keep the reader busy for hours.
class PointBudget {
   public:
    explicit PointBudget(const std::string& path) : path_(path) {}

    dxf::PointLimit next_limit() const { return {std::min(dxf::MAX_CURVE_POINTS, left_), false}; }

    void charge(const dxf::PointLimit& limit, std::size_t produced) {
        const std::size_t cost = limit.exceeded ? limit.max : produced;
        if (cost >= left_)
            throw std::runtime_error("DXF crtezot e pregolem: ima povekje od " + std::to_string(MAX_POINTS) +
                                     " tocki: " + path_);
        left_ -= cost;
    }

   private:
    const std::string& path_;
    std::size_t left_ = MAX_POINTS;
};

// Places one entity: flattened finely enough that the deviation stays within the tolerance
// after its placement, then mapped to world XY and scaled to millimetres.
Polyline placed_points(const dxf::Shape& shape, const dxf::Affine& placement, double factor, PointBudget& budget) {
    const double stretch = placement.max_scale();
    if (!(stretch > 0.0) || !std::isfinite(stretch)) return {};
    dxf::PointLimit limit = budget.next_limit();
    Polyline pts = dxf::flatten(shape, dxf::FLATTEN_TOL / stretch, limit);
    budget.charge(limit, pts.size());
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
    PointBudget budget(path);
    Polys out;
    dxf::_dxf_entities(drawing, [&](const dxf::Shape& shape, const dxf::Affine& placement) {
        Polyline pts = placed_points(shape, placement, factor, budget);
        if (pts.size() >= 2) out.push_back(std::move(pts));
    });
    return out;
}

}  // namespace geometry
