/*
 * Exercises the GEOS wrapper on small shapes whose results can be worked out by hand. Each test
 * makes its own Context, builds geometries from it and reads back areas, lengths, rings or points.
 * Most cases start from the same closed 10 by 10 square.
 */
#include <gtest/gtest.h>

#include "geos.h"

using namespace geometry;
using namespace geometry::geos;

namespace {
const Polyline square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
}

TEST(Geos, PolygonWithHoleAreaAndRings) {
    Context ctx;
    const Polyline hole{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
    Geom p = ctx.polygon(square, {hole});
    // 100 for the square less 4 for the 2 by 2 hole.
    EXPECT_DOUBLE_EQ(p.area(), 96.0);
    const auto polys = p.polygons();
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].size(), 2u);
    EXPECT_EQ(polys[0][0], square);
    EXPECT_EQ(p.bounds(), (Box{0, 0, 10, 10}));
}

TEST(Geos, BufferRoundsConvexCorners) {
    Context ctx;
    Geom b = ctx.polygon(square).buffer(1.0, 8);
    const auto box = b.bounds();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min_x, -1, 1e-9);
    EXPECT_NEAR(box->max_y, 11, 1e-9);
    // 8 segments per quarter circle: 4 corners of 8 chords plus 4 sides plus closing point.
    EXPECT_EQ(b.polygons()[0][0].size(), 4u * 9u + 1u);
}

TEST(Geos, LinearReferencingAndNearestPoints) {
    Context ctx;
    Geom ring = ctx.line_string(square);
    EXPECT_DOUBLE_EQ(ring.length(), 40.0);
    // The nearest spot to (12, 5) is (10, 5): 10 along the bottom side, then 5 up.
    EXPECT_DOUBLE_EQ(ring.project({12, 5}), 15.0);
    // The corner (10, 10) is 20 along, so 25 lies 5 further on, towards (0, 10).
    EXPECT_EQ(ring.interpolate(25.0), (Point{5, 10}));
    // The first point lies on the ring, the second on the argument.
    auto [a, b] = ring.nearest_points(ctx.point({5, 3}));
    EXPECT_EQ(a, (Point{5, 0}));
    EXPECT_EQ(b, (Point{5, 3}));
}

TEST(Geos, IntersectionLengthAndPrepared) {
    Context ctx;
    Geom p = ctx.polygon(square);
    Geom line = ctx.line_string({{-5, 5}, {15, 5}});
    EXPECT_DOUBLE_EQ(line.intersection(p).length(), 10.0);
    Prepared prep = ctx.prepare(p);
    EXPECT_TRUE(prep.intersects(line));
    EXPECT_FALSE(prep.intersects(ctx.point({20, 20})));
}

TEST(Geos, SymmetricDifferenceMakesEvenOdd) {
    Context ctx;
    Geom a = ctx.polygon(square);
    Geom b = ctx.polygon({{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}});
    // The squares overlap in 5 by 5: 200 - 2 * 25 = 150 here, and 200 - 25 = 175 for the union.
    EXPECT_DOUBLE_EQ(a.sym_difference(b).area(), 150.0);
    EXPECT_DOUBLE_EQ(a.unite(b).area(), 175.0);
}

TEST(Geos, ErrorsBecomeExceptionsWithGeosText) {
    Context ctx;
    // A ring that is not closed cannot be built.
    EXPECT_THROW(ctx.polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), GeosError);
    Geom empty;
    EXPECT_TRUE(empty.is_empty());
    EXPECT_FALSE(empty.bounds());
    EXPECT_TRUE(ctx.empty_polygon().is_empty());
}

TEST(Geos, CollectionUnaryUnion) {
    Context ctx;
    std::vector<Geom> parts;
    parts.push_back(ctx.rectangle({0, 0, 2, 1}));
    parts.push_back(ctx.rectangle({1, 0, 3, 1}));
    // The two 2 by 1 rectangles share a 1 by 1 part, so 2 + 2 - 1 = 3, in one polygon.
    Geom u = ctx.collection(std::move(parts)).unary_union();
    EXPECT_DOUBLE_EQ(u.area(), 3.0);
    EXPECT_EQ(u.polygons().size(), 1u);
}
