// The cut path: one continuous wire path through every piece and open line, and back.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "edge_index.h"
#include "geos.h"
#include "kerf.h"
#include "polyline.h"

namespace geometry {

// What the wire does along a segment. All kinds cut alike; the kind only drives the preview
// and the cut player.
enum class SegKind {
    lead,  // into a piece, between pieces, along a travel line
    cut,   // along a contour
    ret,   // back to the start
};
// "lead", "cut" or "return".
std::string_view kind_name(SegKind kind);
std::ostream& operator<<(std::ostream& out, SegKind kind);

// Every segment begins where the previous one ended.
struct Segment {
    SegKind kind;
    Polyline pts;
    friend bool operator==(const Segment&, const Segment&) = default;
};
using CutPath = std::vector<Segment>;

// mode "top" or "bottom" enters every piece from a travel line `margin` above or below the
// drawing; any other mode plans the shortest connected path.
CutPath plan_path(const Polys& polys, const Point& start, bool return_home = true, const std::string& mode = "auto",
                  double margin = 10.0);

// ---- Internal steps, shared by both planning modes and open to tests ----

// A polyline with the running length at each point and the box of each run of edges, so
// that searches along it can pass over whole runs.
struct IndexedLine {
    static constexpr size_t RUN = 16;  // edges per run
    Polyline pts;
    std::vector<double> starts;  // running length at each point
    std::vector<Box> runs;       // box of edges [k * RUN, (k + 1) * RUN)

    IndexedLine() = default;
    explicit IndexedLine(Polyline p);
};

// The ring the wire stands on after cutting a piece.
using CurRing = IndexedLine;

// Linear referencing, computed as GEOS's length-indexed line does (the first nearest
// segment wins; positions clamp to the ends), without a GEOS round trip per point.
double _project(const IndexedLine& line, const Point& p);
Point _interpolate(const IndexedLine& line, double d);
// The nearest pair of points (on a, on b) as GEOS picks it for two line strings that do not
// meet; empty when they touch or cross.
std::optional<std::pair<Point, Point>> _nearest_points(const IndexedLine& a, const IndexedLine& b);

// Chosen entry into one item: `where` is an arc length on a piece's outer ring, or 0 / -1
// for the first / last point of an open line; `dE` is where the wire leaves `cur_ring`.
struct Entry {
    double where = 0.0;
    double dE = 0.0;
};

struct PieceCut {
    CutPath segs;
    Point entry;
    Polyline ring;  // outer ring re-started at the entry point
};

// How entry costs measure a lead's way through material: over the index of the pieces' edges
// (what plans use), or as before the index (the reference that tests and benchmarks hold it
// to): every piece's box scanned, and GEOS's overlay for a lead that runs along an edge.
enum class Crossing { indexed, reference };

// The work list: pieces (with `ls`, `hole_ls`, `geom`) followed by one item per open line.
// Also carries, per piece, the rings of its repaired polygon (`poly`) for the crossing test,
// and a grid of the pieces' bounds.
struct WorkList {
    const geos::Context* ctx = nullptr;
    std::vector<Piece> items;
    size_t piece_count = 0;          // items[0, piece_count) are the pieces
    std::vector<EdgeTree> material;  // rings of `poly`, one entry per piece
    PieceGrid grid;                  // `bounds` of the pieces
    Crossing crossing = Crossing::indexed;
};

WorkList _prepare(const geos::Context& ctx, const Polys& polys);
// Plans a prepared work list; plan_path is _prepare and then this.
CutPath _plan(const WorkList& work, const Point& start, bool return_home, const std::string& mode, double margin);

std::vector<const Piece*> _order_rows(const std::vector<const Piece*>& items, const Point& start);
Entry _best_entry(const Piece& pc, const Point& cur, const CurRing* cur_ring, const WorkList& work);
double _inside_len(const Point& a, const Point& b, const WorkList& work);
// The share of piece i (one of work.items[0, piece_count)) in it.
double _piece_inside_len(const Point& a, const Point& b, const WorkList& work, size_t i);
// 10 mm of cost per mm through material plus `base`, measured as `work.crossing` says; exact
// when below `best`, else at least `best`.
double _entry_cost(const Point& from, const Point& to, double base, double best, const WorkList& work);
// The same length through GEOS's overlay alone, for comparison.
double _inside_len_overlay(const Point& a, const Point& b, const WorkList& work);
PieceCut _cut_piece(const geos::Context& ctx, const Piece& pc, double where);

std::vector<double> _cum(const Polyline& ring);
Polyline _ring_start_at(const Polyline& ring, double d);
Polyline _walk(const Polyline& ring, double d);
Polyline _ring_path_to(const Polyline& ring, double d);
Polys _split_path(const Polyline& path, const std::vector<double>& ds);

// The point at arc length d on a polyline with cumulative lengths `cum`, on the last
// segment that starts at or before d (so zero-length segments are passed over).
Point _point_at(const Polyline& p, const std::vector<double>& cum, double d);

// Entry candidates along a ring: n = floor(min(max(L / mm_per_candidate, least), most)) points
// at arc lengths k·L/n from the first stored point, with their arc lengths.
struct RingSample {
    double d;
    Point p;
};
std::vector<RingSample> _ring_samples(const Polyline& ring, double mm_per_candidate, double least, double most);

// Letter-by-letter modes.
struct SeparatePlan {
    CutPath segs;
    Polyline spine;
};
struct VerticalEntry {
    double cost = 0.0;
    double where = 0.0;
    Point p;
};
// Measures vertical drops through the pieces as _piece_inside_len does, through the strips of
// the pieces it has met where they can tell.
class DropMeasure {
 public:
    explicit DropMeasure(const WorkList& work)
        : work_(work),
          slabs_(work.piece_count),
          floors_(work.piece_count),
          measured_(work.piece_count, 0),
          along_(work.piece_count) {}
    double inside_len(const Point& top, const Point& end, size_t piece);
    // At most inside_len: the floor of its strip where the drop passes the piece's whole
    // height, less a margin for rounding, else 0.
    double floor(const Point& top, const Point& end, size_t piece);
    // Adds floor for the drops from height ty down (or up) to each of `ends`, given by rising x,
    // to `sums`.
    void add_floors(size_t piece, double ty, const std::vector<Point>& ends, std::vector<double>& sums);

 private:
    static constexpr int SLABS_AFTER = 8;  // drops through a piece before its strips pay off
    struct AlongEdges {
        double x;
        bool down;
        double len;
    };
    std::optional<double> along_edges(const Point& top, const Point& end, size_t piece);
    const SlabFloors& floors_of(size_t piece);
    // The margin off a floor for a drop between heights y0 and y1, when it passes the piece whole.
    std::optional<double> floor_margin(double y0, double y1, size_t piece) const;
    // Whether x lies strictly within the piece's box across.
    bool within(double x, size_t piece) const;
    const WorkList& work_;
    std::vector<std::optional<Slabs>> slabs_;
    std::vector<std::optional<SlabFloors>> floors_;
    std::vector<int> measured_;
    std::vector<std::vector<AlongEdges>> along_;  // lengths of drops along edges, per piece
};
SeparatePlan _plan_separate(const std::vector<const Piece*>& todo, const WorkList& pieces, const Point& start,
                            bool from_top, double margin);
VerticalEntry _best_vertical_entry(const Piece& pc, double ty, const WorkList& pieces);
VerticalEntry _best_vertical_entry(const Piece& pc, double ty, const WorkList& pieces, DropMeasure& drops);

}  // namespace geometry
