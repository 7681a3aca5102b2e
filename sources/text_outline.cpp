/*
 * Turns the painter path of a laid-out text into closed contours with overlapping shapes merged.
 * The path is cut into subpaths, those whose boxes meet are gathered into groups, and each group
 * is simplified on its own, possibly on several threads. The rings are then joined in group order,
 * so the result does not depend on which thread finishes first.
 */
#include "text_outline.h"

#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <vector>

#include "text_area.h"
#include "text_workers.h"

namespace sources {

using geometry::Box;
using geometry::Polyline;
using geometry::Polys;

namespace {

// Below this many path elements the work is done before worker threads would have started.
constexpr std::size_t THREADED_ELEMENTS = 3000;

struct Subpath {
    int begin;  // element range
    int end;
    Box box;  // of the control points, which hold the outline
};

// Extends the current subpath element by element, with end one past its last element. The first
// element opens a subpath even if it is not a move, so out.back() always exists.
std::vector<Subpath> subpaths(const QPainterPath& path) {
    std::vector<Subpath> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || out.empty()) {
            out.push_back({i, i, {e.x, e.y, e.x, e.y}});
        }
        Subpath& s = out.back();
        s.end = i + 1;
        s.box = {std::min(s.box.min_x, e.x), std::min(s.box.min_y, e.y), std::max(s.box.max_x, e.x),
                 std::max(s.box.max_y, e.y)};
    }
    return out;
}

void append_elements(QPainterPath& to, const QPainterPath& from, const Subpath& s) {
    for (int i = s.begin; i < s.end; ++i) {
        const QPainterPath::Element e = from.elementAt(i);
        if (e.isMoveTo()) {
            to.moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            to.lineTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < s.end) {
            to.cubicTo(e.x, e.y, from.elementAt(i + 1).x, from.elementAt(i + 1).y, from.elementAt(i + 2).x,
                       from.elementAt(i + 2).y);
            // A cubic takes three elements: a curve at index 4 has its remaining points at 5 and
            // 6, and the loop goes on at 7.
            i += 2;
        }
    }
}

// One path per group of subpaths whose boxes meet, in the order of their first subpath.
std::vector<QPainterPath> grouped(const QPainterPath& path) {
    const std::vector<Subpath> subs = subpaths(path);
    std::vector<Box> boxes;
    boxes.reserve(subs.size());
    for (const Subpath& s : subs) boxes.push_back(s.box);
    std::vector<QPainterPath> out;
    for (const auto& group : text_area::box_groups(boxes)) {
        QPainterPath p;
        // With winding fill, overlapping letters that run in the same direction merge into one
        // shape; the default odd-even rule would cut their overlap out as a hole.
        p.setFillRule(Qt::WindingFill);
        for (const std::size_t i : group) append_elements(p, path, subs[i]);
        out.push_back(std::move(p));
    }
    return out;
}

// Curves are flattened at ten times the final size and the points then divided by 10, which makes
// the segments finer. The negative factor turns Y down into Y up: with k = 0.5 the point (8, -20)
// is scaled to (40, 100) and stored as (4, 10).
Polys ring_polys(const QPainterPath& simple, double k) {
    Polys out;
    for (const QPolygonF& poly : simple.toSubpathPolygons(QTransform::fromScale(10.0 * k, -10.0 * k))) {
        Polyline pts;
        pts.reserve(static_cast<std::size_t>(poly.size()) + 1);
        for (const QPointF& q : poly) pts.push_back({q.x() / 10.0, q.y() / 10.0});
        pts = geometry::dedupe(pts);
        // Fewer than three distinct points enclose no area. Other rings get their first point
        // repeated at the end, unless the two ends already coincide within SAME_POINT.
        if (pts.size() < 3) continue;
        if (geometry::dist(pts.front(), pts.back()) > geometry::SAME_POINT) pts.push_back(pts.front());
        out.push_back(std::move(pts));
    }
    return out;
}

std::size_t element_count(const std::vector<QPainterPath>& groups) {
    std::size_t n = 0;
    for (const QPainterPath& g : groups) n += static_cast<std::size_t>(g.elementCount());
    return n;
}

}  // namespace

// Each group's path is touched by one thread only: painter paths are reentrant, not shared.
Polys outline_polys(const QPainterPath& path, double k) {
    std::vector<QPainterPath> groups = grouped(path);
    // Sized beforehand so that each index writes only its own slot and the threads need no lock.
    std::vector<Polys> rings(groups.size());
    const unsigned workers = text_work::worker_count(groups.size(), element_count(groups), THREADED_ELEMENTS);
    text_work::for_each_index(groups.size(), workers,
                              [&](std::size_t i, unsigned) { rings[i] = ring_polys(groups[i].simplified(), k); });
    Polys out;
    for (Polys& r : rings) {
        for (Polyline& p : r) out.push_back(std::move(p));
    }
    return out;
}

}  // namespace sources
