// Rings too small for the cuts made whatever the topology are simplified among large rings as
// GEOS's topology-preserving simplifier does it on the whole polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geos.h"
#include "image_trace.h"

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using namespace sources;
namespace geos = geometry::geos;

namespace {

// A closed ring of `corners` points around (cx, cy), its radius varied by up to `wobble`, on
// the grid of 1/64 pixel; counter-clockwise unless `clockwise`.
Polyline wobbly_ring(std::mt19937& rng, Point c, double radius, int corners, double wobble, bool clockwise) {
    std::uniform_real_distribution<double> u(-wobble, wobble);
    Polyline ring;
    for (int k = 0; k < corners; ++k) {
        const double a = (clockwise ? -2 : 2) * M_PI * k / corners;
        const double r = radius * (1 + u(rng));
        ring.push_back({std::round((c.x + r * std::cos(a)) * 64) / 64, std::round((c.y + r * std::sin(a)) * 64) / 64});
    }
    ring.push_back(ring.front());
    return ring;
}

Polys geos_simplified(const std::vector<Polys>& polygons, double tol) {
    const geos::Context ctx;
    std::vector<geos::Geom> parts;
    for (const Polys& p : polygons) parts.push_back(ctx.polygon(p.front(), Polys(p.begin() + 1, p.end())));
    Polys out;
    const geos::Geom whole = polygons.size() == 1 ? std::move(parts.front()) : ctx.collection(std::move(parts));
    for (const Polys& poly : whole.topology_preserve_simplify(tol).polygons())
        for (const Polyline& ring : poly)
            if (ring.size() >= 4) out.push_back(ring);
    return out;
}

}  // namespace

TEST(SmallRings, SimplifiedAmongLargeRingsAsOnTheWholePolygon) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int n = 0; n < 300; ++n) {
        // A large wobbly shell with large holes and holes of a pixel or less, some of them a
        // fraction of a pixel from the shell or from a large hole, where chords may meet them.
        Polys polygon{wobbly_ring(rng, {50, 50}, 40, 400, 0.01, true)};
        for (int h = 0; h < 3; ++h) polygon.push_back(wobbly_ring(rng, {30 + 20.0 * h, 50}, 6, 60, 0.05, false));
        for (int h = 0; h < 12; ++h) {
            const double angle = 2 * M_PI * u(rng);
            const double from_centre = h % 3 == 0 ? 39.0 - u(rng) : 5 + 25 * u(rng);
            const Point c{50 + from_centre * std::cos(angle), 50 + from_centre * std::sin(angle)};
            polygon.push_back(wobbly_ring(rng, c, 0.2 + 0.5 * u(rng), 5 + static_cast<int>(8 * u(rng)), 0.3, false));
        }
        for (double tol : {0.05, 0.35})
            ASSERT_EQ(_topology_preserving_rings({polygon}, tol), geos_simplified({polygon}, tol))
                << "case " << n << " tolerance " << tol;
    }
}

TEST(SmallRings, TinyPiecesBesideLargeOnes) {
    std::mt19937 rng(4);
    for (int n = 0; n < 200; ++n) {
        std::vector<Polys> polygons{{wobbly_ring(rng, {20, 20}, 15, 200, 0.02, true)}};
        for (int k = 0; k < 6; ++k)
            polygons.push_back({wobbly_ring(rng, {36.0 + 0.4 * k, 20.0 + 2 * k}, 0.4, 6, 0.3, true)});
        ASSERT_EQ(_topology_preserving_rings(polygons, 0.35), geos_simplified(polygons, 0.35)) << "case " << n;
    }
}
