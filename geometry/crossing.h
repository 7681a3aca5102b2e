// How much of a straight segment lies in the material of one piece.
#pragma once

#include <optional>

#include "edge_index.h"
#include "polyline.h"

namespace geometry {

// The exact sign of the turn a -> b -> c: 1 to the left, -1 to the right, 0 when the three lie
// on one line. Decided on the exact value of the determinant, not on its rounded one.
int orientation(const Point& a, const Point& b, const Point& c);

// Length of the segment a-b inside the area that the piece's rings bound by the even-odd rule,
// boundary included: a stretch along an edge counts. Empty when an edge lies within rounding of
// the segment's line without lying on it exactly; there the length hangs on the last bits of
// the coordinates, and the caller measures it through the overlay. With `along_edges` off it
// is also empty whenever an edge lies on the segment's line.
std::optional<double> piece_crossing(const Point& a, const Point& b, const EdgeTree& rings, bool along_edges = true);

// piece_crossing for a vertical segment from a point beyond the piece's box (above or below
// it), found from the strips and, where b lies on an edge, one ray test; empty when x lies near
// a vertex's x or two crossings lie close together, where only piece_crossing can tell. `tree`
// holds the rings the strips were made of, `box` is their box.
std::optional<double> vertical_crossing(const Point& a, const Point& b, const Slabs& slabs, const EdgeTree& tree,
                                        const Box& box);

// piece_crossing for a vertical segment that passes the piece's whole height and runs along an
// edge, when it meets the boundary at vertices only and first and last at the piece's top and
// bottom: then every such segment at the same x in the same direction has this length, to the
// last bit. Empty otherwise.
std::optional<double> vertical_along_edges(const Point& a, const Point& b, const EdgeTree& rings, const Box& box);

}  // namespace geometry
