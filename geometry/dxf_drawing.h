// A DXF drawing as read from the file: header units, model-space entities and blocks,
// before block references are expanded or curves flattened.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "polyline.h"

namespace geometry::dxf {

// A plane affine map: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

    Point operator()(const Point& p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // This map followed by `outer`.
    Affine then(const Affine& outer) const;
    // Largest stretch of the linear part (its largest singular value).
    double max_scale() const;
    bool is_finite() const;
};

Affine translation(double dx, double dy);
Affine rotation_deg(double deg);
Affine scaling(double sx, double sy);

// The object coordinate system of an entity with extrusion (nx, ny, nz) at `elevation`,
// projected onto the world XY plane (the arbitrary axis algorithm). Identity for +Z.
Affine ocs_to_wcs(double nx, double ny, double nz, double elevation);

struct Line {
    Point p1, p2;
};
struct Vertex {
    Point p;
    double bulge = 0.0;
};
struct Poly {
    std::vector<Vertex> vertices;
    bool closed = false;
};
struct Arc {
    Point center;
    double radius = 0.0;
    double start_deg = 0.0, end_deg = 0.0;
};
struct Circle {
    Point center;
    double radius = 0.0;
};
// Point at parameter t: center + cos t * major + sin t * minor.
struct Ellipse {
    Point center, major, minor;
    double t0 = 0.0, t1 = 0.0;
};
struct Spline {
    int degree = 3;
    std::vector<double> knots;
    std::vector<Point> control;
    std::vector<double> weights;
    std::vector<Point> fit;
};
struct Insert {
    std::string block;
    Point at;
    double sx = 1.0, sy = 1.0, angle_deg = 0.0;
    int cols = 1, rows = 1;
    double col_spacing = 0.0, row_spacing = 0.0;
};

using Shape = std::variant<Line, Poly, Arc, Circle, Ellipse, Spline, Insert>;

struct Entity {
    Shape shape;
    Affine ocs;  // from the entity's own coordinates to world XY
};

struct Block {
    Point base;
    std::vector<Entity> entities;
};

struct Drawing {
    std::optional<int> insunits;
    std::vector<Entity> model;
    std::map<std::string, Block> blocks;  // by upper-cased name
};

std::string block_key(const std::string& name);

// Reads the file through dxflib; its lines may end in LF, CR LF or a lone CR. Throws
// std::runtime_error when it cannot be read at all, or when it ends before its end-of-file
// group ("Fajlot e necelosen ili osteten: ...").
Drawing read_drawing(const std::string& path);

}  // namespace geometry::dxf
