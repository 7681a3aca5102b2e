/*
 * Turns a cut path into a table of points and running lengths, then finds the wire on it for a
 * given time. The segments are walked once, by path_edges for build_playback; after that wire_at
 * needs only the table, going from time to distance, from distance to edge through edge_at, and
 * from edge to position and activity.
 */
#include "playback.h"

#include <algorithm>

namespace geometry {

namespace {

constexpr double END_SLACK = 1e-6;  // mm short of the end that counts as the end

Activity edge_activity(SegKind kind) {
    switch (kind) {
        case SegKind::cut:
            return Activity::cut;
        case SegKind::lead:
            return Activity::lead;
        case SegKind::ret:
            return Activity::ret;
    }
    return Activity::lead;
}

}  // namespace

PathEdges path_edges(const CutPath& segs) {
    PathEdges out;
    for (const Segment& s : segs) {
        for (const Point& p : s.pts) {
            if (!out.pts.empty() && dist(out.pts.back(), p) <= SAME_POINT) continue;
            // The first point has no edge before it and adds no kind, which keeps kinds one
            // shorter than pts.
            if (!out.pts.empty()) out.kinds.push_back(s.kind);
            out.pts.push_back(p);
        }
    }
    return out;
}

std::optional<Playback> build_playback(const CutPath& segs, double feed, double dwell) {
    PathEdges edges = path_edges(segs);
    if (edges.pts.size() < 2) return std::nullopt;
    Playback pb;
    pb.cum.reserve(edges.pts.size());
    pb.cum.push_back(0.0);
    for (std::size_t i = 1; i < edges.pts.size(); ++i)
        pb.cum.push_back(pb.cum.back() + dist(edges.pts[i - 1], edges.pts[i]));
    pb.pts = std::move(edges.pts);
    pb.kinds = std::move(edges.kinds);
    // A feed below 1 mm/min counts as 1, so that the divisions by v stay finite; a feed of 600
    // gives 10 mm/s.
    pb.v = std::max(feed, 1.0) / 60.0;
    pb.dwell = dwell;
    pb.total = dwell + pb.length() / pb.v;
    return pb;
}

std::size_t edge_at(const std::vector<double>& cum, double d) {
    // With cum 0, 5, 9 a distance of 5 gives 2 - 1 = edge 1, the one starting there, while 9 gives
    // 2 and is clamped back to 1, the last edge.
    const auto at_most = std::upper_bound(cum.begin(), cum.end(), d) - cum.begin();
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at_most - 1, 0, std::ptrdiff_t(cum.size()) - 2));
}

WireState wire_at(const Playback& pb, double t) {
    WireState w;
    w.d = std::min(std::max((t - pb.dwell) * pb.v, 0.0), pb.length());
    w.edge = edge_at(pb.cum, w.d);
    const double len = pb.cum[w.edge + 1] - pb.cum[w.edge];
    const double k = len > 0.0 ? (w.d - pb.cum[w.edge]) / len : 0.0;
    const Point& a = pb.pts[w.edge];
    const Point& b = pb.pts[w.edge + 1];
    w.pos = {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
    if (t < pb.dwell)
        w.activity = Activity::heating;
    else if (w.d >= pb.length() - END_SLACK)
        w.activity = Activity::done;
    else
        w.activity = edge_activity(pb.kinds[w.edge]);
    return w;
}

}  // namespace geometry
