#include <gtest/gtest.h>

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
