// Playing a cut path back in time: the wire dwells at the first point, then runs along the
// whole path at the feed, without acceleration. The table holds what a frame needs to find
// the wire by bisection, so a long path plays as smoothly as a short one.
#pragma once

#include <optional>
#include <vector>

#include "planner.h"
#include "polyline.h"

namespace geometry {

// The path points of a cut path (consecutive points closer than SAME_POINT merged) with the
// kind of each edge between them: the kind of the segment the edge's end point came from, so
// an edge that bridges two segments takes the later one's.
struct PathEdges {
    Polyline pts;
    std::vector<SegKind> kinds;  // one per edge, pts.size() - 1 of them
};
PathEdges path_edges(const CutPath& segs);

struct Playback {
    Polyline pts;
    std::vector<SegKind> kinds;  // one per edge
    std::vector<double> cum;     // path length from the first point to each point
    double v = 0.0;              // wire speed, mm/s
    double dwell = 0.0;          // s at the first point
    double total = 0.0;          // s: the dwell and the whole path at v

    double length() const { return cum.back(); }
};

// The table for a feed in mm/min and a dwell in s; nothing when fewer than two points remain.
std::optional<Playback> build_playback(const CutPath& segs, double feed, double dwell);

// The edge the distance d lies on: the number of entries of cum at most d, minus one, kept
// within 0 .. cum.size() - 2. Found by bisection; cum must hold at least two entries.
std::size_t edge_at(const std::vector<double>& cum, double d);

// What the wire does at a moment of the playback.
enum class Activity { heating, lead, cut, ret, done };

struct WireState {
    double d = 0.0;        // mm travelled
    std::size_t edge = 0;  // edge index of the wire
    Point pos;
    Activity activity = Activity::heating;
};

// The wire at playback time t in seconds (clamped to the dwell and to the end of the path).
WireState wire_at(const Playback& pb, double t);

}  // namespace geometry
