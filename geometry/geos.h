// The one RAII layer over GEOS's reentrant C API. Nothing outside geos.cpp sees a GEOS pointer.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "polyline.h"

struct GEOSContextHandle_HS;
struct GEOSGeom_t;
struct GEOSPrepGeom_t;
struct GEOSCoordSeq_t;

namespace geometry::geos {

class GeosError : public std::runtime_error {
 public:
    using std::runtime_error::runtime_error;
};

enum class Kind {
    Point,
    LineString,
    LinearRing,
    Polygon,
    MultiPoint,
    MultiLineString,
    MultiPolygon,
    Collection,
    Other
};

class Context;

// An owned geometry. Move-only; `clone` makes a deep copy. Empty (null) is a valid state.
class Geom {
 public:
    Geom() = default;
    Geom(Geom&& o) noexcept : ctx_(o.ctx_), g_(std::exchange(o.g_, nullptr)) {}
    Geom& operator=(Geom&& o) noexcept;
    Geom(const Geom&) = delete;
    Geom& operator=(const Geom&) = delete;
    ~Geom();

    explicit operator bool() const { return g_ != nullptr; }
    bool is_null() const { return g_ == nullptr; }
    // True for a null geometry or one GEOS calls empty.
    bool is_empty() const;
    Kind kind() const;
    Geom clone() const;

    double length() const;
    double area() const;
    std::optional<Box> bounds() const;  // empty for an empty geometry

    // Each polygon of this geometry (itself, or each member of a multi-part geometry or
    // collection) as its rings, exterior first, as GEOS stores them. Other members skipped.
    std::vector<Polys> polygons() const;
    // The coordinates of a point, line string or ring.
    Polyline coords() const;
    // Each line string of this geometry (itself, or each member of a multi-part geometry or
    // collection) as its points, in the order GEOS stores them. Other members skipped.
    std::vector<Polyline> lines() const;

    // Buffer with round joins and `quadsegs` segments per quarter circle.
    Geom buffer(double distance, int quadsegs = 8) const;
    Geom unite(const Geom& o) const;
    Geom unary_union() const;
    // Union of polygons that do not overlap and whose shared edges have the same vertices on
    // both sides (a coverage); much faster than unary_union on such input.
    Geom coverage_union() const;
    Geom sym_difference(const Geom& o) const;
    Geom intersection(const Geom& o) const;
    Geom difference(const Geom& o) const;
    Geom simplify(double tol) const;                    // plain Douglas-Peucker
    Geom topology_preserve_simplify(double tol) const;  // topology-preserving variant
    bool intersects(const Geom& o) const;

    // Linear referencing on a line string.
    double project(const Point& p) const;
    Point interpolate(double d) const;
    // The nearest pair of points (on this, on o).
    std::pair<Point, Point> nearest_points(const Geom& o) const;

 private:
    friend class Context;
    friend class Prepared;
    Geom(const Context* ctx, GEOSGeom_t* g) : ctx_(ctx), g_(g) {}
    Geom wrap(GEOSGeom_t* g, const char* what) const;
    GEOSContextHandle_HS* h() const;
    const Context* ctx_ = nullptr;
    GEOSGeom_t* g_ = nullptr;
};

// A prepared geometry for fast repeated predicates. Keeps its own copy of the geometry.
class Prepared {
 public:
    Prepared(Prepared&&) noexcept;
    Prepared& operator=(Prepared&&) noexcept;
    ~Prepared();
    bool intersects(const Geom& o) const;
    bool contains(const Geom& o) const;
    bool covers(const Geom& o) const;
    const Geom& geom() const { return base_; }

 private:
    friend class Context;
    Prepared(Geom base, const GEOSPrepGeom_t* p) : base_(std::move(base)), p_(p) {}
    Geom base_;
    const GEOSPrepGeom_t* p_ = nullptr;
};

// One GEOS context handle with its own error text. Not movable: GEOS keeps a pointer to it.
// Geometries made by a context must not outlive it.
class Context {
 public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Geom point(const Point& p) const;
    Geom line_string(const Polyline& pts) const;                         // needs at least 2 points
    Geom polygon(const Polyline& shell, const Polys& holes = {}) const;  // closed rings
    Geom rectangle(const Box& b) const;
    Geom collection(std::vector<Geom> parts) const;  // takes ownership
    Geom empty_polygon() const;
    Prepared prepare(const Geom& g) const;

    const std::string& last_error() const { return error_; }

 private:
    friend class Geom;
    static void on_error(const char* message, void* self);
    GEOSContextHandle_HS* h_ = nullptr;
    std::string error_;
};

}  // namespace geometry::geos
