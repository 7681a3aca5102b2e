// The path data parser, and the builder that turns drawing commands into outline segments.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "svg_segment.h"
#include "svg_transform.h"

namespace geometry::svg {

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
    // Room for n more segments, so that a long path is not copied as it grows.
    void reserve(std::size_t n) { segs_.reserve(segs_.size() + n); }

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
