/*
 * Pins how a CutObject turns its stored contours into placed ones. The constructor moves the
 * contours so that their box starts at the origin; size() and world() then apply scale, rotation
 * and position without changing that base. The position is the lower corner of the finished box,
 * so mirroring and turning leave the corner where it was. base_to_world applies the same placement
 * to chosen contours, and copies share nothing with their source.
 */
#include <gtest/gtest.h>

#include "cut_object.h"

using namespace geometry;

namespace {

// Takes a corner, a width and a height, and closes the outline by repeating the first point.
Polyline rect(double x0, double y0, double w, double h) {
    return {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}, {x0, y0}};
}

void expect_near(const Polys& a, const Polys& b, double tol = 1e-9) {
    // Sizes are asserted before indexing. A fatal assertion leaves only this helper, which must
    // return void for it to compile.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size()) << "polyline " << i;
        for (size_t k = 0; k < a[i].size(); ++k) {
            EXPECT_NEAR(a[i][k].x, b[i][k].x, tol) << i << "/" << k;
            EXPECT_NEAR(a[i][k].y, b[i][k].y, tol) << i << "/" << k;
        }
    }
}

}  // namespace

TEST(CutObject, ConstructorNormalisesToOrigin) {
    CutObject o("r", {rect(20, 30, 10, 5)});
    EXPECT_EQ(o.name, "r");
    EXPECT_EQ(bbox(o.base), (Box{0, 0, 10, 5}));
    // The drawing's offset of (20, 30) is dropped, not moved into the position.
    EXPECT_EQ(o.x, 0.0);
    EXPECT_EQ(o.sx, 1.0);
    EXPECT_FALSE(o.text.has_value());
    EXPECT_FALSE(o.has_parts());
}

TEST(CutObject, EmptyContoursGiveEmptyBaseAndZeroSize) {
    CutObject o("e", {});
    EXPECT_TRUE(o.base.empty());
    EXPECT_EQ(o.size(), (Point{0, 0}));
    // Contours that exist but hold no points also have size zero.
    CutObject o2("e2", {{}, {}});
    EXPECT_EQ(o2.size(), (Point{0, 0}));
}

TEST(CutObject, ScaleBeforeRotation) {
    CutObject o("r", {rect(0, 0, 10, 5)});
    // Scaling first makes 10 x 5 into 20 x 5, and the turn gives 5 x 20. Turning first would give
    // 10 x 10.
    o.sx = 2;
    o.rot = 90;
    o.x = 100;
    o.y = 50;
    const Point s = o.size();
    EXPECT_NEAR(s.x, 5, 1e-9);
    EXPECT_NEAR(s.y, 20, 1e-9);
    const Box wb = bbox(o.world());
    EXPECT_NEAR(wb.min_x, 100, 1e-9);
    EXPECT_NEAR(wb.min_y, 50, 1e-9);
    EXPECT_NEAR(wb.max_x, 105, 1e-9);
    EXPECT_NEAR(wb.max_y, 70, 1e-9);
}

TEST(CutObject, MirrorKeepsSizeAndCorner) {
    // An L shape, so that the mirror image differs from the original.
    const Polyline l{{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 6}, {0, 6}, {0, 0}};
    CutObject o("l", {l});
    o.x = 7;
    o.y = 3;
    const Polys before = o.world();
    // A negative scale mirrors, but the size stays positive and the box stays in place.
    o.sx = -1;
    EXPECT_EQ(o.size(), (Point{10, 6}));
    const Polys after = o.world();
    EXPECT_EQ(bbox(after), bbox(before));
    // Each point mirrors about the box's vertical centre line x = 7 + 5.
    ASSERT_EQ(after[0].size(), before[0].size());
    for (size_t i = 0; i < after[0].size(); ++i) {
        EXPECT_NEAR(after[0][i].x, 24 - before[0][i].x, 1e-9);
        EXPECT_NEAR(after[0][i].y, before[0][i].y, 1e-9);
    }
}

TEST(CutObject, BaseToWorldOfSubsetStaysInPlace) {
    CutObject o("two", {rect(0, 0, 30, 20), rect(5, 5, 4, 4)});
    o.sx = 1.5;
    o.sy = -0.5;
    o.rot = 33;
    o.x = 12;
    o.y = -4;
    const Polys world = o.world();
    expect_near(o.base_to_world(o.base), world);
    // The inner contour is placed by the whole object's box. Placed by its own 4 x 4 box, it would
    // land in the object's corner and lose its position inside the outline.
    expect_near(o.base_to_world({o.base[1]}), {world[1]});
}

TEST(CutObject, CopiesAreDeep) {
    CutObject inner("inner", {rect(0, 0, 1, 1)});
    CutObject o("joined", {rect(0, 0, 2, 2)});
    o.parts = std::vector<CutObject>{inner};
    o.parts_origin = Point{3, 4};
    o.text = nlohmann::ordered_json{{"text", "A"}};
    CutObject copy = o;
    // Changing the copy's points, parts and text in turn shows that none of them is shared with
    // the original.
    copy.base[0][1].x = 99;
    (*copy.parts)[0].name = "changed";
    (*copy.text)["text"] = "B";
    EXPECT_EQ(o.base[0][1].x, 2);
    EXPECT_EQ((*o.parts)[0].name, "inner");
    EXPECT_EQ((*o.text)["text"], "A");
    EXPECT_TRUE(o.has_parts());
}
