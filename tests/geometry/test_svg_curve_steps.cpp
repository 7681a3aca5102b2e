// The chord count of a curve, decided from bounds and a fast sum, is always the count of its
// full length; and the faster sampling of a curve gives the same points as point_at.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "svg_flatten.h"
#include "svg_path.h"

using namespace geometry;
using namespace geometry::svg;

namespace {

// The count as the reader made it before: from length() alone.
std::size_t reference_steps(const Segment& s) {
    double mm = length(s) * MM_PER_PX;
    if (!std::isfinite(mm)) mm = UNKNOWN_CURVE_LENGTH;
    const double n = std::ceil(mm / SEG_LEN);
    return n >= static_cast<double>(MAX_CURVE_STEPS) ? MAX_CURVE_STEPS
                                                     : std::max<std::size_t>(4, static_cast<std::size_t>(n));
}

class RandomCurves {
 public:
    explicit RandomCurves(unsigned seed) : rng_(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    Point point(double extent) { return {uniform(-extent, extent), uniform(-extent, extent)}; }

    // Transforms drawings carry: none, a scale, a rotation, a skew, a mirror.
    Affine transform() {
        switch (std::uniform_int_distribution<int>(0, 4)(rng_)) {
            case 0:
                return {};
            case 1:
                return scale(uniform(0.1, 5), uniform(0.1, 5));
            case 2:
                return rotate(uniform(-180, 180)) * scale(uniform(0.5, 2), uniform(0.5, 2));
            case 3:
                return Affine{1, 0, std::tan(uniform(-1, 1)), 1, uniform(-50, 50), uniform(-50, 50)};
            default:
                return scale(-1, 1) * rotate(uniform(-180, 180));
        }
    }

    // A curve of the kind k (0 quadratic, 1 cubic, 2 arc) through points within `extent` px.
    Segment curve(int kind, double extent) {
        PathBuilder b(transform());
        b.move_to(point(extent));
        if (kind == 0) b.quad_to(point(extent), point(extent));
        if (kind == 1) b.cubic_to(point(extent), point(extent), point(extent));
        if (kind == 2) {
            const double rx = uniform(0.05, 1.5) * extent;
            b.arc_to(rx, rx * uniform(0.2, 1.0), uniform(-180, 180), uniform(0, 1) < 0.5, uniform(0, 1) < 0.5,
                     point(extent));
        }
        std::vector<Segment> segs = b.take();
        return segs.back();
    }

 private:
    std::mt19937_64 rng_;
};

// The segment scaled by f about its start point, so that its length becomes f times as long.
Segment scaled(const Segment& s, double f) {
    const Point o = *start_point(s);
    const Affine m = translate(o.x, o.y) * scale(f, f) * translate(-o.x, -o.y);
    if (const auto* q = std::get_if<QuadSeg>(&s)) return QuadSeg{q->start, apply(m, q->c), apply(m, q->end)};
    if (const auto* c = std::get_if<CubicSeg>(&s))
        return CubicSeg{c->start, apply(m, c->c1), apply(m, c->c2), apply(m, c->end)};
    ArcSeg a = std::get<ArcSeg>(s);
    a.xf = m * a.xf;
    a.end = apply(m, a.end);
    return a;
}

// The curve scaled so that its length in mm is `target`, as near as scaling can bring it.
Segment with_length(const Segment& s, double target) {
    Segment out = s;
    for (int i = 0; i < 3; ++i) out = scaled(out, target / (length(out) * MM_PER_PX));
    return out;
}

const char* kind_name(int kind) { return kind == 0 ? "quadratic" : kind == 1 ? "cubic" : "arc"; }

}  // namespace

TEST(SvgCurveSteps, RandomCurvesOfEverySizeCountAsTheirFullLength) {
    RandomCurves gen(20261221);
    int checked = 0;
    for (double extent : {0.5, 3.0, 20.0, 150.0, 2000.0, 40000.0}) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int i = 0; i < 1500; ++i) {
                const Segment s = gen.curve(kind, extent);
                if (!is_curve(s)) continue;  // an arc between equal ends, or with a zero radius
                ASSERT_EQ(curve_steps(s), reference_steps(s))
                    << kind_name(kind) << " of extent " << extent << " #" << i;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 25000);
}

// Lengths a hair from a change of count: within 1e-9 mm of a multiple of SEG_LEN, on both
// sides, where neither the bounds nor the fast sum can decide, and just beyond, where they must.
TEST(SvgCurveSteps, LengthsNextToAMultipleOfTheChordCountAsTheirFullLength) {
    RandomCurves gen(7);
    const double offsets[] = {-1e-6, -1e-9, -3e-10, -1e-12, 0.0, 1e-12, 3e-10, 1e-9, 1e-6};
    int near = 0;
    for (int kind = 0; kind < 3; ++kind) {
        for (int i = 0; i < 200; ++i) {
            const Segment s = gen.curve(kind, 100.0);
            if (!is_curve(s)) continue;
            const double multiple = SEG_LEN * std::round(length(s) * MM_PER_PX / SEG_LEN + 5);
            for (double d : offsets) {
                const Segment c = with_length(s, multiple + d);
                const double off = length(c) * MM_PER_PX - multiple;
                ASSERT_NEAR(off, d, 1e-12) << kind_name(kind) << " #" << i;  // the case is what it claims
                if (std::fabs(off) <= 1e-9) ++near;
                ASSERT_EQ(curve_steps(c), reference_steps(c))
                    << kind_name(kind) << " #" << i << ", " << off << " mm from " << multiple << " mm";
            }
        }
    }
    EXPECT_GT(near, 2000);
}

TEST(SvgCurveSteps, CurvesOutOfRangeCountAsTheirFullLength) {
    const double big = 1e200, inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, Segment>> cases = {
        {"speed overflows", CubicSeg{{0, 0}, {1e308, 0}, {-1e308, 0}, {1, 0}}},
        {"huge Bézier, capped", CubicSeg{{0, 0}, {0, big}, {big, big}, {big, 0}}},
        {"tiny Bézier", QuadSeg{{0, 0}, {1e-200, 1e-200}, {2e-200, 0}}},
        {"a point", CubicSeg{{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {"straight cubic with a cusp", CubicSeg{{0, 0}, {40, 0}, {-20, 0}, {30, 0}}},
        {"control point at infinity", QuadSeg{{0, 0}, {inf, 0}, {1, 0}}},
        {"arc of a huge radius", ArcSeg{{0, 0}, {1, 0}, {0, -big}, big, big, 0, std::numbers::pi / 2, 1e-200, {}}},
        {"arc without a sweep", ArcSeg{{0, 0}, {0, 0}, {0, 0}, 5, 5, 0, 0, 0, {}}},
        {"arc with a not-a-number sweep", ArcSeg{{0, 0}, {1, 0}, {0, 0}, 5, 5, 0, 0, std::nan(""), {}}},
        {"full circle", ArcSeg{{10, 0}, {10, 0}, {0, 0}, 10, 10, 0, 0, 2 * std::numbers::pi, {}}},
    };
    for (const auto& [name, s] : cases) EXPECT_EQ(curve_steps(s), reference_steps(s)) << name;
}

TEST(SvgCurveSteps, FasterSamplingGivesTheSamePoints) {
    RandomCurves gen(99);
    for (int kind = 0; kind < 3; ++kind) {
        for (int i = 0; i < 300; ++i) {
            const Segment s = gen.curve(kind, 200.0);
            const std::size_t n = 4 + static_cast<std::size_t>(i % 50);
            std::vector<Point> got;
            append_points(s, n, got);
            ASSERT_EQ(got.size(), n);
            for (std::size_t j = 1; j <= n; ++j) {
                const Point want = point_at(s, static_cast<double>(j) / static_cast<double>(n));
                // the same bits, not merely close: what is cut must not move
                ASSERT_EQ(got[j - 1].x, want.x) << kind_name(kind) << " #" << i << " point " << j;
                ASSERT_EQ(got[j - 1].y, want.y) << kind_name(kind) << " #" << i << " point " << j;
            }
        }
    }
}
