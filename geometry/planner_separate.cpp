// Letter-by-letter planning: every item is entered from a travel line above or below the drawing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>
#include <tuple>

#include "crossing.h"
#include "planner.h"

namespace geometry {

namespace {

constexpr double DROP_WEIGHT = 0.01;
constexpr double CROSS_WEIGHT = 10.0;  // per mm through material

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

// The plain search: by increasing base cost, each drop measured in full until the base alone
// cannot beat the best.
// The chosen candidate and its total.
using Choice = std::pair<size_t, double>;

Choice scan_drops(const std::vector<Drop>& cs, const std::vector<size_t>& order, double ty, const WorkList& pieces) {
    double best = std::numeric_limits<double>::infinity();
    size_t win = order.front();
    for (const size_t k : order) {
        if (!(cs[k].base < best)) break;
        const double total = _entry_cost({cs[k].p.x, ty}, cs[k].p, cs[k].base, best, pieces);
        if (total < best) {
            best = total;
            win = k;
        }
    }
    return {win, best};
}

bool boxes_overlap(const Box& a, const Box& b) {
    return !(a.min_x > b.max_x || a.max_x < b.min_x || a.min_y > b.max_y || a.max_y < b.min_y);
}

// Every piece whose box meets the box of all drops to `pc`, nearest to it first.
std::vector<uint32_t> pieces_near_drops(const Piece& pc, double ty, const WorkList& work) {
    const Box r = bbox({pc.outer});
    const Box all{r.min_x, std::min(r.min_y, ty), r.max_x, std::max(r.max_y, ty)};
    std::vector<uint32_t> near;
    work.grid.overlapping(all, near);
    std::erase_if(near,
                  [&](uint32_t i) { return !work.items[i].bounds || !boxes_overlap(*work.items[i].bounds, all); });
    const double cy = (r.min_y + r.max_y) / 2.0;
    const auto gap = [&](uint32_t i) {
        const Box& b = *work.items[i].bounds;
        return std::max({0.0, b.min_y - cy, cy - b.max_y});
    };
    std::sort(near.begin(), near.end(),
              [&](uint32_t a, uint32_t b) { return std::pair(gap(a), a) < std::pair(gap(b), b); });
    return near;
}

// One drop's crossing, summed piece by piece over the pieces near the drops.
struct Probe {
    size_t next = 0;  // into the pieces near the drops
    double partial = 0.0;
    SmallVector<std::pair<uint32_t, double>, 8> found;  // pieces with some length, and that length
    double rest = 0.0;                                  // the floors of the pieces not measured yet
};

// Sets every drop's floor of all it will meet, piece by piece with the drops by rising x, so
// that each piece's strips are walked once.
void floor_all(std::vector<Probe>& probes, const std::vector<Drop>& cs, const std::vector<size_t>& order, double ty,
               const std::vector<uint32_t>& near, DropMeasure& drops) {
    std::vector<size_t> by_x(order.size());  // ranks in base order
    std::iota(by_x.begin(), by_x.end(), size_t{0});
    std::sort(by_x.begin(), by_x.end(), [&](size_t a, size_t b) { return cs[order[a]].p.x < cs[order[b]].p.x; });
    std::vector<Point> ends;
    ends.reserve(by_x.size());
    for (const size_t r : by_x) ends.push_back(cs[order[r]].p);
    std::vector<double> sums(ends.size(), 0.0);
    for (const uint32_t i : near) drops.add_floors(i, ty, ends, sums);
    for (size_t k = 0; k < by_x.size(); ++k) probes[by_x[k]].rest = sums[k];
}

// Measures the next piece the drop passes; true once none is left.
bool advance(Probe& p, const Point& top, const Point& end, const std::vector<uint32_t>& near, const WorkList& work,
             DropMeasure& drops) {
    const Box seg{end.x, std::min(top.y, end.y), end.x, std::max(top.y, end.y)};
    while (p.next < near.size()) {
        const uint32_t i = near[p.next++];
        p.rest = std::max(0.0, p.rest - drops.floor(top, end, i));
        if (!boxes_overlap(*work.items[i].bounds, seg)) continue;
        const double len = drops.inside_len(top, end, i);
        if (len == 0.0) continue;
        p.found.push_back({i, len});
        p.partial += len;
        return false;
    }
    return true;
}

// The total the plain search gives a drop: the pieces' lengths added in piece order.
double drop_total(Probe& p, double base) {
    std::sort(p.found.begin(), p.found.end());
    double len = 0.0;
    for (const auto& f : p.found) len += f.second;
    return CROSS_WEIGHT * len + base;
}

// A drop waiting in the search: bound or total, rank in base order, done; ordered as the tuple
// of the three.
struct DropKey {
    double key;
    size_t rank;
    bool done;
    friend bool operator>(const DropKey& a, const DropKey& b) {
        if (a.key != b.key) return a.key > b.key;
        if (a.rank != b.rank) return a.rank > b.rank;
        return a.done > b.done;
    }
};

// Below every total the drop can still reach: what is measured and the floors of the rest,
// with a margin for a sum taken in another order than the total's.
double lower_bound(const Probe& p, double base) { return CROSS_WEIGHT * ((p.partial + p.rest) * (1.0 - 1e-9)) + base; }

// The plain search picks the first drop, in base order, of least total. Here the drop of least
// lower bound is always measured one piece further, so that drops far worse than the winner
// are given up after a piece or two. The bounds take in the floors of the pieces a drop passes
// whole, so that drops behind a tall stack of pieces need not be measured through all of it to
// be given up.
Choice search_drops(const std::vector<Drop>& cs, const std::vector<size_t>& order, double ty, const WorkList& work,
                    const std::vector<uint32_t>& near, DropMeasure& drops) {
    std::priority_queue<DropKey, std::vector<DropKey>, std::greater<>> queue;
    std::vector<Probe> probes(order.size());
    floor_all(probes, cs, order, ty, near, drops);
    for (size_t r = 0; r < order.size(); ++r) queue.push({lower_bound(probes[r], cs[order[r]].base), r, false});
    double best = std::numeric_limits<double>::infinity();
    size_t win = 0;
    while (!queue.empty() && !(queue.top().key > best)) {
        const auto [key, r, done] = queue.top();
        queue.pop();
        if (done) {
            if (key < best || (key == best && r < win)) std::tie(best, win) = std::pair(key, r);
            continue;
        }
        // Measured on while it would come next anyway.
        const Drop& d = cs[order[r]];
        Probe& p = probes[r];
        const double next = queue.empty() ? std::numeric_limits<double>::infinity() : queue.top().key;
        bool complete = false;
        double bound = key;
        while (!complete && bound <= next && !(bound > best)) {
            complete = advance(p, {d.p.x, ty}, d.p, near, work, drops);
            bound = complete ? drop_total(p, d.base) : lower_bound(p, d.base);
        }
        queue.push({bound, r, complete});
    }
    return {order[win], best};
}

VerticalEntry best_ring_drop(const Piece& pc, double ty, const WorkList& pieces, DropMeasure& drops) {
    std::vector<Drop> cs;
    for (const RingSample& s : _ring_samples(pc.outer, 1.0, 32.0, 600.0))
        cs.push_back({s.d, s.p, DROP_WEIGHT * std::abs(ty - s.p.y)});
    std::vector<size_t> order(cs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cs[a].base < cs[b].base; });
    const auto [k, cost] = pieces.crossing == Crossing::reference
                               ? scan_drops(cs, order, ty, pieces)
                               : search_drops(cs, order, ty, pieces, pieces_near_drops(pc, ty, pieces), drops);
    return {cost, cs[k].where, cs[k].p};
}

void cut_open_from_line(SeparatePlan& plan, const Piece& it, double where, const Point& T) {
    const Polyline pts = where == 0.0 ? it.pts : reversed(it.pts);
    emit(plan.segs, SegKind::lead, {T, pts.front()});
    emit(plan.segs, SegKind::cut, pts);
    Polyline back = reversed(pts);
    back.push_back(T);
    emit(plan.segs, SegKind::lead, std::move(back));
}

void cut_piece_from_line(SeparatePlan& plan, const geos::Context& ctx, const Piece& pc, double where, const Point& T) {
    PieceCut cut = _cut_piece(ctx, pc, where);
    const bool apart = dist(T, cut.entry) > SAME_POINT;
    if (apart) emit(plan.segs, SegKind::lead, {T, cut.entry});
    for (Segment& s : cut.segs) plan.segs.push_back(std::move(s));
    if (apart) emit(plan.segs, SegKind::lead, {cut.entry, T});
}

}  // namespace

double DropMeasure::inside_len(const Point& top, const Point& end, size_t piece) {
    std::optional<Slabs>& slabs = slabs_[piece];
    if (!slabs && ++measured_[piece] >= SLABS_AFTER) slabs.emplace(work_.material[piece]);
    if (slabs && slabs->upright_at(top.x)) {
        if (const auto len = along_edges(top, end, piece)) return *len;
    } else if (slabs) {
        if (const auto len = vertical_crossing(top, end, *slabs, work_.material[piece], *work_.items[piece].bounds)) {
            return *len;
        }
    }
    return _piece_inside_len(top, end, work_, piece);
}

std::optional<double> DropMeasure::floor_margin(double y0, double y1, size_t piece) const {
    const Box& box = *work_.items[piece].bounds;
    const double lo = std::min(y0, y1), hi = std::max(y0, y1), len = hi - lo;
    if (!(box.min_y > lo + 1e-9 * len && box.max_y < hi - 1e-9 * len)) return std::nullopt;
    return 1e-8 * (1.0 + std::abs(lo) + std::abs(hi));
}

bool DropMeasure::within(double x, size_t piece) const {
    const Box& box = *work_.items[piece].bounds;
    return x > box.min_x && x < box.max_x;
}

const SlabFloors& DropMeasure::floors_of(size_t piece) {
    std::optional<SlabFloors>& floors = floors_[piece];
    if (!floors) {
        std::optional<Slabs>& slabs = slabs_[piece];
        if (!slabs) slabs.emplace(work_.material[piece]);
        floors.emplace(*slabs);
    }
    return *floors;
}

double DropMeasure::floor(const Point& top, const Point& end, size_t piece) {
    const auto margin = within(end.x, piece) ? floor_margin(top.y, end.y, piece) : std::nullopt;
    return margin ? std::max(0.0, floors_of(piece).at(end.x) - *margin) : 0.0;
}

// The conditions of floor_margin are linear in an end's height, so drops to the lowest and the
// highest end that pass the piece whole show that all of them do, and the larger margin of the
// two serves them all.
void DropMeasure::add_floors(size_t piece, double ty, const std::vector<Point>& ends, std::vector<double>& sums) {
    const Box& box = *work_.items[piece].bounds;
    if (ends.empty() || ends.front().x >= box.max_x || ends.back().x <= box.min_x) return;
    const auto [low, high] =
        std::minmax_element(ends.begin(), ends.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
    const auto at_low = floor_margin(ty, low->y, piece), at_high = floor_margin(ty, high->y, piece);
    size_t from = 0;
    if ((ty >= high->y || ty <= low->y) && at_low && at_high) {
        floors_of(piece).add_along(ends, box.min_x, box.max_x, std::max(*at_low, *at_high), sums);
        return;
    }
    for (size_t k = 0; k < ends.size(); ++k) {
        const auto margin = within(ends[k].x, piece) ? floor_margin(ty, ends[k].y, piece) : std::nullopt;
        if (margin) sums[k] += std::max(0.0, floors_of(piece).at(ends[k].x, from) - *margin);
    }
}

// Drops along edges through a piece's whole height have one length per x and direction, found
// once.
std::optional<double> DropMeasure::along_edges(const Point& top, const Point& end, size_t piece) {
    const bool down = end.y < top.y;
    std::vector<AlongEdges>& known = along_[piece];
    const auto it =
        std::find_if(known.begin(), known.end(), [&](const AlongEdges& k) { return k.x == top.x && k.down == down; });
    const Box& box = *work_.items[piece].bounds;
    const double lo = std::min(top.y, end.y), hi = std::max(top.y, end.y), len = hi - lo;
    if (!(box.min_y > lo + 1e-9 * len && box.max_y < hi - 1e-9 * len)) return std::nullopt;
    if (it != known.end()) return it->len;
    const auto got = vertical_along_edges(top, end, work_.material[piece], box);
    if (got) known.push_back({top.x, down, *got});
    return got;
}

VerticalEntry _best_vertical_entry(const Piece& pc, double ty, const WorkList& pieces) {
    DropMeasure drops(pieces);
    return _best_vertical_entry(pc, ty, pieces, drops);
}

VerticalEntry _best_vertical_entry(const Piece& pc, double ty, const WorkList& pieces, DropMeasure& drops) {
    if (!pc.is_open()) return best_ring_drop(pc, ty, pieces, drops);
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
    DropMeasure drops(pieces);
    for (const Piece* it : separate_order(todo, start)) {
        const VerticalEntry e = _best_vertical_entry(*it, t, pieces, drops);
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
