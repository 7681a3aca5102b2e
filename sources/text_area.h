// The material of a text as islands: groups of rings whose boxes meet, each made one area by
// the even-odd rule. Islands lie apart, so together they are the whole text's area, and what is
// joined to the text (an inserted drawing, the base beam) need only meet the islands it reaches.
#pragma once

#include <cstddef>
#include <vector>

#include "geos.h"
#include "polyline.h"

namespace sources::text_area {

// Indices of boxes that meet (touching counts), directly or through others; each group in
// input order, the groups in the order of their first box.
std::vector<std::vector<std::size_t>> box_groups(const std::vector<geometry::Box>& boxes);

// One island's area as its polygons, each its rings (exterior first) as GEOS gives them.
struct Island {
    std::vector<geometry::Polys> polygons;
    geometry::Box box;
};

// The area of the closed polylines (polys_to_geom of them) island by island, islands without
// area left out; open lines are ignored. Large texts are worked on a few threads.
std::vector<Island> islands_of(const geometry::Polys& polys);

// Unites `g` with the islands whose boxes meet its box, in one overlay with all of them (they
// lie apart, so together they are a valid collection); the result takes the place of the
// first of them, or comes last when none is met.
void absorb(const geometry::geos::Context& ctx, std::vector<Island>& islands, const geometry::geos::Geom& g);

// The rings of every island, in island order: each polygon's holes, then its exterior. An
// even-odd fold over the rings, as the kerf step makes one, then meets a sign's large exterior
// once instead of once for every hole in it.
geometry::Polys rings_of(const std::vector<Island>& islands);

}  // namespace sources::text_area
