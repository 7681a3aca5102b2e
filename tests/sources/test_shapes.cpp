// Basic shapes: rectangles with and without rounded corners, ellipses and circles, and their
// names.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "shape_fields.h"
#include "shapes.h"

namespace {

using geometry::Point;
using geometry::Polyline;
using sources::make_shape_polys;
using sources::shape_params;

// Shoelace sum over neighbouring points. There is no wrap-around term, so the ring must repeat its
// first point at the end. Positive means counter-clockwise with Y up; writing i + 1 < size keeps
// an empty ring from underflowing and gives 0.
double signed_area(const Polyline& r) {
    double a = 0.0;
    for (size_t i = 0; i + 1 < r.size(); ++i) a += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    return a / 2.0;
}

void expect_point(const Point& p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

// One closed counter-clockwise ring whose box is (0, 0) to (w, h). An ellipse whose point
// count is not a multiple of 4 misses its extremes by a little.
void expect_outline(const geometry::Polys& polys, double w, double h, double tol = 1e-9) {
    // Has to be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(polys.size(), 1u);
    const Polyline& r = polys.front();
    EXPECT_TRUE(geometry::is_closed(r));
    EXPECT_EQ(r.front(), r.back());
    EXPECT_GT(signed_area(r), 0.0);
    const geometry::Box b = geometry::bbox(polys);
    EXPECT_NEAR(b.min_x, 0.0, tol);
    EXPECT_NEAR(b.min_y, 0.0, tol);
    EXPECT_NEAR(b.max_x, w, tol);
    EXPECT_NEAR(b.max_y, h, tol);
}

TEST(Shapes, RectangleCorners) {
    const geometry::Polys sharp = make_shape_polys(shape_params("rect", 100, 50, 0));
    expect_outline(sharp, 100, 50);
    EXPECT_EQ(sharp[0], (Polyline{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}));
    // A radius this small counts as none: four corners plus the closing point, 5 in all.
    EXPECT_EQ(make_shape_polys(shape_params("rect", 100, 50, 0.009))[0].size(), 5u);
    EXPECT_EQ(make_shape_polys({{"kind", "rect"}, {"w", 100}, {"h", 50}})[0].size(), 5u);  // no radius

    const geometry::Polys round = make_shape_polys(shape_params("rect", 100, 50, 10));
    expect_outline(round, 100, 50);
    // The quarter arc is 10 * pi / 2 = 15.7 mm long, which at 0.5 mm a step gives 31 segments and
    // so 32 points. Four arcs and the closing point make 129.
    ASSERT_EQ(round[0].size(), 4u * 32u + 1u);
    expect_point(round[0].front(), 90, 0);
    expect_point(round[0][31], 100, 10);  // end of the lower right arc

    // A radius above half the short side is cut to it: the left and right sides are half circles.
    const geometry::Polys limited = make_shape_polys(shape_params("rect", 100, 50, 40));
    expect_outline(limited, 100, 50);
    // With the radius cut to 25, a quarter arc is 39.27 mm: 78 segments, 79 points, and 4 * 79 + 1
    // = 317 in the ring.
    const int n = static_cast<int>(25 * std::numbers::pi / 2 / 0.5);
    ASSERT_EQ(limited[0].size(), 4u * (n + 1) + 1u);
    for (const Point& p : limited[0]) {
        // Looks at the left half circle, centred on (25, 25). The small margin leaves out the
        // points where it meets the straight sides.
        if (p.x < 25.0 - 1e-9) {
            EXPECT_NEAR(std::hypot(p.x - 25.0, p.y - 25.0), 25.0, 1e-9);
        }
    }
}

TEST(Shapes, EllipsePointCounts) {
    const geometry::Polys circle = make_shape_polys(shape_params("ellipse", 100, 100));
    expect_outline(circle, 100, 100);
    // pi * 100 / 0.5 = 628.3, cut to 628 segments, plus the closing point.
    ASSERT_EQ(circle[0].size(), 628u + 1u);
    expect_point(circle[0].front(), 100, 50);
    for (const Point& p : circle[0]) EXPECT_NEAR(std::hypot(p.x - 50.0, p.y - 50.0), 50.0, 1e-9);
    // By step length alone this would be 62 segments; small circles are held at 72.
    EXPECT_EQ(make_shape_polys(shape_params("ellipse", 10, 10))[0].size(), 72u + 1u);
    const geometry::Polys ellipse = make_shape_polys(shape_params("ellipse", 100, 50, 20));
    expect_outline(ellipse, 100, 50, 0.002);
    EXPECT_EQ(ellipse[0].size(), 471u + 1u);  // pi * 150 / 2 / 0.5
    // Sizes below 0.1 mm are raised to it.
    expect_outline(make_shape_polys(shape_params("square", 0, -3)), 0.1, 0.1);
}

TEST(Shapes, Names) {
    struct Case {
        const char* kind;
        double w, h;
        const char* name;
    };
    // The kind "other" is named as a rectangle. The last case differs by 3e-7 between its sides
    // and still counts as a circle, printed with four decimals.
    for (const Case c :
         {Case{"ellipse", 100, 100, "Krug Ø100"}, Case{"ellipse", 100, 50, "Elipsa 100 x 50"},
          Case{"rect", 12.5, 7, "Pravoagolnik 12.5 x 7"}, Case{"other", 0.1, 10000, "Pravoagolnik 0.1 x 10000"},
          Case{"ellipse", 33.3333333, 33.3333336, "Krug Ø33.3333"}}) {
        EXPECT_EQ(sources::shape_name(shape_params(c.kind, c.w, c.h)), c.name);
    }
}

TEST(Shapes, ArcPointsAndRecordOrder) {
    // Centre (1, 2), radii 3 and 4, half a turn in 2 steps: 3 points, at 0, 90 and 180 degrees.
    const Polyline arc = sources::_arc(1, 2, 3, 4, 0, std::numbers::pi, 2);
    ASSERT_EQ(arc.size(), 3u);
    expect_point(arc[0], 4, 2);
    expect_point(arc[1], 1, 6);
    expect_point(arc[2], -2, 2);
    std::vector<std::string> keys;
    const nlohmann::ordered_json record = shape_params("rect", 1, 2, 3);
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "w", "h", "r"}));
    EXPECT_EQ(sources::KINDS[0].key, "rect");
    EXPECT_EQ(sources::KINDS[1].label, "Krug / elipsa");
    EXPECT_EQ(sources::SHAPE_W.def, 100.0);
    EXPECT_EQ(sources::SHAPE_H.def, 50.0);
}

}  // namespace
