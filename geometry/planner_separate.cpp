// Letter-by-letter planning: every item is entered from a travel line above or below the drawing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "planner.h"

namespace geometry {

namespace {

constexpr double DROP_WEIGHT = 0.01;

Box box_of(const Piece& it) { return it.geom.bounds().value_or(Box{}); }

double travel_line(const std::vector<const Piece*>& todo, bool from_top, double margin) {
    double t = from_top ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (const Piece* it : todo) {
        const Box b = box_of(*it);
        t = from_top ? std::max(t, b.max_y) : std::min(t, b.min_y);
    }
    return from_top ? t + margin : t - margin;
}

// Deepest first; within a depth by centre x in the travel direction; ties keep list order.
std::vector<const Piece*> separate_order(const std::vector<const Piece*>& todo, const Point& start) {
    std::vector<double> cx;
    for (const Piece* it : todo) {
        const Box b = box_of(*it);
        cx.push_back((b.min_x + b.max_x) / 2.0);
    }
    const double mean = std::accumulate(cx.begin(), cx.end(), 0.0) / static_cast<double>(cx.size());
    const bool left_to_right = start.x <= mean;
    std::vector<size_t> idx(todo.size());
    std::iota(idx.begin(), idx.end(), size_t{0});
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
        if (todo[a]->depth != todo[b]->depth) return todo[a]->depth > todo[b]->depth;
        return left_to_right ? cx[a] < cx[b] : cx[a] > cx[b];
    });
    std::vector<const Piece*> out;
    for (const size_t k : idx) out.push_back(todo[k]);
    return out;
}

Polyline reversed(const Polyline& p) { return {p.rbegin(), p.rend()}; }

void emit(CutPath& segs, SegKind kind, Polyline pts) { segs.push_back({kind, std::move(pts)}); }

double vertical_cost(const Point& p, double ty, const WorkList& pieces) {
    return _entry_cost({p.x, ty}, p, DROP_WEIGHT * std::abs(ty - p.y), std::numeric_limits<double>::infinity(), pieces);
}

struct Drop {
    double where;
    Point p;
    double base;
};

VerticalEntry best_ring_drop(const Piece& pc, double ty, const WorkList& pieces) {
    std::vector<Drop> cs;
    for (const RingSample& s : _ring_samples(pc.outer, 1.0, 32.0, 600.0))
        cs.push_back({s.d, s.p, DROP_WEIGHT * std::abs(ty - s.p.y)});
    std::vector<size_t> order(cs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cs[a].base < cs[b].base; });
    VerticalEntry best{std::numeric_limits<double>::infinity(), cs[order.front()].where, cs[order.front()].p};
    for (const size_t k : order) {
        if (!(cs[k].base < best.cost)) break;
        const double total = _entry_cost({cs[k].p.x, ty}, cs[k].p, cs[k].base, best.cost, pieces);
        if (total < best.cost) best = {total, cs[k].where, cs[k].p};
    }
    return best;
}

void cut_open_from_line(SeparatePlan& plan, const Piece& it, double where, const Point& T) {
    const Polyline pts = where == 0.0 ? it.pts : reversed(it.pts);
    emit(plan.segs, SegKind::lead, {T, pts.front()});
    emit(plan.segs, SegKind::cut, pts);
    Polyline back = reversed(pts);
    back.push_back(T);
    emit(plan.segs, SegKind::lead, std::move(back));
}

void cut_piece_from_line(SeparatePlan& plan, const geos::Context& ctx, const Piece& pc, double where,
                         const Point& T) {
    PieceCut cut = _cut_piece(ctx, pc, where);
    const bool apart = dist(T, cut.entry) > SAME_POINT;
    if (apart) emit(plan.segs, SegKind::lead, {T, cut.entry});
    for (Segment& s : cut.segs) plan.segs.push_back(std::move(s));
    if (apart) emit(plan.segs, SegKind::lead, {cut.entry, T});
}

}  // namespace

VerticalEntry _best_vertical_entry(const Piece& pc, double ty, const WorkList& pieces) {
    if (!pc.is_open()) return best_ring_drop(pc, ty, pieces);
    const VerticalEntry first{vertical_cost(pc.pts.front(), ty, pieces), 0.0, pc.pts.front()};
    const VerticalEntry last{vertical_cost(pc.pts.back(), ty, pieces), -1.0, pc.pts.back()};
    return last.cost < first.cost ? last : first;
}

SeparatePlan _plan_separate(const std::vector<const Piece*>& todo, const WorkList& pieces, const Point& start,
                            bool from_top, double margin) {
    SeparatePlan plan;
    if (todo.empty()) return plan;
    const double t = travel_line(todo, from_top, margin);
    Point cur = start;
    plan.spine.push_back(start);
    const Point up{start.x, t};
    if (dist(cur, up) > SAME_POINT) {
        emit(plan.segs, SegKind::lead, {cur, up});
        plan.spine.push_back(up);
        cur = up;
    }
    for (const Piece* it : separate_order(todo, start)) {
        const VerticalEntry e = _best_vertical_entry(*it, t, pieces);
        const Point T{e.p.x, t};
        if (dist(cur, T) > SAME_POINT) {
            emit(plan.segs, SegKind::lead, {cur, T});
            plan.spine.push_back(T);
        }
        if (it->is_open()) {
            cut_open_from_line(plan, *it, e.where, T);
        } else {
            cut_piece_from_line(plan, *pieces.ctx, *it, e.where, T);
        }
        cur = T;
    }
    return plan;
}

}  // namespace geometry
