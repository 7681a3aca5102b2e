#include "trace_cuts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "trace_pool.h"

namespace sources::tracing {

using geometry::Point;
using geometry::Polyline;

namespace {

// Above this many points, a ring's parts are cut on several threads, and above this many
// points in all, the rings.
constexpr std::size_t THREADED_POINTS = 20000;

// The first point strictly farthest from a chord and its distance, as GEOS finds them. The
// distances inside the chord's span are worked out in one pass free of branches, which the
// compiler does two at a time, and those beyond its ends in a second pass.
class FarthestPoint {
 public:
    using Found = std::pair<std::size_t, double>;

    // Farthest from the chord i-j of the points between them.
    Found operator()(const Polyline& pts, std::size_t i, std::size_t j) {
        const Point a = pts[i];
        const Point b = pts[j];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double len2 = ex * ex + ey * ey;
        if (len2 == 0.0) return from_point(pts, i, j);
        const double len = std::sqrt(len2);
        const Point* p = pts.data() + i + 1;
        Found found{i, -1.0};
        for (std::size_t start = 0, n = j - i - 1; start < n; start += BLOCK) {
            const std::size_t m = std::min(BLOCK, n - start);
            const Point* q = p + start;
            for (std::size_t k = 0; k < m; ++k) {
                along_[k] = ((q[k].x - a.x) * ex + (q[k].y - a.y) * ey) / len2;
                off_[k] = std::fabs(((a.y - q[k].y) * ex - (a.x - q[k].x) * ey) / len2) * len;
            }
            for (std::size_t k = 0; k < m; ++k) {
                double d = off_[k];
                if (along_[k] <= 0.0)
                    d = distance(q[k], a);
                else if (along_[k] >= 1.0)
                    d = distance(q[k], b);
                if (d > found.second) found = {i + 1 + start + k, d};
            }
        }
        return found;
    }

 private:
    static double distance(const Point& p, const Point& q) {
        return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
    }
    // A chord of no length, from a closed ring's first point to its last.
    static Found from_point(const Polyline& pts, std::size_t i, std::size_t j) {
        Found found{i, -1.0};
        for (std::size_t k = i + 1; k < j; ++k) {
            const double d = distance(pts[k], pts[i]);
            if (d > found.second) found = {k, d};
        }
        return found;
    }

    // Points are taken a block at a time, their figures kept close at hand.
    static constexpr std::size_t BLOCK = 512;
    std::array<double, BLOCK> along_{};  // where each point lies along the chord, 0 to 1 between its ends
    std::array<double, BLOCK> off_{};    // each point's distance from the chord's line
};

// Cuts the stretch i-j at its farthest point, and each part on in turn, for as long as that
// point lies beyond the tolerance.
void cut_at(const Polyline& pts, std::size_t i, std::size_t j, FarthestPoint::Found farthest, double tol,
            FarthestPoint& find, std::vector<std::size_t>& cuts) {
    if (j - i > 1 && farthest.second > tol) {
        const std::size_t at = farthest.first;
        cut_at(pts, i, at, at - i > 1 ? find(pts, i, at) : FarthestPoint::Found{i, -1.0}, tol, find, cuts);
        cut_at(pts, at, j, j - at > 1 ? find(pts, at, j) : FarthestPoint::Found{at, -1.0}, tol, find, cuts);
        return;
    }
    cuts.push_back(j);
}

// A stretch of a ring still to be cut, from i to j, and its farthest point.
struct Stretch {
    std::size_t i = 0;
    std::size_t j = 0;
    FarthestPoint::Found farthest;
};

FarthestPoint::Found farthest_within(const Polyline& ring, std::size_t i, std::size_t j, FarthestPoint& find) {
    return j - i > 1 ? find(ring, i, j) : FarthestPoint::Found{i, -1.0};
}

// The stretches cut at their farthest points, level after level, until there are `parts` of
// them or none lies beyond the tolerance; cut on from there, in order, they give the same cuts.
std::vector<Stretch> split_stretches(const Polyline& ring, std::vector<Stretch> stretches, std::size_t parts,
                                     double tol, FarthestPoint& find) {
    for (bool split = true; split && stretches.size() < parts;) {
        split = false;
        std::vector<Stretch> next;
        for (const Stretch& s : stretches) {
            if (s.j - s.i < 2 || s.farthest.second <= tol) {
                next.push_back(s);
                continue;
            }
            const std::size_t at = s.farthest.first;
            next.push_back({s.i, at, farthest_within(ring, s.i, at, find)});
            next.push_back({at, s.j, farthest_within(ring, at, s.j, find)});
            split = true;
        }
        stretches = std::move(next);
    }
    return stretches;
}

// The cuts of the stretches in order, a large ring's stretches each on a thread of its own.
std::vector<std::size_t> cuts_of(const Polyline& ring, const std::vector<Stretch>& stretches, double tol,
                                 FarthestPoint& find) {
    std::vector<std::size_t> cuts{0};
    if (ring.size() < THREADED_POINTS) {
        for (const Stretch& s : stretches) cut_at(ring, s.i, s.j, s.farthest, tol, find, cuts);
        return cuts;
    }
    std::vector<std::vector<std::size_t>> parts(stretches.size());
    in_parallel(stretches.size(), [&](std::size_t p) {
        FarthestPoint own;
        cut_at(ring, stretches[p].i, stretches[p].j, stretches[p].farthest, tol, own, parts[p]);
    });
    for (const std::vector<std::size_t>& part : parts) cuts.insert(cuts.end(), part.begin(), part.end());
    return cuts;
}

std::vector<std::size_t> ring_cuts(const Polyline& ring, double tol) {
    FarthestPoint find;
    const std::size_t last = ring.size() - 1;
    const auto [mid, far] = find(ring, 0, last);
    if (far <= tol) return {};
    const Stretch left{0, mid, find(ring, 0, mid)};
    const Stretch right{mid, last, find(ring, mid, last)};
    if (left.farthest.second <= tol || right.farthest.second <= tol) return {};
    std::vector<Stretch> stretches{left, right};
    if (ring.size() >= THREADED_POINTS) stretches = split_stretches(ring, stretches, parallel_parts(), tol, find);
    return cuts_of(ring, stretches, tol, find);
}

}  // namespace

std::vector<std::vector<std::size_t>> forced_cuts(const std::vector<const Polyline*>& rings, double tol) {
    std::vector<std::vector<std::size_t>> cuts(rings.size());
    std::size_t points = 0;
    for (const Polyline* r : rings) points += r->size();
    if (points < THREADED_POINTS || rings.size() < 2) {
        for (std::size_t r = 0; r < rings.size(); ++r) cuts[r] = ring_cuts(*rings[r], tol);
        return cuts;
    }
    // The largest rings first, so that none is left for last.
    std::vector<std::size_t> order(rings.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rings[a]->size() > rings[b]->size(); });
    in_parallel(order.size(), [&](std::size_t k) { cuts[order[k]] = ring_cuts(*rings[order[k]], tol); });
    return cuts;
}

}  // namespace sources::tracing
