/*
 * Turns polylines into one ordered wire path of lead, cut and return segments. _prepare sorts the
 * input into closed pieces and open lines, and _plan hands them to the separate planner or to
 * plan_auto. The automatic mode takes the deepest items first, orders each depth in rows, picks an
 * entry for each item and then cuts it. AutoState carries the wire's position, the ring it stands
 * on and the route travelled from one item to the next. Positions on a ring are path lengths from
 * its first point, so they hold only for that ring's current starting point.
 */
#include "planner.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace geometry {

std::string_view kind_name(SegKind kind) {
    switch (kind) {
        case SegKind::lead:
            return "lead";
        case SegKind::cut:
            return "cut";
        case SegKind::ret:
            break;
    }
    return "return";
}

std::ostream& operator<<(std::ostream& out, SegKind kind) { return out << kind_name(kind); }

namespace {

// Turns the straight move into the base cost that cheapest sorts by: 50 mm from the leaving point
// to the piece counts 0.5.
constexpr double TRAVEL_WEIGHT = 0.01;  // per mm of straight move

Box box_of(const geos::Geom& g) { return g.bounds().value_or(Box{}); }

Point centre(const Box& b) { return {(b.min_x + b.max_x) / 2.0, (b.min_y + b.max_y) / 2.0}; }

Polyline reversed(const Polyline& p) { return {p.rbegin(), p.rend()}; }

void emit(CutPath& segs, SegKind kind, Polyline pts) { segs.push_back({kind, std::move(pts)}); }

Piece open_item(const geos::Context& ctx, const Polyline& pts) {
    Piece it;
    it.kind = PieceKind::open;
    it.pts = pts;
    it.geom = ctx.line_string(pts);
    return it;
}

void add_lines(const geos::Context& ctx, Piece& pc) {
    pc.ls = ctx.line_string(pc.outer);
    for (const Polyline& h : pc.holes) pc.hole_ls.push_back(ctx.line_string(h));
    // A piece without a polygon is represented by its outline, so geom is set either way.
    pc.geom = pc.poly.is_null() ? pc.ls.clone() : pc.poly.clone();
}

}  // namespace

// ---- Preparation ----

WorkList _prepare(const geos::Context& ctx, const Polys& polys) {
    Polys closed;
    Polys open;
    for (const Polyline& p : polys) {
        // A point without a finite position cannot be reached by the wire.
        if (!std::all_of(p.begin(), p.end(), [](const Point& q) { return std::isfinite(q.x) && std::isfinite(q.y); }))
            continue;
        Polyline d = dedupe(p);
        // A polyline that shrinks to a single point has nothing to cut and is dropped.
        if (d.size() < 2) continue;
        (is_closed(d) ? closed : open).push_back(std::move(d));
    }
    WorkList work;
    // Only the address is kept, so the context must outlive the work list.
    work.ctx = &ctx;
    work.items = _build_pieces(ctx, closed);
    // Closed pieces fill the front of items and open lines follow, so this count is also the index
    // of the first open line.
    work.piece_count = work.items.size();
    std::vector<std::optional<Box>> bounds;
    for (Piece& pc : work.items) {
        add_lines(ctx, pc);
        Polys rings;
        if (!pc.poly.is_null()) {
            for (const Polys& polygon : pc.poly.polygons()) rings.insert(rings.end(), polygon.begin(), polygon.end());
        }
        // A piece without a polygon still adds an entry, with no rings, so material[i] and
        // bounds[i] keep belonging to items[i].
        work.material.emplace_back(std::move(rings));
        bounds.push_back(pc.bounds);
    }
    work.grid = PieceGrid(bounds);
    for (const Polyline& p : open) work.items.push_back(open_item(ctx, p));
    return work;
}

// ---- Ring and polyline walking ----

std::vector<double> _cum(const Polyline& ring) {
    // Running length at each point: a closed 10 mm square gives 0, 10, 20, 30, 40, the last value
    // being the whole length.
    std::vector<double> c;
    c.reserve(ring.size());
    if (ring.empty()) return c;
    c.push_back(0.0);
    for (size_t i = 1; i < ring.size(); ++i) c.push_back(c.back() + dist(ring[i - 1], ring[i]));
    return c;
}

namespace {

// Index of the last segment whose cumulative start is at most d, within 0 .. size - 2.
size_t segment_at(const std::vector<double>& cum, double d) {
    // Needs at least two entries, or size - 2 wraps around. With starts 0, 10, 10, 20 and d = 10
    // the answer is 2, past the segment without length; d = 20 would give 3 and is held at 2, the
    // last segment.
    const auto it = std::upper_bound(cum.begin(), cum.end(), d);
    size_t i = it == cum.begin() ? 0 : static_cast<size_t>(it - cum.begin()) - 1;
    return std::min(i, cum.size() - 2);
}

Point lerp(const Point& a, const Point& b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

Point _point_at(const Polyline& p, const std::vector<double>& cum, double d) {
    if (p.size() < 2) return p.empty() ? Point{} : p.front();
    const size_t i = segment_at(cum, d);
    const double len = cum[i + 1] - cum[i];
    // A segment without length gives its start instead of a division by zero. t is not clamped, so
    // d is expected within the line's length.
    const double t = len > 0.0 ? (d - cum[i]) / len : 0.0;
    return lerp(p[i], p[i + 1], t);
}

std::vector<RingSample> _ring_samples(const Polyline& ring, double mm_per_candidate, double least, double most) {
    const std::vector<double> cum = _cum(ring);
    const double L = cum.back();
    // The count is cut to a whole number and held between least and most. At 2 mm per sample with
    // limits 16 and 300, a 100 mm ring gets 50 samples, a 10 mm ring 16 and a 1000 mm ring 300.
    const int n = static_cast<int>(std::min(std::max(L / mm_per_candidate, least), most));
    std::vector<RingSample> out;
    out.reserve(static_cast<size_t>(n));
    // k stops short of n because the sample at L would be the ring's first point again.
    for (int k = 0; k < n; ++k) {
        const double d = k * L / n;
        out.push_back({d, _point_at(ring, cum, d)});
    }
    return out;
}

Polyline _ring_start_at(const Polyline& ring, double d) {
    if (ring.size() < 2) return ring;
    const std::vector<double> cum = _cum(ring);
    const double L = cum.back();
    if (L <= 0.0) return ring;
    // fmod keeps the sign, so a negative distance is lifted by one turn: -5 on a 40 mm ring
    // becomes 35.
    d = std::fmod(d, L);
    if (d < 0.0) d += L;
    const size_t i = segment_at(cum, d);
    const Point P = _point_at(ring, cum, d);
    // On a 10 mm square from (0,0) through (10,0), d = 15 gives P = (10,5), then (10,10), (0,10),
    // (0,0), (10,0) and P again. The stored closing point is left out because ring[0] already
    // stands for it; dedupe removes the double when P falls on a corner.
    Polyline out{P};
    for (size_t k = i + 1; k + 1 < ring.size(); ++k) out.push_back(ring[k]);
    for (size_t k = 0; k <= i; ++k) out.push_back(ring[k]);
    out.push_back(P);
    return dedupe(out);
}

Polyline _walk(const Polyline& ring, double d) {
    if (ring.empty()) return {};
    const std::vector<double> cum = _cum(ring);
    Polyline out{ring.front()};
    size_t i = 1;
    // Corners strictly before d are copied and the end is then interpolated, so a corner exactly
    // at d comes in once, as the end point. A d past the end stops at the last point.
    for (; i < ring.size() && cum[i] < d; ++i) out.push_back(ring[i]);
    if (i < ring.size()) {
        const double len = cum[i] - cum[i - 1];
        out.push_back(lerp(ring[i - 1], ring[i], len > 0.0 ? (d - cum[i - 1]) / len : 0.0));
    } else {
        out.push_back(ring.back());
    }
    return dedupe(out);
}

Polyline _ring_path_to(const Polyline& ring, double d) {
    if (ring.empty()) return {};
    const double L = _cum(ring).back();
    // A single point means the wire already stands there; run_along_ring makes no segment of it.
    if (d < SAME_POINT || L - d < SAME_POINT) return {ring.front()};
    // Takes the shorter way round: on a 40 mm ring d = 30 is walked backwards for 10 mm. Equal
    // ways go forwards.
    if (d <= L - d) return _walk(ring, d);
    return _walk(reversed(ring), L - d);
}

Polys _split_path(const Polyline& path, const std::vector<double>& ds) {
    // The cut distances must ascend, since idx moves only forwards. n distances give n + 1 parts,
    // and neighbours share their cut point. Cutting a 10 mm line at 4 and 4 gives 0 to 4, the lone
    // point 4, and 4 to 10.
    const std::vector<double> cum = _cum(path);
    Polys parts;
    Polyline part;
    size_t idx = 0;
    for (const double d : ds) {
        for (; idx < path.size() && cum[idx] <= d; ++idx) part.push_back(path[idx]);
        Point cut = path.back();
        if (idx == 0) {
            cut = path.front();
        } else if (idx < path.size()) {
            // Here cum[idx - 1] <= d < cum[idx], so the divisor is above zero.
            cut = lerp(path[idx - 1], path[idx], (d - cum[idx - 1]) / (cum[idx] - cum[idx - 1]));
        }
        part.push_back(cut);
        parts.push_back(dedupe(part));
        part = {cut};
    }
    for (; idx < path.size(); ++idx) part.push_back(path[idx]);
    parts.push_back(dedupe(part));
    return parts;
}

// ---- Entry choice ----

namespace {

// One possible entry: p is on the piece and e is where the wire leaves for it, dE along the
// current ring. For a closed piece, where is the distance along its outer ring; for an open line
// it is 0 for the first end and -1 for the last.
struct Candidate {
    double where = 0.0;
    Point p;
    Point e;
    double dE = 0.0;
    double base = 0.0;
};

// Without a current ring the wire leaves from cur and dE stays 0.
Candidate landed(double where, const Point& p, const Point& cur, const CurRing* cur_ring) {
    Candidate c{where, p, cur, 0.0, 0.0};
    if (cur_ring) {
        c.dE = _project(*cur_ring, p);
        c.e = _interpolate(*cur_ring, c.dE);
    }
    c.base = TRAVEL_WEIGHT * dist(c.e, c.p);
    return c;
}

std::vector<Candidate> ring_candidates(const Piece& pc, const Point& cur, const CurRing* cur_ring) {
    std::vector<Candidate> cs;
    for (const RingSample& s : _ring_samples(pc.outer, 2.0, 16.0, 300.0)) cs.push_back(landed(s.d, s.p, cur, cur_ring));
    return cs;
}

// Visits candidates by increasing base cost until the base alone cannot beat the best.
template <class Total>
size_t cheapest(const std::vector<Candidate>& cs, const Total& total_of) {
    // Stopping early is right only while a total is never below its base. With bases 0.1, 0.3, 0.5
    // and totals 0.4 and 0.35 for the first two, the third is not evaluated, as 0.5 cannot beat
    // 0.35. Equal totals keep the one visited first, and if none is finite the smallest base wins.
    std::vector<size_t> order(cs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cs[a].base < cs[b].base; });
    double best = std::numeric_limits<double>::infinity();
    size_t win = order.empty() ? 0 : order.front();
    for (const size_t k : order) {
        if (!(cs[k].base < best)) break;
        const double t = total_of(cs[k], best);
        if (t < best) {
            best = t;
            win = k;
        }
    }
    return win;
}

}  // namespace

Entry _best_entry(const Piece& pc, const Point& cur, const CurRing* cur_ring, const WorkList& work) {
    auto total = [&](const Candidate& c, double best) { return _entry_cost(c.e, c.p, c.base, best, work); };
    // An open line can be entered only at its ends; on equal cost the first end is kept.
    if (pc.is_open()) {
        const Candidate first = landed(0.0, pc.pts.front(), cur, cur_ring);
        const Candidate last = landed(-1.0, pc.pts.back(), cur, cur_ring);
        const double inf = std::numeric_limits<double>::infinity();
        const Candidate& win = total(last, inf) < total(first, inf) ? last : first;
        return {win.where, win.dE};
    }
    const std::vector<Candidate> cs = ring_candidates(pc, cur, cur_ring);
    // The minimum of 16 samples means there is a candidate to index.
    const Candidate& win = cs[cheapest(cs, total)];
    return {win.where, win.dE};
}

// ---- Row order ----

std::vector<const Piece*> _order_rows(const std::vector<const Piece*>& items, const Point& start) {
    // Also keeps the mean below from dividing by zero.
    if (items.empty()) return {};
    struct Placed {
        const Piece* item;
        Box box;
        Point c;
    };
    std::vector<Placed> placed;
    Point mean{0.0, 0.0};
    for (const Piece* it : items) {
        const Box b = box_of(it->geom);
        placed.push_back({it, b, centre(b)});
        mean.x += placed.back().c.x;
        mean.y += placed.back().c.y;
    }
    mean.x /= static_cast<double>(items.size());
    mean.y /= static_cast<double>(items.size());

    std::vector<size_t> by_y(placed.size());
    std::iota(by_y.begin(), by_y.end(), size_t{0});
    std::stable_sort(by_y.begin(), by_y.end(), [&](size_t a, size_t b) { return placed[a].c.y < placed[b].c.y; });

    // A row keeps the height of the item that opened it and does not grow. If that box spans 0 to
    // 10, a centre at 8 joins it and one at 12 opens a new row.
    struct Row {
        double bottom;
        double top;
        std::vector<size_t> members;
    };
    std::vector<Row> rows;
    for (const size_t k : by_y) {
        const double cy = placed[k].c.y;
        auto row = std::find_if(rows.begin(), rows.end(), [cy](const Row& r) { return r.bottom <= cy && cy <= r.top; });
        if (row == rows.end()) {
            rows.push_back({placed[k].box.min_y, placed[k].box.max_y, {}});
            row = rows.end() - 1;
        }
        row->members.push_back(k);
    }
    // Rows were built from low y upwards; a start above the mean centre begins with the highest
    // one.
    if (start.y > mean.y) std::reverse(rows.begin(), rows.end());

    bool left_to_right = start.x <= mean.x;
    std::vector<const Piece*> out;
    for (Row& r : rows) {
        std::stable_sort(r.members.begin(), r.members.end(), [&](size_t a, size_t b) {
            return left_to_right ? placed[a].c.x < placed[b].c.x : placed[a].c.x > placed[b].c.x;
        });
        for (const size_t k : r.members) out.push_back(placed[k].item);
        // Alternate rows run in opposite directions, so the wire does not cross back to begin each
        // one.
        left_to_right = !left_to_right;
    }
    return out;
}

// ---- Cutting one piece ----

namespace {

// A link between the outer ring and one hole, which the wire crosses both ways; hole is the index
// in pc.holes.
struct Channel {
    size_t hole;
    double d;   // on the re-started outer ring
    double dh;  // on the hole as stored
};

// Nearest points of the ring and a hole; GEOS decides when they touch or cross.
std::pair<Point, Point> nearest(const geos::Context& ctx, const IndexedLine& ring, const IndexedLine& hole,
                                const geos::Geom& hole_ls) {
    if (auto pair = _nearest_points(ring, hole)) return *pair;
    return ctx.line_string(ring.pts).nearest_points(hole_ls);
}

std::vector<Channel> hole_channels(const geos::Context& ctx, const Piece& pc, const Polyline& ring) {
    const IndexedLine ring_ix(ring);
    const double L = ring_ix.starts.back();
    std::vector<Channel> out;
    for (size_t k = 0; k < pc.holes.size(); ++k) {
        const IndexedLine hole_ix(pc.holes[k]);
        const auto [a, h] = nearest(ctx, ring_ix, hole_ix, pc.hole_ls[k]);
        // Off the ring's two ends; a ring too short for that range keeps the lower bound.
        const double d = std::max(0.001, std::min(_project(ring_ix, a), L - 0.001));
        out.push_back({k, d, _project(hole_ix, h)});
    }
    // _split_path needs its distances in ascending order.
    std::stable_sort(out.begin(), out.end(), [](const Channel& x, const Channel& y) { return x.d < y.d; });
    return out;
}

}  // namespace

PieceCut _cut_piece(const geos::Context& ctx, const Piece& pc, double where) {
    PieceCut out;
    out.ring = _ring_start_at(pc.outer, where);
    out.entry = out.ring.front();
    if (pc.holes.empty()) {
        emit(out.segs, SegKind::cut, out.ring);
        return out;
    }
    const std::vector<Channel> channels = hole_channels(ctx, pc, out.ring);
    std::vector<double> ds;
    for (const Channel& c : channels) ds.push_back(c.d);
    // One stretch more than there are channels: channels at 10 and 30 on a 40 mm ring give 0 to
    // 10, 10 to 30 and 30 to 40. Stretch k ends where channel k leaves, and the last one closes
    // the ring.
    const Polys stretches = _split_path(out.ring, ds);
    for (size_t k = 0; k < channels.size(); ++k) {
        // Two channels leaving from the same place give a stretch of one point: nothing to cut,
        // but still the right A.
        if (stretches[k].size() >= 2) emit(out.segs, SegKind::cut, stretches[k]);
        const Point A = stretches[k].back();
        Polyline hole = _ring_start_at(pc.holes[channels[k].hole], channels[k].dh);
        // Copied before hole is moved away, as the lead back needs it too. The hole's loop ends at
        // H, so H to A returns to where the ring was left.
        const Point H = hole.front();
        emit(out.segs, SegKind::lead, {A, H});
        emit(out.segs, SegKind::cut, std::move(hole));
        emit(out.segs, SegKind::lead, {H, A});
    }
    if (stretches.back().size() >= 2) emit(out.segs, SegKind::cut, stretches.back());
    return out;
}

// ---- Automatic mode ----

namespace {

// What passes from one item to the next. cur_ring is set only while the wire stands on a closed
// piece it has cut. spine is the route without the loops round pieces, which append_return
// retraces.
struct AutoState {
    Point cur;
    std::optional<CurRing> cur_ring;
    CutPath segs;
    Polyline spine;
};

void run_along_ring(AutoState& st, double dE) {
    if (!st.cur_ring) return;
    Polyline travel = _ring_path_to(st.cur_ring->pts, dE);
    if (travel.size() >= 2) {
        // The first point is skipped because the spine already ends there, at the ring's entry.
        st.spine.insert(st.spine.end(), travel.begin() + 1, travel.end());
        st.cur = travel.back();
        emit(st.segs, SegKind::lead, std::move(travel));
    } else if (!travel.empty()) {
        st.cur = travel.back();
    }
}

void cut_open_line(AutoState& st, const Piece& it, double where) {
    // where is exactly 0 or -1 for an open line, so the exact comparison is sound; -1 cuts it from
    // its last point.
    const Polyline pts = where == 0.0 ? it.pts : reversed(it.pts);
    if (dist(st.cur, pts.front()) > SAME_POINT) emit(st.segs, SegKind::lead, {st.cur, pts.front()});
    // The whole line joins the spine, since the wire ends at its far end and must come back along
    // it.
    st.spine.insert(st.spine.end(), pts.begin(), pts.end());
    st.cur = pts.back();
    // The wire has left the earlier ring, so the next entry must be measured from cur and not from
    // that ring.
    st.cur_ring.reset();
    emit(st.segs, SegKind::cut, pts);
}

void cut_closed(const geos::Context& ctx, AutoState& st, const Piece& pc, double where) {
    PieceCut cut = _cut_piece(ctx, pc, where);
    if (dist(st.cur, cut.entry) > SAME_POINT) emit(st.segs, SegKind::lead, {st.cur, cut.entry});
    // The entry alone is enough for the spine: the ring and its holes bring the wire back to it.
    st.spine.push_back(cut.entry);
    for (Segment& s : cut.segs) st.segs.push_back(std::move(s));
    st.cur = cut.entry;
    // The ring as restarted at the entry, so distance 0 on it is where the wire now stands.
    st.cur_ring.emplace(cut.ring);
}

std::vector<int> depth_levels(const WorkList& work) {
    std::vector<int> levels;
    for (const Piece& it : work.items) levels.push_back(it.depth);
    // Greatest depth first, each once: depths 0, 2, 1, 0 give 2, 1, 0.
    std::sort(levels.begin(), levels.end(), std::greater<>());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levels;
}

std::vector<const Piece*> items_at_depth(const WorkList& work, int depth) {
    std::vector<const Piece*> out;
    for (const Piece& it : work.items) {
        if (it.depth == depth) out.push_back(&it);
    }
    return out;
}

SeparatePlan plan_auto(const geos::Context& ctx, const WorkList& work, const Point& start) {
    AutoState st{start, std::nullopt, {}, {start}};
    for (const int depth : depth_levels(work)) {
        // Rows are ordered from where the wire stands when this depth begins, not from the job's
        // start.
        for (const Piece* it : _order_rows(items_at_depth(work, depth), st.cur)) {
            const CurRing* ring = st.cur_ring ? &*st.cur_ring : nullptr;
            const Entry e = _best_entry(*it, st.cur, ring, work);
            // Must come before the cut: e.dE is measured on the current ring, which the cut
            // replaces or clears.
            run_along_ring(st, e.dE);
            if (it->is_open()) {
                cut_open_line(st, *it, e.where);
            } else {
                cut_closed(ctx, st, *it, e.where);
            }
        }
    }
    return {std::move(st.segs), std::move(st.spine)};
}

void append_return(CutPath& segs, const Polyline& spine) {
    if (segs.empty()) return;
    // A spine that never left the start shrinks to one point and adds no return.
    Polyline back = dedupe(reversed(spine));
    if (back.size() >= 2) emit(segs, SegKind::ret, std::move(back));
}

}  // namespace

CutPath _plan(const WorkList& work, const Point& start, bool return_home, const std::string& mode, double margin) {
    if (work.items.empty()) return {};
    SeparatePlan plan;
    if (mode == "top" || mode == "bottom") {
        std::vector<const Piece*> todo;
        for (const Piece& it : work.items) todo.push_back(&it);
        plan = _plan_separate(todo, work, start, mode == "top", margin);
    } else {
        // Any mode other than "top" and "bottom" is planned automatically.
        plan = plan_auto(*work.ctx, work, start);
    }
    if (return_home) append_return(plan.segs, plan.spine);
    return std::move(plan.segs);
}

CutPath plan_path(const Polys& polys, const Point& start, bool return_home, const std::string& mode, double margin) {
    // Declared first so that it outlives the work list, whose geometries and ctx pointer depend on
    // it.
    const geos::Context ctx;
    return _plan(_prepare(ctx, polys), start, return_home, mode, margin);
}

}  // namespace geometry
