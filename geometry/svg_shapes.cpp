/*
 * Turns one SVG shape element into path segments. shape_segments creates a PathBuilder with the
 * element's transform, lets the branch for the element's name feed it moves, lines and arcs in
 * user units, and returns what the builder collected. Attributes pass through the length helpers,
 * which resolve percentages against the viewport's width, height or diagonal. A shape with
 * unusable sizes returns before its first builder call and so adds nothing.
 */
#include "svg_shapes.h"

#include <cmath>
#include <optional>

#include "svg_number.h"

namespace geometry::svg {

namespace {

// The attribute as a length, or empty when absent or not a length.
std::optional<double> length_attr(const pugi::xml_node& el, const char* name, double percent_of) {
    const pugi::xml_attribute a = el.attribute(name);
    if (!a) return std::nullopt;
    return parse_length(a.value(), percent_of);
}

// Absent and unreadable values both become 0, which places a coordinate at the origin but makes a
// width, height or circle radius draw nothing.
double length_or_zero(const pugi::xml_node& el, const char* name, double percent_of) {
    return length_attr(el, name, percent_of).value_or(0.0);
}

// Reference length for percentages of a circle's radius: a 300 by 400 viewport gives 500 /
// sqrt(2), about 353.6.
double diagonal(const Viewport& vp) { return std::hypot(vp.w, vp.h) / std::sqrt(2.0); }

// A corner radius that is given and not negative.
std::optional<double> radius_attr(const pugi::xml_node& el, const char* name, double percent_of) {
    const auto r = length_attr(el, name, percent_of);
    if (r && *r >= 0.0) return r;
    return std::nullopt;
}

// Four arcs from (cx + rx, cy), the way SVG defines the outline of circles and ellipses.
void ellipse_outline(PathBuilder& b, double cx, double cy, double rx, double ry) {
    b.move_to({cx + rx, cy});
    b.arc_to(rx, ry, 0, false, true, {cx, cy + ry});
    b.arc_to(rx, ry, 0, false, true, {cx - rx, cy});
    b.arc_to(rx, ry, 0, false, true, {cx, cy - ry});
    // Ends on the same expression as the opening move, so close() has no gap to bridge.
    b.arc_to(rx, ry, 0, false, true, {cx + rx, cy});
    b.close();
}

// With x = 0, w = 10 and a radius of 5, the top side would run from 5 to 5; the exact comparison
// leaves out such an empty side.
void line_if_long(PathBuilder& b, const Point& p) {
    if (!(b.current() == p)) b.line_to(p);
}

void rect_outline(PathBuilder& b, const pugi::xml_node& el, const Viewport& vp) {
    const double x = length_or_zero(el, "x", vp.w), y = length_or_zero(el, "y", vp.h);
    const double w = length_or_zero(el, "width", vp.w), h = length_or_zero(el, "height", vp.h);
    // Written as negated comparisons so that NaN is rejected too.
    if (!(w > 0.0) || !(h > 0.0)) return;
    // a missing or invalid radius takes the other one; both missing means square corners
    auto rx = radius_attr(el, "rx", vp.w), ry = radius_attr(el, "ry", vp.h);
    if (!rx) rx = ry;
    if (!ry) ry = rx;
    // Clamping comes after the copying above: a 10 by 6 rect with only rx = 8 gets ry = 8 first,
    // then radii 5 and 3.
    const double r_x = std::min(rx.value_or(0.0), w / 2), r_y = std::min(ry.value_or(0.0), h / 2);
    // A single zero is enough: a given rx of 0 is not replaced by ry, and the corners become
    // square.
    if (r_x == 0.0 || r_y == 0.0) {
        b.move_to({x, y});
        b.line_to({x + w, y});
        b.line_to({x + w, y + h});
        b.line_to({x, y + h});
        b.close();
        return;
    }
    b.move_to({x + r_x, y});
    line_if_long(b, {x + w - r_x, y});
    b.arc_to(r_x, r_y, 0, false, true, {x + w, y + r_y});
    line_if_long(b, {x + w, y + h - r_y});
    b.arc_to(r_x, r_y, 0, false, true, {x + w - r_x, y + h});
    line_if_long(b, {x + r_x, y + h});
    b.arc_to(r_x, r_y, 0, false, true, {x, y + h - r_y});
    line_if_long(b, {x, y + r_y});
    b.arc_to(r_x, r_y, 0, false, true, {x + r_x, y});
    b.close();
}

void circle_outline(PathBuilder& b, const pugi::xml_node& el, const Viewport& vp) {
    const double r = length_or_zero(el, "r", diagonal(vp));
    if (!(r > 0.0)) return;
    ellipse_outline(b, length_or_zero(el, "cx", vp.w), length_or_zero(el, "cy", vp.h), r, r);
}

void ellipse_element_outline(PathBuilder& b, const pugi::xml_node& el, const Viewport& vp) {
    auto rx = radius_attr(el, "rx", vp.w), ry = radius_attr(el, "ry", vp.h);
    if (!rx) rx = ry;  // "auto" takes the other radius
    if (!ry) ry = rx;
    // After the two copies the radii are either both set or both empty, so testing rx alone makes
    // reading *ry valid.
    if (!rx || !(*rx > 0.0) || !(*ry > 0.0)) return;
    ellipse_outline(b, length_or_zero(el, "cx", vp.w), length_or_zero(el, "cy", vp.h), *rx, *ry);
}

void line_outline(PathBuilder& b, const pugi::xml_node& el, const Viewport& vp) {
    b.move_to({length_or_zero(el, "x1", vp.w), length_or_zero(el, "y1", vp.h)});
    b.line_to({length_or_zero(el, "x2", vp.w), length_or_zero(el, "y2", vp.h)});
}

// Points up to the first bad token; an odd last number is dropped.
void points_outline(PathBuilder& b, const pugi::xml_node& el, bool closed) {
    const std::vector<double> v = parse_numbers(el.attribute("points").value());
    // Fewer than two full points add nothing, not even a move.
    if (v.size() < 4) return;
    b.move_to({v[0], v[1]});
    for (std::size_t i = 2; i + 1 < v.size(); i += 2) b.line_to({v[i], v[i + 1]});
    if (closed) b.close();
}

}  // namespace

// Keep these names in step with the branches of shape_segments; a name listed only here would
// yield an outline with nothing drawn into it.
bool is_shape(std::string_view name) {
    return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
           name == "polyline" || name == "polygon";
}

std::vector<Segment> shape_segments(std::string_view name, const pugi::xml_node& el, const Affine& ctm,
                                    const Viewport& vp) {
    PathBuilder b(ctm);
    if (name == "path") parse_path_data(el.attribute("d").value(), b);
    if (name == "rect") rect_outline(b, el, vp);
    if (name == "circle") circle_outline(b, el, vp);
    if (name == "ellipse") ellipse_element_outline(b, el, vp);
    if (name == "line") line_outline(b, el, vp);
    if (name == "polyline") points_outline(b, el, false);
    if (name == "polygon") points_outline(b, el, true);
    return b.take();
}

}  // namespace geometry::svg
