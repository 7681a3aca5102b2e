/*
 * Wraps GEOS calls so that C++ objects own the results and failures become exceptions. A Context
 * holds the handle and the latest error text and builds Geoms; operations on a Geom return new
 * Geoms tied to the same Context. A null result from an operation, or the value 2 from a
 * predicate, goes to fail, which throws GeosError. Coordinates are copied in and out, so a
 * Polyline stays valid after its geometry is destroyed.
 */
#include "geos.h"

#include <geos_c.h>

namespace geometry::geos {

namespace {

// Appends the text that on_error stored last, if there is any, to the name of the failed
// operation.
[[noreturn]] void fail(const Context* ctx, const char* what) {
    std::string msg = what;
    if (ctx && !ctx->last_error().empty()) msg += ": " + ctx->last_error();
    throw GeosError(msg);
}

GEOSCoordSequence* make_seq(GEOSContextHandle_t h, const Polyline& pts) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
    if (!seq) return nullptr;
    for (unsigned i = 0; i < pts.size(); ++i) GEOSCoordSeq_setXY_r(h, seq, i, pts[i].x, pts[i].y);
    return seq;
}

// A null or unreadable sequence gives an empty Polyline instead of an exception, so callers that
// need points must check the size.
Polyline read_seq(GEOSContextHandle_t h, const GEOSCoordSequence* seq) {
    unsigned n = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &n)) return {};
    Polyline out(n);
    for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_getXY_r(h, seq, i, &out[i].x, &out[i].y);
    return out;
}

// A coordinate sequence that is destroyed unless a geometry takes it over.
class CoordSeq {
 public:
    CoordSeq(GEOSContextHandle_t h, const Polyline& pts) : h_(h), s_(make_seq(h, pts)) {}
    ~CoordSeq() {
        if (s_) GEOSCoordSeq_destroy_r(h_, s_);
    }
    CoordSeq(const CoordSeq&) = delete;
    CoordSeq& operator=(const CoordSeq&) = delete;
    // Clears s_ while handing the pointer over, so the destructor cannot free a sequence that now
    // belongs to a geometry.
    GEOSCoordSequence* release() { return std::exchange(s_, nullptr); }
    explicit operator bool() const { return s_ != nullptr; }

 private:
    GEOSContextHandle_t h_;
    GEOSCoordSequence* s_;
};

Polyline ring_coords(GEOSContextHandle_t h, const GEOSGeometry* ring) {
    return read_seq(h, GEOSGeom_getCoordSeq_r(h, ring));
}

// The ring pointers are borrowed from the polygon and must not be destroyed; only their
// coordinates are copied. Index 0 is the exterior, holes start at 1.
Polys polygon_rings(GEOSContextHandle_t h, const GEOSGeometry* poly) {
    Polys rings;
    rings.push_back(ring_coords(h, GEOSGetExteriorRing_r(h, poly)));
    const int n = GEOSGetNumInteriorRings_r(h, poly);
    for (int i = 0; i < n; ++i) rings.push_back(ring_coords(h, GEOSGetInteriorRingN_r(h, poly, i)));
    return rings;
}

}  // namespace

// ---- Context ----

Context::Context() : h_(GEOS_init_r()) {
    // Throwing here skips the destructor, so GEOS_finish_r never sees a null handle.
    if (!h_) throw GeosError("GEOS context could not be created");
    GEOSContext_setErrorMessageHandler_r(h_, &Context::on_error, this);
}

Context::~Context() { GEOS_finish_r(h_); }

// GEOS calls this from inside a failing call, with the pointer registered in the constructor. That
// pointer is not const, so the error text can change during const methods of Context and Geom.
void Context::on_error(const char* message, void* self) {
    static_cast<Context*>(self)->error_ = message ? message : "";
}

Geom Context::point(const Point& p) const {
    GEOSGeometry* g = GEOSGeom_createPointFromXY_r(h_, p.x, p.y);
    if (!g) fail(this, "point");
    return Geom(this, g);
}

Geom Context::line_string(const Polyline& pts) const {
    CoordSeq seq(h_, pts);
    if (!seq) fail(this, "line string");
    GEOSGeometry* g = GEOSGeom_createLineString_r(h_, seq.release());
    if (!g) fail(this, "line string");
    return Geom(this, g);
}

Geom Context::polygon(const Polyline& shell, const Polys& holes) const {
    // Each finished ring is held by a Geom, so if a later ring fails, the exception frees the
    // earlier ones.
    auto make_ring = [this](const Polyline& r) {
        CoordSeq seq(h_, r);
        GEOSGeometry* g = seq ? GEOSGeom_createLinearRing_r(h_, seq.release()) : nullptr;
        if (!g) fail(this, "linear ring");
        return Geom(this, g);
    };
    Geom outer = make_ring(shell);
    std::vector<Geom> inner;
    inner.reserve(holes.size());
    for (const Polyline& hole : holes) inner.push_back(make_ring(hole));
    std::vector<GEOSGeometry*> raw;
    raw.reserve(inner.size());
    for (Geom& g : inner) raw.push_back(g.g_);
    GEOSGeometry* p = GEOSGeom_createPolygon_r(h_, outer.g_, raw.data(), static_cast<unsigned>(raw.size()));
    if (!p) fail(this, "polygon");
    // The polygon owns the rings now.
    outer.g_ = nullptr;
    for (Geom& g : inner) g.g_ = nullptr;
    return Geom(this, p);
}

// Runs counter-clockwise from the lower left corner and repeats it to close the ring: a box from
// (0,0) to (2,1) gives (0,0), (2,0), (2,1), (0,1), (0,0).
Geom Context::rectangle(const Box& b) const {
    return polygon(
        {{b.min_x, b.min_y}, {b.max_x, b.min_y}, {b.max_x, b.max_y}, {b.min_x, b.max_y}, {b.min_x, b.min_y}});
}

Geom Context::collection(std::vector<Geom> parts) const {
    std::vector<GEOSGeometry*> raw;
    raw.reserve(parts.size());
    for (Geom& g : parts) {
        // Null parts are left out, so the collection can have fewer members than the list passed
        // in.
        if (g) raw.push_back(g.g_);
    }
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(h_, GEOS_GEOMETRYCOLLECTION, raw.data(), static_cast<unsigned>(raw.size()));
    if (!c) fail(this, "collection");
    // The collection owns the members now; without this the destructors of parts would free them a
    // second time.
    for (Geom& g : parts) g.g_ = nullptr;
    return Geom(this, c);
}

Geom Context::empty_polygon() const {
    GEOSGeometry* g = GEOSGeom_createEmptyPolygon_r(h_);
    if (!g) fail(this, "empty polygon");
    return Geom(this, g);
}

Prepared Context::prepare(const Geom& g) const {
    // The prepared geometry refers to its base rather than copying it, so a private clone travels
    // with it and the caller's geometry may go away. Moving a Geom moves only the pointer, so the
    // reference stays good.
    Geom base = g.clone();
    const GEOSPreparedGeometry* p = GEOSPrepare_r(h_, base.g_);
    if (!p) fail(this, "prepare");
    return Prepared(std::move(base), p);
}

// ---- Geom ----

GEOSContextHandle_t Geom::h() const { return ctx_->h_; }

Geom& Geom::operator=(Geom&& o) noexcept {
    if (this != &o) {
        // The old geometry has to be destroyed before ctx_ changes, because h() takes the handle
        // from ctx_.
        if (g_) GEOSGeom_destroy_r(h(), g_);
        ctx_ = o.ctx_;
        g_ = std::exchange(o.g_, nullptr);
    }
    return *this;
}

Geom::~Geom() {
    // A default-made Geom has no context either, so h() may be called only after g_ is known to be
    // set.
    if (g_) GEOSGeom_destroy_r(h(), g_);
}

// Takes ownership of a fresh GEOS result and ties it to this geometry's context; null means the
// operation failed.
Geom Geom::wrap(GEOSGeometry* g, const char* what) const {
    if (!g) fail(ctx_, what);
    return Geom(ctx_, g);
}

// GEOSisEmpty_r answers 2 on an error, which counts as empty here, so bounds, polygons and lines
// then return nothing.
bool Geom::is_empty() const { return !g_ || GEOSisEmpty_r(h(), g_) != 0; }

Kind Geom::kind() const {
    if (!g_) return Kind::Other;
    switch (GEOSGeomTypeId_r(h(), g_)) {
        case GEOS_POINT:
            return Kind::Point;
        case GEOS_LINESTRING:
            return Kind::LineString;
        case GEOS_LINEARRING:
            return Kind::LinearRing;
        case GEOS_POLYGON:
            return Kind::Polygon;
        case GEOS_MULTIPOINT:
            return Kind::MultiPoint;
        case GEOS_MULTILINESTRING:
            return Kind::MultiLineString;
        case GEOS_MULTIPOLYGON:
            return Kind::MultiPolygon;
        case GEOS_GEOMETRYCOLLECTION:
            return Kind::Collection;
        default:
            return Kind::Other;
    }
}

Geom Geom::clone() const {
    if (!g_) return Geom(ctx_, nullptr);
    return wrap(GEOSGeom_clone_r(h(), g_), "clone");
}

double Geom::length() const {
    double v = 0.0;
    // A null geometry has length 0 without asking GEOS; for a polygon the length is its perimeter.
    if (g_ && !GEOSLength_r(h(), g_, &v)) fail(ctx_, "length");
    return v;
}

double Geom::area() const {
    double v = 0.0;
    if (g_ && !GEOSArea_r(h(), g_, &v)) fail(ctx_, "area");
    return v;
}

std::optional<Box> Geom::bounds() const {
    // An empty geometry has no extent to ask for, so it is answered before the getters, whose
    // failure throws.
    if (is_empty()) return std::nullopt;
    Box b;
    if (!GEOSGeom_getXMin_r(h(), g_, &b.min_x) || !GEOSGeom_getYMin_r(h(), g_, &b.min_y) ||
        !GEOSGeom_getXMax_r(h(), g_, &b.max_x) || !GEOSGeom_getYMax_r(h(), g_, &b.max_y))
        fail(ctx_, "bounds");
    return b;
}

std::vector<Polys> Geom::polygons() const {
    std::vector<Polys> out;
    if (is_empty()) return out;
    const int type = GEOSGeomTypeId_r(h(), g_);
    if (type == GEOS_POLYGON) {
        out.push_back(polygon_rings(h(), g_));
        return out;
    }
    if (type != GEOS_MULTIPOLYGON && type != GEOS_GEOMETRYCOLLECTION) return out;
    const int n = GEOSGetNumGeometries_r(h(), g_);
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* m = GEOSGetGeometryN_r(h(), g_, i);
        // Looks one level deep: a multipolygon or collection nested inside a collection is
        // skipped, not opened.
        if (!m || GEOSisEmpty_r(h(), m) || GEOSGeomTypeId_r(h(), m) != GEOS_POLYGON) continue;
        out.push_back(polygon_rings(h(), m));
    }
    return out;
}

std::vector<Polyline> Geom::lines() const {
    std::vector<Polyline> out;
    if (is_empty()) return out;
    const int type = GEOSGeomTypeId_r(h(), g_);
    // A linear ring has its own type id, so it yields no lines here; coords reads it.
    if (type == GEOS_LINESTRING) {
        out.push_back(coords());
        return out;
    }
    if (type != GEOS_MULTILINESTRING && type != GEOS_GEOMETRYCOLLECTION) return out;
    const int n = GEOSGetNumGeometries_r(h(), g_);
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* m = GEOSGetGeometryN_r(h(), g_, i);
        if (!m || GEOSGeomTypeId_r(h(), m) != GEOS_LINESTRING) continue;
        out.push_back(read_seq(h(), GEOSGeom_getCoordSeq_r(h(), m)));
    }
    return out;
}

Polyline Geom::coords() const {
    if (!g_) return {};
    return read_seq(h(), GEOSGeom_getCoordSeq_r(h(), g_));
}

// A positive distance grows the geometry and a negative one shrinks a polygon. With 8 segments per
// quarter, the buffer of a point is a 32-sided polygon.
Geom Geom::buffer(double distance, int quadsegs) const {
    GEOSBufferParams* p = GEOSBufferParams_create_r(h());
    if (!p) fail(ctx_, "buffer parameters");
    GEOSBufferParams_setJoinStyle_r(h(), p, GEOSBUF_JOIN_ROUND);
    GEOSBufferParams_setQuadrantSegments_r(h(), p, quadsegs);
    GEOSGeometry* g = GEOSBufferWithParams_r(h(), g_, p, distance);
    // Freed before wrap, which may throw.
    GEOSBufferParams_destroy_r(h(), p);
    return wrap(g, "buffer");
}

// This and the operations below leave their operands unchanged and return a new geometry in this
// one's context.
Geom Geom::unite(const Geom& o) const { return wrap(GEOSUnion_r(h(), g_, o.g_), "union"); }
Geom Geom::unary_union() const { return wrap(GEOSUnaryUnion_r(h(), g_), "unary union"); }
Geom Geom::coverage_union() const { return wrap(GEOSCoverageUnion_r(h(), g_), "coverage union"); }
Geom Geom::sym_difference(const Geom& o) const {
    return wrap(GEOSSymDifference_r(h(), g_, o.g_), "symmetric difference");
}
Geom Geom::intersection(const Geom& o) const { return wrap(GEOSIntersection_r(h(), g_, o.g_), "intersection"); }
Geom Geom::difference(const Geom& o) const { return wrap(GEOSDifference_r(h(), g_, o.g_), "difference"); }
Geom Geom::simplify(double tol) const { return wrap(GEOSSimplify_r(h(), g_, tol), "simplify"); }
Geom Geom::topology_preserve_simplify(double tol) const {
    return wrap(GEOSTopologyPreserveSimplify_r(h(), g_, tol), "topology-preserving simplify");
}

bool Geom::intersects(const Geom& o) const {
    const char r = GEOSIntersects_r(h(), g_, o.g_);
    // GEOS predicates return 0 for false, 1 for true and 2 for an error, so the result cannot be
    // used directly as a bool.
    if (r == 2) fail(ctx_, "intersects");
    return r == 1;
}

// Returns the distance along the line from its start to the spot nearest p: on a line from (0,0)
// to (10,0), the point (3,4) gives 3. GEOS reports an error as a negative value.
double Geom::project(const Point& p) const {
    Geom pt = ctx_->point(p);
    const double d = GEOSProject_r(h(), g_, pt.g_);
    if (d < 0) fail(ctx_, "project");
    return d;
}

// The reverse of project: distance 3 on that same line gives (3,0). The temporary point is owned
// by a Geom, so it is freed even when reading it fails.
Point Geom::interpolate(double d) const {
    Geom pt = wrap(GEOSInterpolate_r(h(), g_, d), "interpolate");
    Point out;
    if (!GEOSGeomGetX_r(h(), pt.g_, &out.x) || !GEOSGeomGetY_r(h(), pt.g_, &out.y)) fail(ctx_, "interpolate");
    return out;
}

std::pair<Point, Point> Geom::nearest_points(const Geom& o) const {
    GEOSCoordSequence* seq = GEOSNearestPoints_r(h(), g_, o.g_);
    if (!seq) fail(ctx_, "nearest points");
    Polyline pts = read_seq(h(), seq);
    // The sequence belongs to the caller, so it is freed once copied and before the size check can
    // throw.
    GEOSCoordSeq_destroy_r(h(), seq);
    if (pts.size() < 2) fail(ctx_, "nearest points");
    return {pts[0], pts[1]};
}

// ---- Prepared ----

Prepared::Prepared(Prepared&& o) noexcept : base_(std::move(o.base_)), p_(std::exchange(o.p_, nullptr)) {}

Prepared& Prepared::operator=(Prepared&& o) noexcept {
    if (this != &o) {
        // The prepared geometry must go first: it refers to the geometry in base_, and the handle
        // also comes from there.
        if (p_) GEOSPreparedGeom_destroy_r(base_.h(), p_);
        base_ = std::move(o.base_);
        p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
}

Prepared::~Prepared() {
    // This body runs before base_ is destroyed, which keeps the same order.
    if (p_) GEOSPreparedGeom_destroy_r(base_.h(), p_);
}

bool Prepared::intersects(const Geom& o) const {
    const char r = GEOSPreparedIntersects_r(base_.h(), p_, o.g_);
    if (r == 2) fail(base_.ctx_, "prepared intersects");
    return r == 1;
}

// Contains needs a shared interior point, so a point on a polygon's edge does not count as
// contained.
bool Prepared::contains(const Geom& o) const {
    const char r = GEOSPreparedContains_r(base_.h(), p_, o.g_);
    if (r == 2) fail(base_.ctx_, "prepared contains");
    return r == 1;
}

// Covers accepts the boundary too: for a square from (0,0) to (10,10), the point (10,5) is covered
// but not contained.
bool Prepared::covers(const Geom& o) const {
    const char r = GEOSPreparedCovers_r(base_.h(), p_, o.g_);
    if (r == 2) fail(base_.ctx_, "prepared covers");
    return r == 1;
}

}  // namespace geometry::geos
