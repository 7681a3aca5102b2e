#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "polyline.h"

using namespace geometry;

struct ClosedCase {
    const char* name;
    Polyline p;
    bool closed;
};

TEST(Polyline, ClosedTest) {
    const ClosedCase cases[] = {
        {"three points back to start", {{0, 0}, {1, 0}, {0, 0}}, false},
        {"four points back to start", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true},
        {"end exactly 1e-6 away is open", {{0, 0}, {1, 0}, {1, 1}, {1e-6, 0}}, false},
        {"end just under 1e-6 away is closed", {{0, 0}, {1, 0}, {1, 1}, {0.9e-6, 0}}, true},
        {"empty", {}, false},
        {"open square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
    };
    for (const ClosedCase& c : cases) EXPECT_EQ(is_closed(c.p), c.closed) << c.name;
}

TEST(Polyline, DedupeKeepsFirstAndComparesOnlyNeighbours) {
    const Polyline p{{0, 0}, {0, 5e-7}, {1, 0}, {0, 0}};
    const Polyline want{{0, 0}, {1, 0}, {0, 0}};
    EXPECT_EQ(dedupe(p), want);
    EXPECT_TRUE(dedupe({}).empty());
    // A custom epsilon drops points within it of the last kept one.
    EXPECT_EQ(dedupe({{0, 0}, {0.5, 0}, {1.2, 0}}, 1.0), (Polyline{{0, 0}, {1.2, 0}}));
}

// Dedupe keeps a point exactly when dist from the last kept one exceeds eps, also for gaps
// within a few units in the last place of eps, in every direction, at every size of eps, and
// for points without a finite position.
TEST(Polyline, DedupeDecidesAsDistDoes) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    std::uniform_int_distribution<int> ulps(-4, 4);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    for (const double eps : {1e-6, 0.05, 1.0, 3e-300, 1e150, 0.0, -1.0}) {
        for (int k = 0; k < 2000; ++k) {
            const Point a{std::ldexp(angle(rng), 4), -std::ldexp(angle(rng), 6)};
            // Gaps about eps and where the squares' window around eps ends, with no gap at all.
            const double scale[] = {1.0, 1.0 - 5e-7, 1.0 + 5e-7, 1.0 - 1e-6, 1.0 + 1e-6, 0.5, 2.0, 0.0};
            double gap = (eps > 0.0 ? eps : 1e-9) * scale[k % 8];
            for (int u = ulps(rng); u != 0; u += u > 0 ? -1 : 1) gap = std::nextafter(gap, u > 0 ? inf : 0.0);
            const double t = angle(rng);
            const Point b{a.x + gap * std::cos(t), a.y + gap * std::sin(t)};
            const Polyline want = dist(a, b) > eps ? Polyline{a, b} : Polyline{a};
            ASSERT_EQ(dedupe({a, b}, eps), want) << "eps " << eps << " case " << k;
        }
    }
    for (const Point& odd : {Point{nan, 0}, Point{inf, 0}, Point{0, -inf}, Point{1e200, 1e200}}) {
        for (const double eps : {1e-6, 0.0, -1.0}) {
            const Polyline want = dist({0, 0}, odd) > eps ? Polyline{{0, 0}, odd} : Polyline{{0, 0}};
            EXPECT_EQ(dedupe({{0, 0}, odd}, eps).size(), want.size()) << odd.x << " " << odd.y << " eps " << eps;
        }
    }
}

TEST(Polyline, BboxOverAllPoints) {
    EXPECT_EQ(bbox({}), (Box{0, 0, 0, 0}));
    EXPECT_EQ(bbox({{}, {}}), (Box{0, 0, 0, 0}));
    EXPECT_EQ(bbox({{{5, 6}}, {}, {{-1, 2}, {3, 9}}}), (Box{-1, 2, 5, 9}));
    // All-negative coordinates are not clipped at zero.
    EXPECT_EQ(bbox({{{-5, -6}, {-3, -4}}}), (Box{-5, -6, -3, -4}));
}

TEST(Polyline, Dist) { EXPECT_DOUBLE_EQ(dist({0, 0}, {3, 4}), 5.0); }

TEST(Polyline, RingAreaIsSignedByOrientation) {
    const Polyline ccw{{2, 3}, {6, 3}, {6, 5}, {2, 5}, {2, 3}};
    struct Case {
        const char* name;
        Polyline ring;
        double area;
    };
    const Case cases[] = {
        {"counter-clockwise with its closing point", ccw, 8.0},
        {"clockwise with its closing point", {ccw.rbegin(), ccw.rend()}, -8.0},
        {"triangle", {{1, 1}, {5, 1}, {1, 4}, {1, 1}}, 6.0},
        // Only stored edges count: without the closing point the edge back to (2, 3) is missing.
        {"counter-clockwise without its closing point", {ccw.begin(), ccw.end() - 1}, 10.0},
        {"figure eight: opposite lobes cancel", {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}, 0.0},
        {"one point", {{3, 4}}, 0.0},
        {"empty", {}, 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ring_area(c.ring), c.area) << c.name;
}
