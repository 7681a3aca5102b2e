#include "path_tail.h"

#include <algorithm>

#include "gcode.h"
#include "playback.h"

namespace geometry {

namespace {

Point nearest_on_edge(const Point& a, const Point& b, const Point& q) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0.0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return {a.x + dx * t, a.y + dy * t};
}

// Groups consecutive edges of one kind into segments; each segment starts where the one
// before it ended.
CutPath group_edges(const Polyline& pts, const std::vector<SegKind>& kinds) {
    CutPath out;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (out.empty() || out.back().kind != kinds[i]) out.push_back({kinds[i], {pts[i]}});
        out.back().pts.push_back(pts[i + 1]);
    }
    return out;
}

std::string move_text(const Point& p) { return _f(p.x) + " " + _f(p.y); }

}  // namespace

std::optional<PathPoint> nearest_path_point(const CutPath& segs, const Point& q) {
    const Polyline pts = path_points(segs);
    if (pts.empty()) return std::nullopt;
    PathPoint best{pts.front(), 0, 0.0, 0.0, dist(q, pts.front())};
    double best_start = 0.0;  // path length to the start of best.edge
    double along = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Point c = nearest_on_edge(pts[i], pts[i + 1], q);
        const double d = dist(q, c);
        if (i == 0 || d < best.distance) {
            best = {c, i, along + dist(pts[i], c), 0.0, d};
            best_start = along;
        }
        along += dist(pts[i], pts[i + 1]);
    }
    // At an edge's end the rest of the path starts with the next edge.
    if (best.edge + 1 < pts.size() && dist(best.p, pts[best.edge + 1]) <= SAME_POINT) {
        best.p = pts[best.edge + 1];
        best.along = best_start + dist(pts[best.edge], pts[best.edge + 1]);
        if (best.edge + 2 < pts.size()) ++best.edge;
    }
    best.fraction = along > 0.0 ? std::min(best.along / along, 1.0) : 0.0;
    return best;
}

CutPath path_tail(const CutPath& segs, const PathPoint& from) {
    const PathEdges e = path_edges(segs);
    if (e.kinds.empty()) return e.pts.empty() ? CutPath{} : CutPath{{segs.back().kind, {from.p}}};
    Polyline pts{from.p};
    std::vector<SegKind> kinds;
    for (std::size_t k = from.edge + 1; k < e.pts.size(); ++k) {
        if (dist(pts.back(), e.pts[k]) <= SAME_POINT) continue;
        pts.push_back(e.pts[k]);
        kinds.push_back(e.kinds[k - 1]);
    }
    if (kinds.empty()) return {{e.kinds[from.edge], pts}};
    return group_edges(pts, kinds);
}

std::vector<std::string> tail_gcode(const CutPath& segs, const PathPoint& from, const CutSettings& s) {
    Polyline rest = path_points(path_tail(segs, from));
    // The job writes no line for a point that prints as the point before it did (the first
    // move aside), so neither does its tail.
    if (from.edge >= 1 && rest.size() > 1) {
        const std::string before = move_text(path_points(segs)[from.edge]);
        const auto first = rest.begin() + 1;
        rest.erase(first, std::find_if(first, rest.end(), [&](const Point& p) { return move_text(p) != before; }));
    }
    return make_gcode({{SegKind::cut, rest}}, s.feed, 0.0, s.start_code, s.end_code);
}

}  // namespace geometry
