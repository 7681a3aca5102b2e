// Outline segments of SVG shapes, in final pixel coordinates, and the path data parser.
#pragma once

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "polyline.h"
#include "svg_transform.h"

namespace geometry::svg {

struct MoveSeg {
    std::optional<Point> start;  // missing on the leading move of a shape
    Point end;
};
struct LineSeg {
    Point start, end;
};
struct CloseSeg {
    Point start, end;  // end is the start of the sub-path
};
struct QuadSeg {
    Point start, c, end;
};
struct CubicSeg {
    Point start, c1, c2, end;
};
// An elliptical arc in centre form (user space), placed by `xf` into pixel space.
struct ArcSeg {
    Point start, end;  // in pixel space, exactly the ends of the arc
    Point centre;
    double rx = 0.0, ry = 0.0, phi = 0.0;  // radii and x-axis rotation (radians)
    double theta = 0.0, dtheta = 0.0;      // start angle and sweep (radians)
    Affine xf;
};

using Segment = std::variant<MoveSeg, LineSeg, CloseSeg, QuadSeg, CubicSeg, ArcSeg>;

std::optional<Point> start_point(const Segment& s);
Point end_point(const Segment& s);
bool is_curve(const Segment& s);

// Arc length in pixels; NaN when it cannot be computed.
double length(const Segment& s);

// The point at parameter t in [0, 1]; t = 0 and t = 1 give the ends exactly.
Point point_at(const Segment& s, double t);

// Collects the segments of one shape from user-space drawing commands, transforming them
// into pixel space with `ctm`.
class PathBuilder {
 public:
    explicit PathBuilder(const Affine& ctm) : ctm_(ctm) {}

    void move_to(const Point& p);
    void line_to(const Point& p);
    void quad_to(const Point& c, const Point& p);
    void cubic_to(const Point& c1, const Point& c2, const Point& p);
    // Endpoint form of an arc, converted to centre form with out-of-range radii corrected.
    void arc_to(double rx, double ry, double x_axis_degrees, bool large_arc, bool sweep, const Point& p);
    void close();

    bool has_current() const { return current_.has_value(); }
    Point current() const { return current_.value_or(Point{}); }
    std::vector<Segment> take() { return std::move(segs_); }

 private:
    Point px(const Point& user) const { return apply(ctm_, user); }
    Point from() const { return px(current()); }

    Affine ctm_;
    std::vector<Segment> segs_;
    std::optional<Point> current_;  // user space
    Point subpath_start_;           // user space
};

// Parses path data ("d") into `out`. On a syntax error the segments before it are kept,
// as SVG renders a path up to its first error.
void parse_path_data(std::string_view d, PathBuilder& out);

}  // namespace geometry::svg
