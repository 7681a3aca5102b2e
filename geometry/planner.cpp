#include "planner.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace geometry {

namespace {

constexpr double CROSS_WEIGHT = 10.0;  // per mm through material
constexpr double TRAVEL_WEIGHT = 0.01;  // per mm of straight move

Box box_of(const geos::Geom& g) { return g.bounds().value_or(Box{}); }

Point centre(const Box& b) { return {(b.min_x + b.max_x) / 2.0, (b.min_y + b.max_y) / 2.0}; }

bool boxes_overlap(const Box& a, const Box& b) {
    return !(a.min_x > b.max_x || a.max_x < b.min_x || a.min_y > b.max_y || a.max_y < b.min_y);
}

Box grown(const Box& b, double by) { return {b.min_x - by, b.min_y - by, b.max_x + by, b.max_y + by}; }

double box_distance(const Box& b, const Point& p) {
    const double dx = std::max({0.0, b.min_x - p.x, p.x - b.max_x});
    const double dy = std::max({0.0, b.min_y - p.y, p.y - b.max_y});
    return std::sqrt(dx * dx + dy * dy);
}

// The even-odd test of point_in_poly over several rings, passing over runs of edges that
// cannot cross the ray from p to the right.
bool inside_rings(const Point& p, const std::vector<IndexedLine>& rings) {
    bool in = false;
    for (const IndexedLine& r : rings) {
        for (size_t k = 0; k < r.runs.size(); ++k) {
            const Box& b = r.runs[k];
            if (b.min_y > p.y || b.max_y <= p.y || b.max_x + 1e-9 < p.x) continue;
            const size_t end = std::min((k + 1) * IndexedLine::RUN, r.pts.size() - 1);
            for (size_t i = k * IndexedLine::RUN; i < end; ++i) {
                const Point& pi = r.pts[i + 1];
                const Point& pj = r.pts[i];
                if ((pi.y > p.y) != (pj.y > p.y)) {
                    const double xc = (pj.x - pi.x) * (p.y - pi.y) / (pj.y - pi.y) + pi.x;
                    if (p.x < xc) in = !in;
                }
            }
        }
    }
    return in;
}

Polyline reversed(const Polyline& p) { return {p.rbegin(), p.rend()}; }

void emit(CutPath& segs, const char* kind, Polyline pts) { segs.push_back({kind, std::move(pts)}); }

Piece open_item(const geos::Context& ctx, const Polyline& pts) {
    Piece it;
    it.kind = "open";
    it.pts = pts;
    it.geom = ctx.line_string(pts);
    return it;
}

void add_lines(const geos::Context& ctx, Piece& pc) {
    pc.ls = ctx.line_string(pc.outer);
    for (const Polyline& h : pc.holes) pc.hole_ls.push_back(ctx.line_string(h));
    pc.geom = pc.poly.is_null() ? pc.ls.clone() : pc.poly.clone();
}

}  // namespace

// ---- Preparation ----

WorkList _prepare(const geos::Context& ctx, const Polys& polys) {
    Polys closed;
    Polys open;
    for (const Polyline& p : polys) {
        // A point without a finite position cannot be reached by the wire.
        if (!std::all_of(p.begin(), p.end(), [](const Point& q) { return std::isfinite(q.x) && std::isfinite(q.y); })) continue;
        Polyline d = dedupe(p);
        if (d.size() < 2) continue;
        (is_closed(d) ? closed : open).push_back(std::move(d));
    }
    WorkList work;
    work.ctx = &ctx;
    work.items = _build_pieces(ctx, closed);
    work.piece_count = work.items.size();
    for (Piece& pc : work.items) {
        add_lines(ctx, pc);
        std::vector<IndexedLine> rings;
        if (!pc.poly.is_null()) {
            for (const Polys& polygon : pc.poly.polygons()) {
                for (const Polyline& r : polygon) rings.emplace_back(r);
            }
        }
        work.material.push_back(std::move(rings));
    }
    for (const Polyline& p : open) work.items.push_back(open_item(ctx, p));
    return work;
}

// ---- Ring and polyline walking ----

std::vector<double> _cum(const Polyline& ring) {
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
    const double t = len > 0.0 ? (d - cum[i]) / len : 0.0;
    return lerp(p[i], p[i + 1], t);
}

Polyline _ring_start_at(const Polyline& ring, double d) {
    if (ring.size() < 2) return ring;
    const std::vector<double> cum = _cum(ring);
    const double L = cum.back();
    if (L <= 0.0) return ring;
    d = std::fmod(d, L);
    if (d < 0.0) d += L;
    const size_t i = segment_at(cum, d);
    const Point P = _point_at(ring, cum, d);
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
    if (d < SAME_POINT || L - d < SAME_POINT) return {ring.front()};
    if (d <= L - d) return _walk(ring, d);
    return _walk(reversed(ring), L - d);
}

Polys _split_path(const Polyline& path, const std::vector<double>& ds) {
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

// ---- Crossing cost and entry choice ----

namespace {

Box segment_box(const Point& a, const Point& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Length of the segment a-b inside the closed area that the rings bound by the even-odd
// rule: the segment is cut at its crossings with every edge and each stretch counts when
// its middle lies inside. Empty when the segment runs along an edge, whose length belongs
// to the area too; the overlay measures those.
std::optional<double> length_inside(const Point& a, const Point& b, const std::vector<IndexedLine>& rings) {
    const Point ab{b.x - a.x, b.y - a.y};
    const double span = std::abs(ab.x) + std::abs(ab.y);
    const Box seg = grown(segment_box(a, b), 1e-9);
    std::vector<double> ts{0.0, 1.0};
    for (const IndexedLine& r : rings) {
        for (size_t k = 0; k < r.runs.size(); ++k) {
            if (!boxes_overlap(r.runs[k], seg)) continue;
            const size_t end = std::min((k + 1) * IndexedLine::RUN, r.pts.size() - 1);
            for (size_t i = k * IndexedLine::RUN; i < end; ++i) {
                const Point& p = r.pts[i];
                const Point pq{r.pts[i + 1].x - p.x, r.pts[i + 1].y - p.y};
                const Point ap{p.x - a.x, p.y - a.y};
                const double den = ab.x * pq.y - ab.y * pq.x;
                if (std::abs(den) <= 1e-12 * (std::abs(ab.x * pq.y) + std::abs(ab.y * pq.x))) {
                    const double off = ap.x * ab.y - ap.y * ab.x;  // |ab| times p's distance from the line
                    if (std::abs(off) <= 1e-9 * span) return std::nullopt;
                    continue;
                }
                const double t = (ap.x * pq.y - ap.y * pq.x) / den;
                const double u = (ap.x * ab.y - ap.y * ab.x) / den;
                if (t > 0.0 && t < 1.0 && u >= -1e-12 && u <= 1.0 + 1e-12) ts.push_back(t);
            }
        }
    }
    std::sort(ts.begin(), ts.end());
    double inside = 0.0;
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
        if (ts[k + 1] <= ts[k]) continue;
        const double m = (ts[k] + ts[k + 1]) / 2.0;
        if (inside_rings({a.x + ab.x * m, a.y + ab.y * m}, rings)) inside += ts[k + 1] - ts[k];
    }
    return inside * dist(a, b);
}

double overlay_length(const geos::Geom& line, const Piece& pc) {
    try {
        return line.intersection(pc.poly).length();
    } catch (const geos::GeosError&) {
        return 0.0;  // this piece counts as no material for this line
    }
}

template <class Measure, class Enough>
double crossing_length(const Point& a, const Point& b, const WorkList& work, const Measure& measure, const Enough& enough) {
    if (dist(a, b) < 1e-9) return 0.0;
    const Box seg = segment_box(a, b);
    geos::Geom line;
    double total = 0.0;
    for (size_t i = 0; i < work.piece_count; ++i) {
        const Piece& pc = work.items[i];
        if (!pc.bounds || !boxes_overlap(*pc.bounds, seg)) continue;
        // The line is built once, and only when a piece needs the overlay.
        auto line_once = [&]() -> const geos::Geom& {
            if (line.is_null()) line = work.ctx->line_string({a, b});
            return line;
        };
        total += measure(i, line_once);
        if (enough(total)) break;
    }
    return total;
}

bool never(double) { return false; }

}  // namespace

double _inside_len_until(const Point& a, const Point& b, const WorkList& work, const std::function<bool(double)>& enough) {
    const auto measure = [&](size_t i, const auto& line) {
        if (const auto len = length_inside(a, b, work.material[i])) return *len;
        return overlay_length(line(), work.items[i]);
    };
    return crossing_length(a, b, work, measure, enough);
}

double _inside_len(const Point& a, const Point& b, const WorkList& work) { return _inside_len_until(a, b, work, never); }

double _inside_len_overlay(const Point& a, const Point& b, const WorkList& work) {
    return crossing_length(a, b, work, [&](size_t i, const auto& line) { return overlay_length(line(), work.items[i]); }, never);
}

double _entry_cost(const Point& from, const Point& to, double base, double best, const WorkList& work) {
    // Lengths only add up, so once the cost reaches the best the rest cannot matter.
    const auto enough = [&](double len) { return CROSS_WEIGHT * len + base >= best; };
    return CROSS_WEIGHT * _inside_len_until(from, to, work, enough) + base;
}

// ---- Linear referencing ----

namespace {

double seg_length(const Point& p0, const Point& p1) {
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    return std::sqrt(dx * dx + dy * dy);
}

double point_segment_distance(const Point& p, const Point& a, const Point& b) {
    if (a == b) return seg_length(p, a);
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    if (r <= 0.0) return seg_length(p, a);
    if (r >= 1.0) return seg_length(p, b);
    const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) / len2;
    return std::abs(s) * std::sqrt(len2);
}

// Where p projects on the segment a-b, as a fraction of it; clamped by the caller.
double projection_factor(const Point& p, const Point& a, const Point& b) {
    if (p == a) return 0.0;
    if (p == b) return 1.0;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 <= 0.0) return 0.0;
    return ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
}

}  // namespace

IndexedLine::IndexedLine(Polyline p) : pts(std::move(p)) {
    starts.reserve(pts.size());
    double run = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) run += seg_length(pts[i - 1], pts[i]);
        starts.push_back(run);
    }
    for (size_t k = 0; k * RUN + 1 < pts.size(); ++k) {
        const size_t last = std::min((k + 1) * RUN, pts.size() - 1);
        Box b{pts[k * RUN].x, pts[k * RUN].y, pts[k * RUN].x, pts[k * RUN].y};
        for (size_t i = k * RUN + 1; i <= last; ++i) b = {std::min(b.min_x, pts[i].x), std::min(b.min_y, pts[i].y),
                                                           std::max(b.max_x, pts[i].x), std::max(b.max_y, pts[i].y)};
        runs.push_back(b);
    }
}

double _project(const IndexedLine& line, const Point& p) {
    // Runs nearest first, so that far runs are passed over; ties go to the first segment,
    // as in a plain walk from the start.
    std::vector<std::pair<double, size_t>> order;
    order.reserve(line.runs.size());
    for (size_t k = 0; k < line.runs.size(); ++k) order.emplace_back(box_distance(line.runs[k], p), k);
    std::sort(order.begin(), order.end());
    double best = std::numeric_limits<double>::infinity();
    size_t best_i = 0;
    double measure = 0.0;
    for (const auto& [gap, k] : order) {
        if (gap > best * (1.0 + 1e-12) + 1e-12) break;
        const size_t end = std::min((k + 1) * IndexedLine::RUN, line.pts.size() - 1);
        for (size_t i = k * IndexedLine::RUN; i < end; ++i) {
            const Point& a = line.pts[i];
            const Point& b = line.pts[i + 1];
            const double d = point_segment_distance(p, a, b);
            if (d < best || (d == best && i < best_i)) {
                const double len = seg_length(a, b);
                const double f = projection_factor(p, a, b);
                best = d;
                best_i = i;
                measure = f <= 0.0 ? line.starts[i] : (f <= 1.0 ? line.starts[i] + f * len : line.starts[i] + len);
            }
        }
    }
    return measure;
}

Point _interpolate(const IndexedLine& line, double d) {
    const Polyline& pts = line.pts;
    if (pts.empty()) return {};
    if (d <= 0.0) return pts.front();
    // The first segment whose end lies beyond d.
    const auto it = std::upper_bound(line.starts.begin() + 1, line.starts.end(), d);
    if (it == line.starts.end()) return pts.back();
    const size_t i = static_cast<size_t>(it - line.starts.begin()) - 1;
    const double f = (d - line.starts[i]) / seg_length(pts[i], pts[i + 1]);
    if (f <= 0.0) return pts[i];
    if (f >= 1.0) return pts[i + 1];
    return {(pts[i + 1].x - pts[i].x) * f + pts[i].x, (pts[i + 1].y - pts[i].y) * f + pts[i].y};
}

// ---- Nearest points ----

namespace {

double point_distance(const Point& a, const Point& b) { return seg_length(a, b); }

// Distance between segments a-b and c-d as GEOS measures it; 0 when they meet.
double segment_distance(const Point& A, const Point& B, const Point& C, const Point& D) {
    if (A == B) return point_segment_distance(A, C, D);
    if (C == D) return point_segment_distance(D, A, B);
    const bool boxes_meet = !(std::min(A.x, B.x) > std::max(C.x, D.x) || std::max(A.x, B.x) < std::min(C.x, D.x) ||
                              std::min(A.y, B.y) > std::max(C.y, D.y) || std::max(A.y, B.y) < std::min(C.y, D.y));
    if (boxes_meet) {
        const double denom = (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
        if (denom != 0) {
            const double r = ((A.y - C.y) * (D.x - C.x) - (A.x - C.x) * (D.y - C.y)) / denom;
            const double s = ((A.y - C.y) * (B.x - A.x) - (A.x - C.x) * (B.y - A.y)) / denom;
            if (!(r < 0 || r > 1 || s < 0 || s > 1)) return 0.0;
        }
    }
    return std::min(point_segment_distance(A, C, D),
                    std::min(point_segment_distance(B, C, D),
                             std::min(point_segment_distance(C, A, B), point_segment_distance(D, A, B))));
}

Point closest_on_segment(const Point& p, const Point& a, const Point& b) {
    const double f = projection_factor(p, a, b);
    if (f > 0 && f < 1) {
        if (p == a || p == b) return p;
        return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
    }
    return point_distance(a, p) < point_distance(b, p) ? a : b;
}

// The closest pair of two disjoint segments: at least one end point is in it.
std::pair<Point, Point> closest_pair(const Point& a0, const Point& a1, const Point& b0, const Point& b1) {
    std::pair<Point, Point> best{closest_on_segment(b0, a0, a1), b0};
    double min = point_distance(best.first, b0);
    auto consider = [&](const Point& on_a, const Point& on_b) {
        const double d = point_distance(on_a, on_b);
        if (d < min) {
            min = d;
            best = {on_a, on_b};
        }
    };
    consider(closest_on_segment(b1, a0, a1), b1);
    consider(a0, closest_on_segment(a0, b0, b1));
    consider(a1, closest_on_segment(a1, b0, b1));
    return best;
}

double box_gap(const Box& a, const Box& b) {
    const double dx = std::max({0.0, a.min_x - b.max_x, b.min_x - a.max_x});
    const double dy = std::max({0.0, a.min_y - b.max_y, b.min_y - a.max_y});
    return std::sqrt(dx * dx + dy * dy);
}

size_t run_end(const IndexedLine& l, size_t k) { return std::min((k + 1) * IndexedLine::RUN, l.pts.size() - 1); }

}  // namespace

std::optional<std::pair<Point, Point>> _nearest_points(const IndexedLine& a, const IndexedLine& b) {
    double best = std::numeric_limits<double>::infinity();
    size_t bi = 0;
    size_t bj = 0;
    bool found = false;
    // Pairs of runs nearest first, so that the rest are soon passed over.
    struct RunPair {
        double gap;
        size_t ka, kb;
    };
    std::vector<RunPair> order;
    order.reserve(a.runs.size() * b.runs.size());
    for (size_t ka = 0; ka < a.runs.size(); ++ka) {
        for (size_t kb = 0; kb < b.runs.size(); ++kb) order.push_back({box_gap(a.runs[ka], b.runs[kb]), ka, kb});
    }
    std::sort(order.begin(), order.end(), [](const RunPair& x, const RunPair& y) { return x.gap < y.gap; });
    for (const auto& [gap, ka, kb] : order) {
        {
            if (gap > best * (1.0 + 1e-12) + 1e-12) break;
            for (size_t i = ka * IndexedLine::RUN; i < run_end(a, ka); ++i) {
                const Box sa = segment_box(a.pts[i], a.pts[i + 1]);
                if (box_gap(sa, b.runs[kb]) > best * (1.0 + 1e-12) + 1e-12) continue;
                for (size_t j = kb * IndexedLine::RUN; j < run_end(b, kb); ++j) {
                    if (box_gap(sa, segment_box(b.pts[j], b.pts[j + 1])) > best * (1.0 + 1e-12) + 1e-12) continue;
                    const double d = segment_distance(a.pts[i], a.pts[i + 1], b.pts[j], b.pts[j + 1]);
                    // The first pair in order along a, then b, wins a tie.
                    if (d < best || (d == best && (i < bi || (i == bi && j < bj)))) {
                        best = d;
                        bi = i;
                        bj = j;
                        found = true;
                    }
                }
            }
        }
    }
    if (!found || best <= 0.0) return std::nullopt;
    return closest_pair(a.pts[bi], a.pts[bi + 1], b.pts[bj], b.pts[bj + 1]);
}

namespace {

struct Candidate {
    double where = 0.0;
    Point p;
    Point e;
    double dE = 0.0;
    double base = 0.0;
};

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
    const std::vector<double> cum = _cum(pc.outer);
    const double L = cum.back();
    const int n = static_cast<int>(std::min(std::max(L / 2.0, 16.0), 300.0));
    std::vector<Candidate> cs;
    cs.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double d = k * L / n;
        cs.push_back(landed(d, _point_at(pc.outer, cum, d), cur, cur_ring));
    }
    return cs;
}

// Visits candidates by increasing base cost until the base alone cannot beat the best.
template <class Total>
size_t cheapest(const std::vector<Candidate>& cs, const Total& total_of) {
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
    if (pc.is_open()) {
        const Candidate first = landed(0.0, pc.pts.front(), cur, cur_ring);
        const Candidate last = landed(-1.0, pc.pts.back(), cur, cur_ring);
        const double inf = std::numeric_limits<double>::infinity();
        const Candidate& win = total(last, inf) < total(first, inf) ? last : first;
        return {win.where, win.dE};
    }
    const std::vector<Candidate> cs = ring_candidates(pc, cur, cur_ring);
    const Candidate& win = cs[cheapest(cs, total)];
    return {win.where, win.dE};
}

// ---- Row order ----

std::vector<const Piece*> _order_rows(const std::vector<const Piece*>& items, const Point& start) {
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
    if (start.y > mean.y) std::reverse(rows.begin(), rows.end());

    bool left_to_right = start.x <= mean.x;
    std::vector<const Piece*> out;
    for (Row& r : rows) {
        std::stable_sort(r.members.begin(), r.members.end(), [&](size_t a, size_t b) {
            return left_to_right ? placed[a].c.x < placed[b].c.x : placed[a].c.x > placed[b].c.x;
        });
        for (const size_t k : r.members) out.push_back(placed[k].item);
        left_to_right = !left_to_right;
    }
    return out;
}

// ---- Cutting one piece ----

namespace {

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
        const double d = std::clamp(_project(ring_ix, a), 0.001, L - 0.001);
        out.push_back({k, d, _project(hole_ix, h)});
    }
    std::stable_sort(out.begin(), out.end(), [](const Channel& x, const Channel& y) { return x.d < y.d; });
    return out;
}

}  // namespace

PieceCut _cut_piece(const geos::Context& ctx, const Piece& pc, double where) {
    PieceCut out;
    out.ring = _ring_start_at(pc.outer, where);
    out.entry = out.ring.front();
    if (pc.holes.empty()) {
        emit(out.segs, "cut", out.ring);
        return out;
    }
    const std::vector<Channel> channels = hole_channels(ctx, pc, out.ring);
    std::vector<double> ds;
    for (const Channel& c : channels) ds.push_back(c.d);
    const Polys stretches = _split_path(out.ring, ds);
    for (size_t k = 0; k < channels.size(); ++k) {
        if (stretches[k].size() >= 2) emit(out.segs, "cut", stretches[k]);
        const Point A = stretches[k].back();
        Polyline hole = _ring_start_at(pc.holes[channels[k].hole], channels[k].dh);
        const Point H = hole.front();
        emit(out.segs, "lead", {A, H});
        emit(out.segs, "cut", std::move(hole));
        emit(out.segs, "lead", {H, A});
    }
    if (stretches.back().size() >= 2) emit(out.segs, "cut", stretches.back());
    return out;
}

// ---- Automatic mode ----

namespace {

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
        st.spine.insert(st.spine.end(), travel.begin() + 1, travel.end());
        st.cur = travel.back();
        emit(st.segs, "lead", std::move(travel));
    } else if (!travel.empty()) {
        st.cur = travel.back();
    }
}

void cut_open_line(AutoState& st, const Piece& it, double where) {
    const Polyline pts = where == 0.0 ? it.pts : reversed(it.pts);
    if (dist(st.cur, pts.front()) > SAME_POINT) emit(st.segs, "lead", {st.cur, pts.front()});
    st.spine.insert(st.spine.end(), pts.begin(), pts.end());
    st.cur = pts.back();
    st.cur_ring.reset();
    emit(st.segs, "cut", pts);
}

void cut_closed(const geos::Context& ctx, AutoState& st, const Piece& pc, double where) {
    PieceCut cut = _cut_piece(ctx, pc, where);
    if (dist(st.cur, cut.entry) > SAME_POINT) emit(st.segs, "lead", {st.cur, cut.entry});
    st.spine.push_back(cut.entry);
    for (Segment& s : cut.segs) st.segs.push_back(std::move(s));
    st.cur = cut.entry;
    st.cur_ring.emplace(cut.ring);
}

std::vector<int> depth_levels(const WorkList& work) {
    std::vector<int> levels;
    for (const Piece& it : work.items) levels.push_back(it.depth);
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
        for (const Piece* it : _order_rows(items_at_depth(work, depth), st.cur)) {
            const CurRing* ring = st.cur_ring ? &*st.cur_ring : nullptr;
            const Entry e = _best_entry(*it, st.cur, ring, work);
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
    Polyline back = dedupe(reversed(spine));
    if (back.size() >= 2) emit(segs, "return", std::move(back));
}

}  // namespace

CutPath plan_path(const Polys& polys, const Point& start, bool return_home, const std::string& mode, double margin) {
    const geos::Context ctx;
    const WorkList work = _prepare(ctx, polys);
    if (work.items.empty()) return {};
    SeparatePlan plan;
    if (mode == "top" || mode == "bottom") {
        std::vector<const Piece*> todo;
        for (const Piece& it : work.items) todo.push_back(&it);
        plan = _plan_separate(todo, work, start, mode == "top", margin);
    } else {
        plan = plan_auto(ctx, work, start);
    }
    if (return_home) append_return(plan.segs, plan.spine);
    return std::move(plan.segs);
}

}  // namespace geometry
