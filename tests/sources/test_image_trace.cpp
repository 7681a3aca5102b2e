// Tracing: the pixel rules, corner cutting and the traced rings (reading files is tested
// with the image reader).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "geos.h"
#include "image_trace.h"

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using namespace sources;

namespace {

// Rows of '#' (shape) and '.' (background), row 0 at the top.
Mask mask_of(const std::vector<std::string>& rows) {
    // The width comes from the first row, so there must be at least one row and all rows must have
    // the same length.
    Mask m{static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), {}};
    for (const std::string& row : rows)
        for (char c : row) m.cells.push_back(c == '#' ? 1 : 0);
    return m;
}

// Calls shape once per cell, row by row from the top and left to right. The random masks below
// depend on this order: their shape draws from a seeded generator, so visiting cells differently
// would give other masks.
Mask mask_where(int w, int h, const std::function<bool(int col, int row)>& shape) {
    Mask m{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) m.cells[static_cast<std::size_t>(r) * w + c] = shape(c, r) ? 1 : 0;
    return m;
}

bool inside(const Polyline& ring, const Point& p) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// The mask the rings cover by the even-odd rule, sampled at pixel centres (row 0 at the top).
Mask rasterise(const Polys& rings, int w, int h) {
    return mask_where(w, h, [&](int c, int r) {
        // Rows count down from the top while y counts up from the bottom: with h = 3, row 0 has
        // its centre at y = 2.5. Centres lie half a pixel off the grid lines, so pixel-edge rings
        // do not pass through them.
        const Point centre{c + 0.5, h - r - 0.5};
        int n = 0;
        for (const Polyline& ring : rings) n += inside(ring, centre) ? 1 : 0;
        return n % 2 == 1;
    });
}

// Walks a's cells and reads b at the same index, so b must hold at least as many; callers pass
// masks of equal size.
int differing_cells(const Mask& a, const Mask& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.cells.size(); ++i) n += a.cells[i] != b.cells[i] ? 1 : 0;
    return n;
}

double enclosed_area(const Polyline& ring) { return std::abs(geometry::ring_area(ring)); }

// Four points are a triangle plus its repeated first point. A failed ASSERT leaves this helper but
// not the test that called it.
void expect_closed_rings(const Polys& rings) {
    for (const Polyline& ring : rings) {
        ASSERT_GE(ring.size(), 4u);
        EXPECT_EQ(ring.front(), ring.back());
    }
}

// Builds a one-row image, one column per pixel, so that the cells of its mask line up with the
// listed pixels. Floats allow an opacity such as 127.5.
PixelArray pixels(std::initializer_list<std::array<float, 4>> rgba) {
    PixelArray arr{static_cast<int>(rgba.size()), 1, {}};
    for (const auto& p : rgba) arr.data.insert(arr.data.end(), p.begin(), p.end());
    return arr;
}

std::vector<int> cells(const Mask& m) { return {m.cells.begin(), m.cells.end()}; }

}  // namespace

// ---- names and rules ----

TEST(ImageNames, ExtensionsAreMatchedWithoutRegardToCase) {
    const struct {
        const char* path;
        bool image;
    } cases[] = {
        {"logo.png", true},     {"C:/Slike/FOTO.JPG", true},
        {"a.Jpeg", true},       {"scan.tiff", true},
        {"scan.TIF", true},     {"x.webp", true},
        {"x.gif", true},        {"x.bmp", true},
        {"drawing.svg", false}, {"png", false},
        {"x.png.txt", false},   {"", false},
    };
    for (const auto& c : cases) {
        // Both overloads, for string_view and for QString, must give the same answer.
        EXPECT_EQ(is_image(std::string_view(c.path)), c.image) << c.path;
        EXPECT_EQ(is_image(QString::fromUtf8(c.path)), c.image) << c.path;
    }
}

TEST(MakeMask, RulesCompareStrictlyAndCompositeOverWhite) {
    // Opaque grey 100, opaque grey 128 (at the threshold), opaque white, fully transparent black.
    const PixelArray arr = pixels({{100, 100, 100, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}});
    const struct {
        const char* name;
        const char* source;
        double threshold;
        bool invert;
        std::vector<int> expected;
    } cases[] = {
        {"dark below threshold only", "dark", 128, false, {1, 0, 0, 0}},
        {"light above threshold only", "light", 128, false, {0, 0, 1, 1}},
        {"transparent counts as white", "light", 254, false, {0, 0, 1, 1}},
        {"alpha ignores colour", "alpha", 128, false, {1, 1, 1, 0}},
        {"unknown key is dark", "foo", 128, false, {1, 0, 0, 0}},
        {"invert negates", "dark", 128, true, {0, 1, 1, 1}},
        {"auto with 25% transparent is alpha", "auto", 128, false, {1, 1, 1, 0}},
    };
    // The grey 128 is 0 under both dark and light at threshold 128, since neither 128 < 128 nor
    // 128 > 128 holds. Transparent black becomes 255 over white, which is why light marks it even
    // at 254.
    for (const auto& c : cases) EXPECT_EQ(cells(make_mask(arr, c.source, c.threshold, c.invert)), c.expected) << c.name;
}

TEST(MakeMask, LuminanceUsesBt601Weights) {
    // Pure red, green and blue have luma 76.2, 149.7 and 29.1.
    const PixelArray arr = pixels({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
    // Whole thresholds on either side of a luma pin the weights: red at 76.2 is dark below 77 but
    // not below 76, green at 149.7 is light above 149, and blue at 29.1 is not dark below 29.
    EXPECT_EQ(cells(make_mask(arr, "dark", 77)), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(cells(make_mask(arr, "dark", 76)), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(cells(make_mask(arr, "light", 149)), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(cells(make_mask(arr, "dark", 29)), (std::vector<int>{0, 0, 0}));
    // Half-transparent black over white: 0 * 0.5 + 255 * 0.5.
    const PixelArray half = pixels({{0, 0, 0, 127.5f}});
    // The composite is 127.5, below 128 but not below 127. Rounding it up to 128 would fail the
    // first of these checks.
    EXPECT_EQ(cells(make_mask(half, "dark", 128)), (std::vector<int>{1}));
    EXPECT_EQ(cells(make_mask(half, "dark", 127)), (std::vector<int>{0}));
}

TEST(MakeMask, AutoTurnsToOpacityOnlyAboveTwoPercentTransparent) {
    // 100 dark opaque pixels except `clear` transparent ones; "dark" would mark the opaque ones
    // and "alpha" too, so a light opaque pixel tells the rules apart.
    auto image = [](int clear) {
        PixelArray arr{100, 1, {}};
        for (int i = 0; i < 100; ++i) {
            const float a = i < clear ? 0.0f : 255.0f;
            const float v = i == 99 ? 255.0f : 0.0f;
            arr.data.insert(arr.data.end(), {v, v, v, a});
        }
        return arr;
    };
    // Pixel 99 is opaque white, 0 under dark and 1 under alpha. Two clear pixels in a hundred are
    // exactly the limit and must not switch the rule; the third does.
    EXPECT_EQ(make_mask(image(2), "auto").cells[99], 0) << "2% transparent: dark rule";
    EXPECT_EQ(make_mask(image(3), "auto").cells[99], 1) << "3% transparent: alpha rule";
}

// ---- corner cutting ----

TEST(Chaikin, CutsEveryCornerAndDoublesThePoints) {
    // The ring is given without a repeated first point, and the side from the last point back to
    // the first is cut too. Points are placed at a quarter and three quarters of a side:
    // (0,0)-(4,0) yields (1,0) and (3,0), and the closing side yields (0,3) and (0,1).
    const Polyline square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_EQ(_chaikin(square, 0), square);
    const Polyline once{{1, 0}, {3, 0}, {4, 1}, {4, 3}, {3, 4}, {1, 4}, {0, 3}, {0, 1}};
    EXPECT_EQ(_chaikin(square, 1), once);
    // Every pass doubles the count: 4, 8, 16, 32.
    EXPECT_EQ(_chaikin(square, 3).size(), 32u);
    EXPECT_EQ(_chaikin(square, 2), _chaikin(once, 1));
}

// ---- tracing masks ----

TEST(Trace, NothingToTrace) {
    EXPECT_TRUE(trace(mask_where(50, 40, [](int, int) { return false; })).empty());
    PixelArray black{50, 40, {}};
    for (int i = 0; i < 50 * 40; ++i) black.data.insert(black.data.end(), {0, 0, 0, 255});
    // The same black picture must give one ring before inversion and none after it, so the empty
    // result below comes from the inverted mask and not from a picture that could not be traced.
    ASSERT_EQ(trace(make_mask(black), 0).size(), 1u);
    EXPECT_TRUE(trace(make_mask(black, "dark", 128, true)).empty());
    EXPECT_TRUE(trace(Mask{}).empty());
    // A 4 x 4 mask needs 16 cells. With 15 the size check must throw before a cell past the end is
    // read.
    EXPECT_THROW(trace(Mask{4, 4, std::vector<std::uint8_t>(15, 1)}), std::invalid_argument);
}

TEST(Trace, SinglePixelKeptWithoutSpeckLimit) {
    const Mask m = mask_of({".....", "..#..", "....."});
    const Polys exact = trace(m, 0, 0.0);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].size(), 5u);
    // Column 2 spans x from 2 to 3. Row 1 of three rows spans y from 3 - 1 - 1 = 1 to 2.
    EXPECT_EQ(geometry::bbox(exact), (geometry::Box{2, 1, 3, 2}));
    const Polys smooth = trace(m, 2, 0.0);
    ASSERT_EQ(smooth.size(), 1u);
    expect_closed_rings(smooth);
    EXPECT_EQ(trace(m, 2, 0.1).size(), 1u) << "0.1% of 15 px² is below one pixel";
    EXPECT_TRUE(trace(m, 2, 10.0).empty()) << "10% of 15 px² is 1.5 px²";
}

TEST(Trace, SmoothZeroFollowsPixelEdges) {
    // Rows three and four are alike, so the side at x = 3 runs straight from y = 3 down to y = 1.
    // The point (3,2) between those rows has to be removed for the corner count below to hold.
    const Mask stairs = mask_of({
        "#.....",
        "##....",
        "###...",
        "###...",
        "######",
    });
    const Polys rings = trace(stairs, 0, 0.0);
    ASSERT_EQ(rings.size(), 1u);
    expect_closed_rings(rings);
    const Polyline& r = rings[0];
    // 10 corners and no collinear point left between them.
    EXPECT_EQ(r.size(), 11u);
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        EXPECT_EQ(r[i].x, std::round(r[i].x));
        EXPECT_EQ(r[i].y, std::round(r[i].y));
        EXPECT_TRUE(r[i].x == r[i + 1].x || r[i].y == r[i + 1].y) << "edge " << i << " is not axis-aligned";
    }
    // The pixels per row add up to 1 + 2 + 3 + 3 + 6 = 15. Cutting even one corner would lower the
    // area.
    EXPECT_DOUBLE_EQ(enclosed_area(r), 15.0);
}

TEST(Trace, RingsCoverExactlyTheMaskAtSmoothZero) {
    // Random masks exercise run finding, the merging of repeated runs and both ways of uniting
    // them: nested holes, pixels touching at corners, runs against both borders.
    for (unsigned seed : {7u, 8u}) {
        // The generator is seeded once per seed and then runs on through the densities, so adding
        // or reordering densities changes the masks that follow.
        std::mt19937 rng(seed);
        for (int density : {20, 35, 50, 65, 80}) {
            std::bernoulli_distribution shape(density / 100.0);
            const Mask m = mask_where(37, 23, [&](int, int) { return shape(rng); });
            const Polys rings = trace(m, 0, 0.0);
            expect_closed_rings(rings);
            // Filling the rings again must return the very mask they were traced from, so a
            // missing hole, a shifted edge or a doubled ring shows up as differing cells.
            EXPECT_EQ(differing_cells(rasterise(rings, m.width, m.height), m), 0)
                << "seed " << seed << " density " << density;
        }
    }
    // Shapes that random masks are unlikely to produce. The first is three bands of five identical
    // rows, 24 pixels wide; the last touches all four borders.
    const struct {
        const char* name;
        Mask mask;
    } cases[] = {
        {"repeated runs", mask_where(30, 30, [](int c, int r) { return (r / 5) % 2 == 0 && c >= 3 && c < 27; })},
        {"corners meeting around a hole", mask_of({"#.#.##", "##.#.#", "..#.#."})},
        {"diagonal pair", mask_of({"#.", ".#"})},
        {"full", mask_where(9, 4, [](int, int) { return true; })},
    };
    for (const auto& c : cases)
        EXPECT_EQ(differing_cells(rasterise(trace(c.mask, 0, 0.0), c.mask.width, c.mask.height), c.mask), 0) << c.name;
}

TEST(Trace, SmoothingCutsOnlyPixelSizedCornersOfStraightSides) {
    // A 400 x 200 block is one merged rectangle; smoothing must still treat its sides as the
    // pixel rows they are, not round it like a four-corner polygon.
    const Mask block = mask_where(500, 300, [](int c, int r) { return c >= 50 && c < 450 && r >= 50 && r < 250; });
    const Polys rings = trace(block);
    ASSERT_EQ(rings.size(), 1u);
    // At most 160 of the 80000 px² may be lost. Treated as a plain rectangle, the first cutting
    // pass alone would take a triangle of 100 x 50 / 2 = 2500 px² off every corner, 10000 in all.
    EXPECT_GT(enclosed_area(rings[0]), 0.998 * 80000);
    const geometry::Box b = geometry::bbox(rings);
    EXPECT_NEAR(b.max_x - b.min_x, 400, 1e-9);
    EXPECT_NEAR(b.max_y - b.min_y, 200, 0.5);
}

TEST(Trace, YPointsUpWithTheBottomEdgeAtZero) {
    const Mask top = mask_where(20, 10, [](int c, int r) { return r == 0 && c >= 5 && c < 15; });
    const geometry::Box t = geometry::bbox(trace(top, 0, 0.0));
    // The top row of ten lies between y = 9 and y = 10. Without the flip it would lie between 0
    // and 1.
    EXPECT_EQ(t, (geometry::Box{5, 9, 15, 10}));
    const Mask bottom = mask_where(20, 10, [](int c, int r) { return r >= 7 && c < 4; });
    const geometry::Box b = geometry::bbox(trace(bottom, 2, 0.0));
    EXPECT_NEAR(b.min_y, 0.0, 0.5);
    // Rows 7 to 9 reach from y = 3 down to 0. Corner cutting moves points inwards along the sides,
    // so smoothing must not lift the top above 3.
    EXPECT_LE(b.max_y, 3.0);
    EXPECT_NEAR(geometry::bbox(trace(mask_where(20, 10, [](int, int r) { return r < 4; }), 2, 0.0)).max_y, 10.0, 1e-9);
}

TEST(Trace, SpecksAndHolesBelowTheLimitAreDropped) {
    // 1000 x 1000 at 0.1%: the limit is 1000 px². 30 x 30 = 900, 44 x 25 = 1100.
    auto in = [](int c, int r, int x, int y, int w, int h) { return c >= x && c < x + w && r >= y && r < y + h; };
    const Mask m = mask_where(1000, 1000, [&](int c, int r) {
        // The plate's 30 x 30 hole is below the limit and must be filled, while its 44 x 25 hole
        // stays. The two separate pieces have the same sizes, so holes and pieces are held to the
        // same limit.
        const bool plate = in(c, r, 100, 100, 500, 500) && !in(c, r, 200, 200, 30, 30) && !in(c, r, 300, 300, 44, 25);
        return plate || in(c, r, 800, 100, 30, 30) || in(c, r, 800, 300, 44, 25);
    });
    const Polys rings = trace(m, 0, 0.1);
    ASSERT_EQ(rings.size(), 3u) << "plate, its large hole, the large piece";
    std::vector<double> areas;
    for (const Polyline& r : rings) areas.push_back(enclosed_area(r));
    std::sort(areas.begin(), areas.end());
    // Areas are taken ring by ring, so the plate's outline counts its full 500 x 500 = 250000 with
    // no hole subtracted. Whole-number corners make the exact comparison possible.
    EXPECT_EQ(areas, (std::vector<double>{1100, 1100, 250000}));
    // The plate's outline, its two holes and the two separate pieces.
    EXPECT_EQ(trace(m, 0, 0.0).size(), 5u) << "speck 0 keeps everything";
}

TEST(Trace, SmoothedDiscKeepsItsShape) {
    const Mask disc = mask_where(200, 200, [](int c, int r) { return std::hypot(c + 0.5 - 100, r + 0.5 - 100) < 80; });
    const Polys rings = trace(disc);
    ASSERT_EQ(rings.size(), 1u);
    expect_closed_rings(rings);
    EXPECT_NEAR(enclosed_area(rings[0]), M_PI * 80 * 80, 0.01 * M_PI * 80 * 80);
    // The disc covers about 20100 pixels, so this lets roughly 0.2% of them change sides along the
    // rim.
    EXPECT_LE(differing_cells(rasterise(rings, 200, 200), disc), 40);
    EXPECT_LT(rings[0].size(), 600u) << "the staircase was simplified away";
}

// ---- agreement with the plain GEOS route ----

namespace {

namespace geos = geometry::geos;

// The ring must not be empty, since end() - 1 is taken without a check. _chaikin closes the ring
// itself, and a repeated first point would add a side of zero length to its cuts.
Polyline without_closing_point(const Polyline& ring) { return Polyline(ring.begin(), ring.end() - 1); }

// Turns each horizontal run of shape pixels into a rectangle one pixel high and unites them all. A
// row "##.#" gives x ranges 0 to 2 and 3 to 4. An empty mask returns an empty Geom, which callers
// that may pass one have to test before use.
geos::Geom run_rectangles_united(const geos::Context& ctx, const Mask& m) {
    std::vector<geos::Geom> rects;
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width;) {
            if (!m.cells[static_cast<std::size_t>(r) * m.width + c]) {
                ++c;
                continue;
            }
            const int s = c;
            while (c < m.width && m.cells[static_cast<std::size_t>(r) * m.width + c]) ++c;
            rects.push_back(ctx.rectangle({double(s), double(m.height - r - 1), double(c), double(m.height - r)}));
        }
    return rects.empty() ? geos::Geom() : ctx.collection(std::move(rects)).unary_union();
}

// One rectangle per row run, one unary union, then the speck filter, corner cutting, zero
// buffer and topology-preserving simplification, done the plain way with GEOS throughout.
Polys geos_route_trace(const Mask& m, int smooth, double speck) {
    // Declared ahead of the geometries made through it, so it is destroyed after them.
    const geos::Context ctx;
    const geos::Geom united = run_rectangles_united(ctx, m);
    if (!united) return {};
    // speck is a percentage of the whole picture: 1.0 on a 31 x 23 mask gives 7.13 px², which
    // drops a piece of 7 pixels and keeps one of 8.
    const double min_area = speck / 100.0 * m.width * m.height;
    Polys out;
    for (const Polys& rings : united.polygons()) {
        // rings.front() is the outline and the rest are holes. The area is net of every hole,
        // including those too small to be kept below, and a piece exactly at the limit stays.
        if (ctx.polygon(rings.front(), Polys(rings.begin() + 1, rings.end())).area() < min_area) continue;
        // The closing point is taken off before cutting and put back after it, because GEOS
        // polygons need closed rings.
        auto smoothed = [&](const Polyline& ring) {
            Polyline p = _chaikin(without_closing_point(ring), smooth);
            p.push_back(p.front());
            return p;
        };
        Polys holes;
        for (std::size_t i = 1; i < rings.size(); ++i)
            if (ctx.polygon(rings[i]).area() >= min_area && rings[i].size() - 1 >= 3)
                holes.push_back(smoothed(rings[i]));
        // Corner cutting can make rings touch or cross. buffer(0) rebuilds a valid polygon,
        // possibly in several parts, and must come before the simplifier, which preserves the
        // topology it is given. This is why the result is read as a list of polygons.
        const geos::Geom simple =
            ctx.polygon(smoothed(rings.front()), holes).buffer(0).topology_preserve_simplify(smooth > 0 ? 0.35 : 0.05);
        for (const Polys& poly : simple.polygons())
            for (const Polyline& ring : poly)
                if (ring.size() >= 4) out.push_back(ring);
    }
    return out;
}

// A ring without its closing point and its collinear points, counter-clockwise, starting at
// its least point: two rings along the same outline compare equal.
Polyline normalised(const Polyline& closed_ring) {
    Polyline ring = without_closing_point(closed_ring);
    Polyline corners;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero:
        // for i = 0 the neighbour is the last point.
        const Point& a = ring[(i + ring.size() - 1) % ring.size()];
        const Point& b = ring[i];
        const Point& c = ring[(i + 1) % ring.size()];
        // The cross product of the two sides is zero on a straight line. Comparing with exactly
        // 0.0 works because this is applied to unsmoothed outlines, whose coordinates are whole
        // numbers.
        if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) != 0.0) corners.push_back(b);
    }
    // ring_area is given a closed loop, so the first corner is repeated here. A negative area
    // means clockwise, and the corners are then reversed.
    Polyline loop = corners;
    if (!corners.empty()) loop.push_back(corners.front());
    if (geometry::ring_area(loop) < 0) std::reverse(corners.begin(), corners.end());
    // Least x first, then least y, so that corners sharing the leftmost x still give one definite
    // starting point.
    const auto least = std::min_element(corners.begin(), corners.end(), [](const Point& a, const Point& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    std::rotate(corners.begin(), least, corners.end());
    return corners;
}

// Sorts the normalised rings so that two results compare equal whatever order their pieces and
// holes came in. Repeated rings stay in the list, so a ring traced twice is still noticed.
std::vector<Polyline> normalised_set(const Polys& rings) {
    std::vector<Polyline> out;
    for (const Polyline& r : rings) out.push_back(normalised(r));
    std::sort(out.begin(), out.end(), [](const Polyline& a, const Polyline& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const Point& p, const Point& q) {
            return p.x != q.x ? p.x < q.x : p.y < q.y;
        });
    });
    return out;
}

// Needs the closing point: without it the last side would be missing from the sum.
double perimeter(const Polyline& ring) {
    double len = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) len += geometry::dist(ring[i], ring[i + 1]);
    return len;
}

// Random blotches (pixels, corners meeting, holes in holes) and blobs with smooth outlines.
std::vector<std::pair<std::string, Mask>> agreement_masks() {
    std::vector<std::pair<std::string, Mask>> masks;
    for (unsigned seed : {1u, 2u}) {
        std::mt19937 rng(seed);
        for (int density : {15, 40, 50, 60, 85}) {
            std::bernoulli_distribution shape(density / 100.0);
            masks.emplace_back("pixels seed " + std::to_string(seed) + " density " + std::to_string(density),
                               mask_where(31, 23, [&](int, int) { return shape(rng); }));
        }
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<std::array<double, 3>> discs;
        // Values inside braces are evaluated left to right, so x, y and radius are drawn in a
        // fixed order.
        for (int i = 0; i < 10; ++i) discs.push_back({u(rng) * 100, u(rng) * 80, 4 + u(rng) * 20});
        // A pixel is shape when it lies in an odd number of discs. The overlap of two discs is
        // therefore background and that of three is shape again, which makes holes and islands
        // within holes.
        masks.emplace_back("blobs seed " + std::to_string(seed), mask_where(100, 80, [&](int c, int r) {
                               int n = 0;
                               for (const auto& d : discs)
                                   n += std::hypot(c + 0.5 - d[0], r + 0.5 - d[1]) < d[2] ? 1 : 0;
                               return n % 2 == 1;
                           }));
    }
    return masks;
}

}  // namespace

TEST(TraceAgreement, PixelOutlinesEqualTheUnionOfRunRectangles) {
    // The limits differ with the mask size: 0.1% is 0.713 px² on the 31 x 23 masks, less than a
    // pixel, but 8 px² on the 100 x 80 ones.
    for (const auto& [name, mask] : agreement_masks())
        for (double speck : {0.0, 0.1, 1.0}) {
            EXPECT_EQ(normalised_set(trace(mask, 0, speck)), normalised_set(geos_route_trace(mask, 0, speck)))
                << name << " speck " << speck;
        }
}

TEST(TraceAgreement, SimplifiedRingsEqualGeosTopologyPreservingSimplifier) {
    // Smoothed and repaired pixel outlines, as trace simplifies them, and thin slanted strokes
    // whose long straight sides make the simplifier's choices matter.
    std::vector<std::pair<std::string, Mask>> masks = agreement_masks();
    // Five parallel strokes 20 columns apart, each shifting two columns every three rows. The
    // limit of 10 on three times the column distance makes them six or seven pixels wide.
    masks.emplace_back("strokes", mask_where(120, 90, [](int c, int r) {
                           for (int k = 0; k < 5; ++k)
                               if (std::abs((c - 10 - 20 * k) * 3 - (r - 5) * 2) < 10 && r > 5 && r < 80) return true;
                           return false;
                       }));
    // Puts all polygons into one collection, lets GEOS simplify them together and flattens the
    // result to one list, outline before holes. The comparison is exact, so ring order, starting
    // points and coordinates must all agree.
    auto expect_same_as_geos = [](const std::vector<Polys>& polygons, double tol, const std::string& name) {
        const geos::Context ctx;
        std::vector<geos::Geom> parts;
        for (const Polys& p : polygons) parts.push_back(ctx.polygon(p.front(), Polys(p.begin() + 1, p.end())));
        Polys expected;
        for (const Polys& poly : ctx.collection(std::move(parts)).topology_preserve_simplify(tol).polygons())
            expected.insert(expected.end(), poly.begin(), poly.end());
        EXPECT_EQ(_topology_preserving_rings(polygons, tol), expected) << name;
    };
    // A shell's bump within the tolerance with a hole's corner inside it: flattening the bump
    // would cross the hole, so the simplifier keeps it.
    const Polyline bumped{{0, 0}, {10, 0}, {10, 10}, {5, 10.3}, {0, 10}, {0, 0}};
    // The bump rises 0.3 above the side at y = 10, within the tolerance of 0.35. This hole's
    // corner at 10.15 lies between that side and the bump, whereas the 9.5 of the next hole stays
    // under both.
    const Polyline hole_in_bump{{2, 5}, {8, 5}, {8, 8}, {5, 10.15}, {2, 8}, {2, 5}};
    const Polyline hole_below{{2, 5}, {8, 5}, {8, 8}, {5, 9.5}, {2, 8}, {2, 5}};
    expect_same_as_geos({{bumped, hole_in_bump}}, 0.35, "hole in the bump");
    expect_same_as_geos({{bumped, hole_below}}, 0.35, "hole clear of the bump");
    expect_same_as_geos({{bumped}, {{{20, 0}, {24, 0}, {22, 1}, {20, 0}}}}, 0.35, "a ring too small to cut");
    auto scaled = [](const Polyline& ring, double k) {
        Polyline out;
        for (const Point& p : ring) out.push_back({p.x * k, p.y * k});
        return out;
    };
    // The tolerance grows with the coordinates, so the same corners should be kept. What changes
    // is the size of the numbers in the crossing tests, now up to about a million.
    expect_same_as_geos({{scaled(bumped, 1e5), scaled(hole_in_bump, 1e5)}}, 0.35 * 1e5, "far larger than a picture");
    // Small rings of a few pixels, where the simplifier's rule of keeping four points and its
    // first cuts decide the result.
    std::mt19937 rng(11);
    // The small rings and the thin rings draw from the same generator, so changing the number of
    // draws in the first loop changes every ring of the second.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int n = 0; n < 3000; ++n) {
        const int corners = 5 + static_cast<int>(u(rng) * 30);
        const double radius = 0.5 + u(rng) * 5;
        Polyline ring;
        for (int k = 0; k < corners; ++k) {
            const double a = 2 * M_PI * k / corners;
            const double r = radius * (0.8 + 0.4 * u(rng));
            // Multiples of 1/64 are exact in binary, so the coordinates carry no rounding tail.
            // Coarse steps also make equal distances more likely, where the order of choices
            // matters.
            ring.push_back({std::round(r * std::cos(a) * 64) / 64, std::round(r * std::sin(a) * 64) / 64});
        }
        ring.push_back(ring.front());
        expect_same_as_geos({{ring}}, 0.35, "small ring " + std::to_string(n));
    }
    // Rings with a hole running a fraction of a pixel inside them, where the simplifier must
    // keep corners that flattening would push across the other ring.
    for (int n = 0; n < 1000; ++n) {
        const int corners = 8 + static_cast<int>(u(rng) * 40);
        const double radius = 3 + u(rng) * 6;
        Polyline shell;
        Polyline hole;
        for (int k = 0; k < corners; ++k) {
            const double a = 2 * M_PI * k / corners;
            const double r = radius * (0.9 + 0.2 * u(rng));
            // The hole runs 0.15 to 0.75 inside the shell's radius, on both sides of the 0.35
            // tolerance: some corners can be flattened freely and others would cross. The smallest
            // radius is 3 * 0.9 - 0.75 = 1.95, so the hole cannot collapse.
            const double h = r - 0.15 - 0.6 * u(rng);
            shell.push_back({std::round(r * std::cos(a) * 64) / 64, std::round(r * std::sin(a) * 64) / 64});
            hole.push_back(
                {std::round(h * std::cos(a + 0.01) * 64) / 64, std::round(h * std::sin(a + 0.01) * 64) / 64});
        }
        shell.push_back(shell.front());
        hole.push_back(hole.front());
        expect_same_as_geos({{shell, hole}}, 0.35, "thin ring " + std::to_string(n));
    }
    // These two pin the outcome itself and not just the agreement with GEOS: the blocked bump
    // keeps all six points, the free one leaves four corners and the closing point.
    ASSERT_EQ(_topology_preserving_rings({{bumped, hole_in_bump}}, 0.35)[0], bumped);
    ASSERT_EQ(_topology_preserving_rings({{bumped, hole_below}}, 0.35)[0].size(), 5u);

    for (const auto& [name, mask] : masks)
        for (int smooth : {0, 1, 2, 3}) {
            const double tol = smooth > 0 ? 0.35 : 0.05;
            const geos::Context ctx;
            for (const Polys& rings : run_rectangles_united(ctx, mask).polygons()) {
                auto smoothed = [&](const Polyline& ring) {
                    Polyline p = _chaikin(without_closing_point(ring), smooth);
                    p.push_back(p.front());
                    return p;
                };
                Polys holes;
                for (std::size_t i = 1; i < rings.size(); ++i) holes.push_back(smoothed(rings[i]));
                // Both simplifiers get this same repaired outline. Repairing separately could
                // start a ring at another point, and the exact comparison would then fail for
                // reasons outside the simplifier.
                const std::vector<Polys> repaired = ctx.polygon(smoothed(rings.front()), holes).buffer(0).polygons();
                std::vector<geos::Geom> parts;
                for (const Polys& p : repaired) parts.push_back(ctx.polygon(p.front(), Polys(p.begin() + 1, p.end())));
                Polys expected;
                for (const Polys& poly : ctx.collection(std::move(parts)).topology_preserve_simplify(tol).polygons())
                    expected.insert(expected.end(), poly.begin(), poly.end());
                ASSERT_EQ(_topology_preserving_rings(repaired, tol), expected) << name << " smooth " << smooth;
            }
        }
}

TEST(TraceAgreement, SmoothedRingsFollowTheGeosRoute) {
    // The ring a simplification starts from may differ, so the rings agree within its tolerance.
    for (const auto& [name, mask] : agreement_masks())
        for (int smooth : {1, 2, 3}) {
            const Polys ours = trace(mask, smooth, 0.1);
            const Polys theirs = geos_route_trace(mask, smooth, 0.1);
            // The search below goes from the plain route's rings to ours, so the equal count is
            // what rules out extra rings on our side.
            ASSERT_EQ(ours.size(), theirs.size()) << name << " smooth " << smooth;
            for (const Polyline& ring : theirs) {
                const geometry::Box want = geometry::bbox({ring});
                // Matches by box and area, as the points themselves may differ. Shifting an
                // outline by 0.35 changes its area by about 0.35 times its length, so a ring 40
                // long may differ by 14 px².
                const auto match = std::find_if(ours.begin(), ours.end(), [&](const Polyline& r) {
                    const geometry::Box got = geometry::bbox({r});
                    return std::abs(got.min_x - want.min_x) <= 0.35 && std::abs(got.min_y - want.min_y) <= 0.35 &&
                           std::abs(got.max_x - want.max_x) <= 0.35 && std::abs(got.max_y - want.max_y) <= 0.35 &&
                           std::abs(enclosed_area(r) - enclosed_area(ring)) <= 0.35 * perimeter(ring);
                });
                EXPECT_NE(match, ours.end())
                    << name << " smooth " << smooth << ": no ring like the one at " << want.min_x << "," << want.min_y;
            }
        }
}

TEST(TraceAgreement, LargePicturesTraceTheSameRingsInTheSameOrder) {
    // Large enough, with hundreds of pieces, to be traced on several threads where there are
    // several cores: the rings are still those of the plain route, in the same order every time.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::array<double, 3>> discs;
    for (int i = 0; i < 300; ++i) discs.push_back({u(rng) * 600, u(rng) * 400, 2 + u(rng) * 14});
    const Mask mask = mask_where(600, 400, [&](int c, int r) {
        int n = 0;
        for (const auto& d : discs) n += std::hypot(c + 0.5 - d[0], r + 0.5 - d[1]) < d[2] ? 1 : 0;
        return n % 2 == 1;
    });
    const Polys plain = geos_route_trace(mask, 0, 0.0);
    // With few rings the order check below would prove little.
    ASSERT_GT(plain.size(), 100u);
    const Polys pixel_edges = trace(mask, 0, 0.0);
    EXPECT_EQ(normalised_set(pixel_edges), normalised_set(plain));
    // Pieces come in the order their top edge is met from the top, left to right, each outline
    // (clockwise after the repair) followed by its holes.
    std::vector<std::pair<double, double>> tops;
    // Starts as a box of zero size, so a hole arriving before any outline fails the containment
    // check.
    geometry::Box outline{};
    for (const Polyline& ring : pixel_edges) {
        const geometry::Box b = geometry::bbox({ring});
        // Outlines run clockwise and have negative area, so a positive one is a hole. It must fit
        // in the box of the latest outline, which stays in force until the next one.
        if (geometry::ring_area(ring) > 0) {
            EXPECT_TRUE(b.min_x >= outline.min_x && b.max_x <= outline.max_x && b.min_y >= outline.min_y &&
                        b.max_y <= outline.max_y)
                << "a hole away from the outline before it";
            continue;
        }
        outline = b;
        // The leftmost point on the top edge itself, which may lie well to the right of the box's
        // left side when the piece widens further down.
        double left = b.max_x;
        for (const Point& p : ring)
            if (p.y == b.max_y) left = std::min(left, p.x);
        // y is negated so that an ascending sort puts higher pieces first: a top at 400 becomes
        // -400 and precedes 390. Pieces with equal tops are ordered by x.
        tops.emplace_back(-b.max_y, left);
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    const Polys smoothed = trace(mask);
    // Exact equality over repeated runs: neither the order in which threads finish nor the way
    // work is split may show in the rings.
    for (int again = 0; again < 3; ++again) ASSERT_EQ(trace(mask), smoothed);
}
