// Kerf compensation, the even-odd area of a list of polylines, and its pieces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geos.h"
#include "polyline.h"

namespace geometry {

enum class PieceKind { closed, open };

// One piece of material (an outer ring with its holes), or, in the planner's work list,
// one open line. Holds GEOS geometries, so it is move-only and must not outlive the
// Context that made them.
struct Piece {
    PieceKind kind = PieceKind::closed;
    Polyline outer;             // closed items only
    Polys holes;                // in input order
    int depth = 0;              // how many other rings contain `outer`
    geos::Geom poly;            // outer minus holes, repaired; null when nothing usable is left
    std::optional<Box> bounds;  // bounds of `poly`, empty with it

    // Added by the planner.
    geos::Geom ls;                    // `outer` as a line string
    std::vector<geos::Geom> hole_ls;  // `holes` as line strings
    geos::Geom geom;                  // `poly`, or `ls` when `poly` is empty; an open line's line string
    Polyline pts;                     // open items only

    bool is_open() const { return kind == PieceKind::open; }
};

// The material of the closed polylines by the even-odd rule; a null geometry when none of
// them gives a usable polygon.
geos::Geom polys_to_geom(const geos::Context& ctx, const Polys& polys);

// Exterior then interior rings of every polygon of `geom`, as GEOS stores them.
Polys geom_to_polys(const geos::Geom& geom);

// Offsets the closed contours by kerf / 2 (positive grows the material); open polylines
// follow unchanged. GEOS errors reach the caller as geos::GeosError.
Polys apply_kerf(const Polys& polys, double kerf);

// Even-odd ray test.
bool point_in_poly(const Point& pt, const Polyline& poly);

double _ring_area(const Polyline& r);
Box _bb(const Polyline& r);
bool _bb_inside(const Box& a, const Box& b);

// Groups closed rings into pieces by containment; pieces come in the order of their outer rings.
std::vector<Piece> _build_pieces(const geos::Context& ctx, const Polys& closed);

}  // namespace geometry
