// Measuring along and across the work list: crossing lengths through material, landing
// points on a ring and the nearest points of two rings, with the same answers as GEOS.
#include <algorithm>
#include <cmath>
#include <limits>

#include "crossing.h"
#include "planner.h"

namespace geometry {

namespace {

constexpr double CROSS_WEIGHT = 10.0;  // per mm through material

bool boxes_overlap(const Box& a, const Box& b) {
    return !(a.min_x > b.max_x || a.max_x < b.min_x || a.min_y > b.max_y || a.max_y < b.min_y);
}

double box_distance(const Box& b, const Point& p) {
    const double dx = std::max({0.0, b.min_x - p.x, p.x - b.max_x});
    const double dy = std::max({0.0, b.min_y - p.y, p.y - b.max_y});
    return std::sqrt(dx * dx + dy * dy);
}

// ---- Crossing cost ----

Box segment_box(const Point& a, const Point& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

double overlay_length(const geos::Geom& line, const Piece& pc) {
    try {
        return line.intersection(pc.poly).length();
    } catch (const geos::GeosError&) {
        return 0.0;  // this piece counts as no material for this line
    }
}

// Every piece whose box overlaps the segment's, in piece order; the sum is given up once
// `enough` holds for it.
template <class Measure, class Enough>
double scanned_crossing(const Point& a, const Point& b, const WorkList& work, const Measure& measure,
                        const Enough& enough) {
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

// The measure before the index: our own crossings, and the overlay for a lead along an edge.
template <class Enough>
double reference_crossing(const Point& a, const Point& b, const WorkList& work, const Enough& enough) {
    const auto measure = [&](size_t i, const auto& line) {
        if (const auto len = piece_crossing(a, b, work.material[i], false)) return *len;
        return overlay_length(line(), work.items[i]);
    };
    return scanned_crossing(a, b, work, measure, enough);
}

// The pieces come from the grid in the order the segment meets them from b, and the sum is
// given up, returning what it has, once `over` holds for it. Otherwise the pieces' lengths are
// added in piece order, so that the same pieces always give the same sum to the last bit.
template <class Over>
double indexed_crossing(const Point& a, const Point& b, const WorkList& work, const Over& over) {
    if (dist(a, b) < 1e-9) return 0.0;
    const Box seg = segment_box(a, b);
    SmallVector<std::pair<uint32_t, double>, 32> found;
    double partial = 0.0;
    bool gave_up = false;
    work.grid.along(b, a, [&](uint32_t i) {
        const Piece& pc = work.items[i];
        if (!pc.bounds || !boxes_overlap(*pc.bounds, seg)) return true;
        const double len = _piece_inside_len(a, b, work, i);
        if (len == 0.0) return true;
        found.push_back({i, len});
        partial += len;
        gave_up = over(partial);
        return !gave_up;
    });
    if (gave_up) return partial;
    std::sort(found.begin(), found.end());
    double total = 0.0;
    for (const auto& f : found) total += f.second;
    return total;
}

bool never(double) { return false; }

}  // namespace

double _piece_inside_len(const Point& a, const Point& b, const WorkList& work, size_t i) {
    if (const auto own = piece_crossing(a, b, work.material[i])) return *own;
    return overlay_length(work.ctx->line_string({a, b}), work.items[i]);
}

double _inside_len(const Point& a, const Point& b, const WorkList& work) { return indexed_crossing(a, b, work, never); }

double _inside_len_overlay(const Point& a, const Point& b, const WorkList& work) {
    const auto measure = [&](size_t i, const auto& line) { return overlay_length(line(), work.items[i]); };
    return scanned_crossing(a, b, work, measure, never);
}

double _entry_cost(const Point& from, const Point& to, double base, double best, const WorkList& work) {
    // Lengths only add up, so once the cost reaches the best the rest cannot matter. A sum
    // taken in another order can differ in its last bits, hence the margin.
    if (work.crossing == Crossing::reference) {
        const auto enough = [&](double len) { return CROSS_WEIGHT * len + base >= best; };
        return CROSS_WEIGHT * reference_crossing(from, to, work, enough) + base;
    }
    const auto over = [&](double len) { return CROSS_WEIGHT * (len * (1.0 - 1e-9)) + base >= best; };
    return CROSS_WEIGHT * indexed_crossing(from, to, work, over) + base;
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
        for (size_t i = k * RUN + 1; i <= last; ++i)
            b = {std::min(b.min_x, pts[i].x), std::min(b.min_y, pts[i].y), std::max(b.max_x, pts[i].x),
                 std::max(b.max_y, pts[i].y)};
        runs.push_back(b);
    }
}

double _project(const IndexedLine& line, const Point& p) {
    // Runs nearest first, so that far runs are passed over; ties go to the first segment,
    // as in a plain walk from the start.
    SmallVector<std::pair<double, size_t>, 64> order;
    for (size_t k = 0; k < line.runs.size(); ++k) order.push_back({box_distance(line.runs[k], p), k});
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

double box_gap2(const Box& a, const Box& b) {
    const double dx = std::max({0.0, a.min_x - b.max_x, b.min_x - a.max_x});
    const double dy = std::max({0.0, a.min_y - b.max_y, b.min_y - a.max_y});
    return dx * dx + dy * dy;
}

double box_gap(const Box& a, const Box& b) { return std::sqrt(box_gap2(a, b)); }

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
    // Gaps are compared squared: what the margin of the reach passes over cannot beat or tie the best.
    const auto reach2 = [&] {
        const double reach = best * (1.0 + 1e-12) + 1e-12;
        return reach * reach;
    };
    for (const auto& [gap, ka, kb] : order) {
        {
            if (gap > best * (1.0 + 1e-12) + 1e-12) break;
            for (size_t i = ka * IndexedLine::RUN; i < run_end(a, ka); ++i) {
                const Box sa = segment_box(a.pts[i], a.pts[i + 1]);
                if (box_gap2(sa, b.runs[kb]) > reach2()) continue;
                for (size_t j = kb * IndexedLine::RUN; j < run_end(b, kb); ++j) {
                    if (box_gap2(sa, segment_box(b.pts[j], b.pts[j + 1])) > reach2()) continue;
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

}  // namespace geometry
