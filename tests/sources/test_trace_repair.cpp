// Smoothed polygons whose rings neither cross nor touch skip the zero buffer: the rings, their
// order and orientation must be the buffer's to the last bit, and every polygon whose rings
// meet must still go through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geos.h"
#include "image_trace.h"
#include "trace_outline.h"
#include "trace_repair.h"
#include "trace_runs.h"
#include "trace_smooth.h"

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using namespace sources;
namespace geos = geometry::geos;

namespace {

Mask mask_where(int w, int h, const std::function<bool(int col, int row)>& shape) {
    Mask m{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) m.cells[static_cast<std::size_t>(r) * w + c] = shape(c, r) ? 1 : 0;
    return m;
}

// White noise blurred by three box filters of the given radius, cut at its median: one large
// piece full of holes and islands, as a photograph gives.
Mask noisy_mask(int side, unsigned seed, int radius) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> f(static_cast<std::size_t>(side) * side);
    for (float& v : f) v = u(rng);
    auto blur = [&](int along, int across) {
        std::vector<float> out(f.size());
        for (int a = 0; a < side; ++a)
            for (int b = 0; b < side; ++b) {
                float s = 0;
                for (int k = std::max(0, b - radius); k <= std::min(side - 1, b + radius); ++k)
                    s += f[static_cast<std::size_t>(a) * across + static_cast<std::size_t>(k) * along];
                out[static_cast<std::size_t>(a) * across + static_cast<std::size_t>(b) * along] = s;
            }
        f.swap(out);
    };
    for (int pass = 0; pass < 3; ++pass) {
        blur(1, side);
        blur(side, 1);
    }
    std::vector<float> sorted = f;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const float median = sorted[sorted.size() / 2];
    return mask_where(side, side, [&](int c, int r) { return f[static_cast<std::size_t>(r) * side + c] < median; });
}

// Pixel noise, photograph-like noise, and a plate with a grid of square holes whose right
// sides line up, so that the buffer's sort meets many equal keys. Made once.
const std::vector<std::pair<std::string, Mask>>& repair_masks() {
    static const std::vector<std::pair<std::string, Mask>> made = [] {
        std::vector<std::pair<std::string, Mask>> masks;
        for (unsigned seed : {1u, 2u}) {
            std::mt19937 rng(seed);
            for (int density : {15, 40, 50, 60, 85}) {
                std::bernoulli_distribution shape(density / 100.0);
                masks.emplace_back("pixels seed " + std::to_string(seed) + " density " + std::to_string(density),
                                   mask_where(41, 29, [&](int, int) { return shape(rng); }));
            }
        }
        for (int radius : {1, 2, 4})
            masks.emplace_back("noise radius " + std::to_string(radius), noisy_mask(160, 7, radius));
        // Large enough for its pieces to be judged and simplified on several threads.
        masks.emplace_back("large noise", noisy_mask(420, 9, 1));
        masks.emplace_back("plate with 12 x 12 holes", mask_where(150, 150, [](int c, int r) {
                               const bool hole = c >= 10 && c < 140 && r >= 10 && r < 140 && (c - 10) % 11 < 6 &&
                                                 (r - 10) % 11 < 5 + (c / 11) % 3;
                               return c >= 4 && c < 146 && r >= 4 && r < 146 && !hole;
                           }));
        masks.emplace_back("holes touching at corners", mask_where(40, 30, [](int c, int r) {
                               return (c + r) % 2 == 0 || c < 2 || r < 2 || c >= 38 || r >= 28 || (c % 7 == 0);
                           }));
        return masks;
    }();
    return made;
}

std::vector<Polys> zero_buffered(const geos::Context& ctx, const Polys& rings) {
    return ctx.polygon(rings.front(), Polys(rings.begin() + 1, rings.end())).buffer(0).polygons();
}

std::size_t holes_of(const Polys& rings) { return rings.size() - 1; }

}  // namespace

TEST(TraceRepair, CleanPolygonsComeOutAsTheZeroBufferMakesThem) {
    const geos::Context ctx;
    for (int smooth = 0; smooth <= 4; ++smooth) {
        std::size_t polygons = 0;
        std::size_t clean = 0;
        std::size_t most_holes_clean = 0;
        for (const auto& [name, mask] : repair_masks()) {
            const tracing::Pieces pieces(mask);
            for (const Polys& outline : tracing::outline_polygons(mask, pieces)) {
                const Polys smoothed = tracing::smoothed_polygon(outline, smooth, 0.0);
                const std::optional<Polys> ours = tracing::unbuffered_polygon(smoothed);
                ++polygons;
                if (!ours) continue;
                ++clean;
                most_holes_clean = std::max(most_holes_clean, holes_of(*ours));
                ASSERT_EQ(std::vector<Polys>{*ours}, zero_buffered(ctx, smoothed))
                    << name << " smooth " << smooth << ", polygon of " << smoothed.size() << " rings";
            }
        }
        // The comparison means something only where the buffer was skipped, holes and all.
        EXPECT_GE(most_holes_clean, 100u) << "smooth " << smooth;
        if (smooth > 0)
            EXPECT_GE(clean * 100, polygons * 95) << "smooth " << smooth;
        else
            EXPECT_GE(clean * 100, polygons * 70);
    }
}

TEST(TraceRepair, RingsThatMeetAreLeftToTheBuffer) {
    auto square = [](double x0, double y0, double x1, double y1) {
        return Polyline{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    };
    const Polyline shell = square(0, 0, 10, 10);
    const struct {
        const char* name;
        Polys rings;
    } meeting[] = {
        {"hole touching the exterior at a corner", {shell, square(5, 5, 10, 8)}},
        {"hole corner on the exterior's side", {shell, {{5, 0}, {7, 3}, {3, 3}, {5, 0}}}},
        {"hole crossing the exterior", {shell, square(8, 2, 12, 4)}},
        {"holes touching", {shell, square(1, 1, 4, 4), square(4, 4, 6, 6)}},
        {"holes sharing a side", {shell, square(1, 1, 4, 4), square(4, 1, 6, 4)}},
        {"holes crossing", {shell, square(1, 1, 4, 4), square(3, 3, 6, 6)}},
        {"exterior touching itself", {{{0, 0}, {4, 0}, {2, 2}, {4, 4}, {0, 4}, {2, 2}, {0, 0}}}},
        {"exterior crossing itself", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}, {0, 0}}}},
        {"exterior turning back on itself", {{{0, 0}, {4, 0}, {6, 0}, {5, 0}, {4, 4}, {0, 0}}}},
        {"a point repeated", {{{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 0}}}},
        {"hole outside the exterior", {shell, square(12, 2, 14, 4)}},
        {"hole inside another hole", {shell, square(1, 1, 8, 8), square(2, 2, 4, 4)}},
        {"exterior inside its hole", {square(2, 2, 4, 4), shell}},
        {"a point off the 1/256 pixel grid", {{{0, 0}, {4, 0.1}, {4, 4}, {0, 0}}}},
        {"a ring of two points", {shell, {{1, 1}, {2, 2}, {1, 1}}}},
    };
    for (const auto& c : meeting) EXPECT_FALSE(tracing::unbuffered_polygon(c.rings)) << c.name;

    // Clean rings given the other way round come out turned: exterior clockwise, holes
    // counter-clockwise, each from its own first point; holes by their right side, the
    // rightmost first, as the buffer builds them.
    const geos::Context ctx;
    Polyline ccw_hole = square(1, 6, 3, 8);
    std::reverse(ccw_hole.begin(), ccw_hole.end());
    const Polys clean{shell, square(6, 1, 8, 3), ccw_hole, square(2, 1, 4, 3), square(6, 6, 8, 8)};
    const std::optional<Polys> ours = tracing::unbuffered_polygon(clean);
    ASSERT_TRUE(ours);
    EXPECT_EQ(std::vector<Polys>{*ours}, zero_buffered(ctx, clean));
    EXPECT_LT(geometry::ring_area(ours->front()), 0);
    for (std::size_t i = 1; i < ours->size(); ++i) EXPECT_GT(geometry::ring_area((*ours)[i]), 0);
    EXPECT_EQ((*ours)[3].front(), (Point{2, 1})) << "the hole reaching x = 4 comes after those reaching x = 8";
}

namespace {

// The route of the pixel outlines through the speck filter, smoothing, GEOS's zero buffer and
// GEOS's topology-preserving simplifier, polygon after polygon as trace takes them.
Polys zero_buffer_route(const Mask& mask, int smooth, double speck) {
    const geos::Context ctx;
    const tracing::Pieces pieces(mask);
    if (pieces.empty()) return {};
    const double min_area = speck / 100.0 * mask.width * mask.height;
    Polys out;
    for (const Polys& outline : tracing::outline_polygons(mask, pieces)) {
        double area = std::abs(geometry::ring_area(outline.front()));
        for (std::size_t i = 1; i < outline.size(); ++i) area -= std::abs(geometry::ring_area(outline[i]));
        if (area < min_area) continue;
        const Polys smoothed = tracing::smoothed_polygon(outline, smooth, min_area);
        const geos::Geom repaired =
            ctx.polygon(smoothed.front(), Polys(smoothed.begin() + 1, smoothed.end())).buffer(0);
        if (repaired.is_empty()) continue;
        for (const Polys& poly : repaired.topology_preserve_simplify(smooth > 0 ? 0.35 : 0.05).polygons())
            for (const Polyline& ring : poly)
                if (ring.size() >= 4) out.push_back(ring);
    }
    return out;
}

}  // namespace

TEST(TraceRepair, TracedRingsAreThoseOfTheZeroBufferRoute) {
    for (const auto& [name, mask] : repair_masks())
        for (int smooth = 0; smooth <= 4; ++smooth)
            for (double speck : {0.0, 0.1}) {
                const Polys ours = trace(mask, smooth, speck);
                ASSERT_EQ(ours, zero_buffer_route(mask, smooth, speck))
                    << name << " smooth " << smooth << " speck " << speck;
            }
}
