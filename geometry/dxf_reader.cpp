#include "dxf_reader.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "drawing_limit.h"
#include "dxf_drawing.h"
#include "dxf_expand.h"
#include "dxf_flatten.h"

namespace geometry {

namespace {

constexpr int INSUNITS_INCH = 1;
constexpr int INSUNITS_MM = 4;
constexpr std::size_t MAX_POINTS = 2000000;  // flattened points of one drawing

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

// Entities left out for their size: what the reader tells when nothing else is left.
struct SizeDrops {
    std::size_t points = 0;  // curves and polylines needing more than MAX_CURVE_POINTS points
    std::size_t degree = 0;  // splines of a degree above MAX_SPLINE_DEGREE
    dxf::ExpandSkips refs;

    bool any() const { return points + degree + refs.deep + refs.array > 0; }

    std::string text() const {
        std::string why;
        auto add = [&why](std::size_t n, const std::string& reason) {
            if (n > 0) why += (why.empty() ? "" : "; ") + reason;
        };
        add(points, "polilinii ili krivi so povekje od " + std::to_string(dxf::MAX_CURVE_POINTS) + " tocki");
        add(degree, "splajnovi od stepen nad " + std::to_string(dxf::MAX_SPLINE_DEGREE));
        add(refs.deep, "blokovi vgnezdeni vo povekje od " + std::to_string(dxf::MAX_NESTING) + " nivoa");
        add(refs.array, "nizi od blokovi so povekje od " + std::to_string(dxf::MAX_ARRAY) + " kopii");
        return "Site elementi na DXF crtezot se izostaveni kako pregolemi: " + why + ".";
    }
};

void check_limit(const Point& mm) {
    if (!within_limit(mm)) throw std::runtime_error(beyond_limit_text());
}

// Refuses an entity with a point, placed and in mm, or a radius or axis as placed beyond the
// coordinate limit or not a number, before any of its curves is flattened.
class LimitCheck {
 public:
    LimitCheck(const dxf::Affine& placement, double factor)
        : placement_(placement), factor_(factor), stretch_(placement.max_scale() * factor) {}

    void operator()(const dxf::Line& l) const { points({l.p1, l.p2}); }
    void operator()(const dxf::Poly& p) const {
        for (const dxf::Vertex& v : p.vertices) point(v.p);
    }
    void operator()(const dxf::Arc& a) const { circle(a.center, a.radius); }
    void operator()(const dxf::Circle& c) const { circle(c.center, c.radius); }
    void operator()(const dxf::Ellipse& e) const {
        circle(e.center, std::hypot(e.major.x, e.major.y));
        size(std::hypot(e.minor.x, e.minor.y));
    }
    void operator()(const dxf::Spline& s) const {
        points(s.control);
        points(s.fit);
    }
    void operator()(const dxf::Insert&) const {}

 private:
    void point(const Point& p) const {
        const Point w = placement_(p);
        check_limit({w.x * factor_, w.y * factor_});
    }
    void points(const std::vector<Point>& pts) const {
        for (const Point& p : pts) point(p);
    }
    void size(double length) const { check_limit({length * stretch_, 0.0}); }
    void circle(const Point& centre, double radius) const {
        point(centre);
        size(radius);
    }

    const dxf::Affine& placement_;
    double factor_;
    double stretch_;
};

bool degree_too_high(const dxf::Shape& shape) {
    const auto* s = std::get_if<dxf::Spline>(&shape);
    return s && !s->control.empty() && s->degree > dxf::MAX_SPLINE_DEGREE;
}

// The polylines of the entities as the walk places them, in mm.
class Placer {
 public:
    Placer(const std::string& path, double factor) : factor_(factor), budget_(path) {}

    void add(const dxf::Shape& shape, const dxf::Affine& placement) {
        Polyline pts = placed_points(shape, placement);
        if (pts.size() >= 2) out_.push_back(std::move(pts));
    }

    // Throws with the reasons when entities were left out for their size and nothing is left.
    Polys finish(const dxf::ExpandSkips& refs) {
        drops_.refs = refs;
        if (out_.empty() && drops_.any()) throw std::runtime_error(drops_.text());
        return std::move(out_);
    }

 private:
    // Flattened finely enough that the deviation stays within the tolerance after placement,
    // then mapped to world XY and scaled to millimetres.
    Polyline placed_points(const dxf::Shape& shape, const dxf::Affine& placement) {
        if (!placement.is_finite()) throw std::runtime_error(beyond_limit_text());
        std::visit(LimitCheck(placement, factor_), shape);
        const double stretch = placement.max_scale();
        if (!(stretch > 0.0) || !std::isfinite(stretch)) return {};
        if (degree_too_high(shape)) {
            ++drops_.degree;
            return {};
        }
        dxf::PointLimit limit = budget_.next_limit();
        Polyline pts = dxf::flatten(shape, dxf::FLATTEN_TOL / stretch, limit);
        budget_.charge(limit, pts.size());
        if (limit.exceeded) ++drops_.points;
        for (Point& p : pts) {
            const Point w = placement(p);
            p = {w.x * factor_, w.y * factor_};
            check_limit(p);
        }
        return pts;
    }

    double factor_;
    PointBudget budget_;
    SizeDrops drops_;
    Polys out_;
};

}  // namespace

Polys load_dxf(const std::string& path) {
    const dxf::Drawing drawing = dxf::read_drawing(path);
    Placer placer(path, unit_factor(drawing));
    const dxf::ExpandSkips refs = dxf::_dxf_entities(
        drawing, [&](const dxf::Shape& shape, const dxf::Affine& placement) { placer.add(shape, placement); });
    return placer.finish(refs);
}

}  // namespace geometry
