// Smoothing gives, point for point, the rings of its plain definition: a vertex on every
// upright side at every row, corner cutting pass after pass, and the points in the middle of
// straight stretches dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "image_trace.h"
#include "trace_outline.h"
#include "trace_runs.h"
#include "trace_smooth.h"

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using namespace sources;

namespace {

// Takes a ring without its closing point, as the wrap to the first point supplies the last side.
// The side (5,2) to (5,5) gives (5,2), (5,3) and (5,4); its end (5,5) is added once, as the start
// of the next side.
Polyline plain_row_corners(const Polyline& open) {
    Polyline out;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const Point& p = open[i];
        const Point& q = open[(i + 1) % open.size()];
        out.push_back(p);
        if (p.x != q.x) continue;
        const double step = q.y > p.y ? 1.0 : -1.0;
        // Multiplying by step lets one test serve both directions; it is strict, so the end point
        // is not added twice.
        for (double y = p.y + step; (q.y - y) * step > 0; y += step) out.push_back({p.x, y});
    }
    return out;
}

// Each pass puts points at a quarter and three quarters of every side, so the count doubles: (0,0)
// to (4,0) gives (1,0) and (3,0). From whole-number corners four passes need at most eight binary
// places, so nothing is rounded.
Polyline plain_corner_cuts(Polyline ring, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        Polyline next;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Point& p = ring[i];
            const Point& q = ring[(i + 1) % ring.size()];
            next.push_back({0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y});
            next.push_back({0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y});
        }
        ring = next;
    }
    return ring;
}

// Each point kept unless it lies between the last one kept and the next, going on straight.
Polyline plain_without_straight_points(const Polyline& ring) {
    if (ring.size() < 4) return ring;
    Polyline out;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = out.empty() ? ring.back() : out.back();
        const Point& b = ring[i];
        const Point& c = ring[(i + 1) % ring.size()];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        // A zero cross product alone would also drop a turn straight back. From (0,0) over (1,0)
        // to (3,0) dot is 2 and the point goes; back to (0,0) it is -1 and the point stays.
        if (cross != 0.0 || dot <= 0.0) out.push_back(b);
    }
    return out.size() >= 3 ? out : ring;
}

// Drops each closing point before the helpers, which wrap by themselves, and adds it again at the
// end. The first ring is kept even when it has fewer than three points.
Polys plain_smoothed(const Polys& rings, int smooth) {
    Polys out;
    for (const Polyline& closed : rings) {
        const Polyline open(closed.begin(), closed.end() - 1);
        Polyline ring =
            plain_without_straight_points(smooth > 0 ? plain_corner_cuts(plain_row_corners(open), smooth) : open);
        if (ring.size() < 3 && !out.empty()) continue;  // a hole left without area
        if (!ring.empty()) ring.push_back(ring.front());
        out.push_back(ring);
    }
    return out;
}

Mask random_mask(int w, int h, unsigned seed, double density) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution shape(density);
    Mask m{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (std::uint8_t& c : m.cells) c = shape(rng) ? 1 : 0;
    return m;
}

}  // namespace

TEST(Smoothing, RingsArePointForPointThoseOfThePlainDefinition) {
    std::vector<Mask> masks;
    for (unsigned seed : {1u, 2u, 3u})
        for (double density : {0.2, 0.5, 0.8}) masks.push_back(random_mask(47, 31, seed, density));
    Mask bars{40, 30, std::vector<std::uint8_t>(1200, 0)};
    // Makes a comb: rows 3 to 5 are filled throughout, and below them columns 6 to 8 are set, 9 to
    // 11 clear, and so on, which gives long upright sides.
    for (int r = 3; r < 27; ++r)
        for (int c = 2; c < 38; ++c) bars.cells[static_cast<std::size_t>(r) * 40 + c] = (c / 3) % 2 == 0 || r < 6;
    masks.push_back(bars);
    std::size_t rings = 0;
    for (const Mask& mask : masks) {
        const tracing::Pieces pieces(mask);
        for (const Polys& outline : tracing::outline_polygons(mask, pieces))
            for (int smooth = 0; smooth <= 4; ++smooth) {
                ASSERT_EQ(tracing::smoothed_polygon(outline, smooth, 0.0), plain_smoothed(outline, smooth))
                    << "smooth " << smooth;
                rings += outline.size();
            }
    }
    // Guards against comparing nothing; each ring counts five times, once per smoothing level.
    EXPECT_GT(rings, 1000u);
}
