// Invariants of every cut path, over random drawings: rings with holes and islands, open
// lines, random starts, all three modes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>

#include "import.h"
#include "kerf.h"
#include "planner.h"

using namespace geometry;

namespace {

Polyline regular(Point c, double r, int sides, double phase, bool reverse) {
    Polyline p;
    for (int i = 0; i < sides; ++i) {
        const double a = phase + 2 * std::numbers::pi * i / sides;
        p.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    p.push_back(p.front());
    if (reverse) std::reverse(p.begin(), p.end());
    return p;
}

struct Drawing {
    Polys polys;
    Point start;
};

// One shape per cell of a 60 mm grid, so that no two shapes touch.
Drawing random_drawing(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> count(1, 12);
    Drawing d;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
        const Point c{30.0 + 60.0 * (k % 4), 30.0 + 60.0 * (k / 4)};
        if (u(rng) < 0.2) {
            Polyline line;
            const int pts = 2 + static_cast<int>(u(rng) * 4);
            for (int i = 0; i < pts; ++i) line.push_back({c.x - 25 + 50 * u(rng), c.y - 25 + 50 * u(rng)});
            d.polys.push_back(line);
            continue;
        }
        const double r = 10 + 15 * u(rng);
        const int sides = 3 + static_cast<int>(u(rng) * 40);
        d.polys.push_back(regular(c, r, sides, u(rng) * 6.28, u(rng) < 0.5));
        const int holes = static_cast<int>(u(rng) * 3);
        for (int h = 0; h < holes; ++h) {
            const Point hc = holes == 1 ? c : Point{c.x + (h == 0 ? -0.25 : 0.25) * r, c.y};
            const double hr = holes == 1 ? 0.3 * r : 0.15 * r;
            d.polys.push_back(regular(hc, hr, 4 + static_cast<int>(u(rng) * 20), u(rng) * 6.28, u(rng) < 0.5));
            if (u(rng) < 0.3) d.polys.push_back(regular(hc, 0.3 * hr, 6, 0.0, false));
        }
    }
    d.start = {-50 + 350 * u(rng), -50 + 300 * u(rng)};
    if (u(rng) < 0.1 && !is_closed(d.polys.front())) d.start = d.polys.front().front();
    return d;
}

double seg_dist(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return dist(p, {a.x + t * dx, a.y + t * dy});
}

bool lies_on(const Polyline& pts, const Polyline& contour) {
    const Box a = bbox({pts});
    const Box b = bbox({contour});
    if (a.min_x < b.min_x - 1e-6 || a.max_x > b.max_x + 1e-6 || a.min_y < b.min_y - 1e-6 || a.max_y > b.max_y + 1e-6)
        return false;
    for (const Point& p : pts) {
        bool on = false;
        for (size_t i = 0; i + 1 < contour.size() && !on; ++i) on = seg_dist(p, contour[i], contour[i + 1]) < 1e-7;
        if (!on) return false;
    }
    return true;
}

double length(const Polyline& p) {
    double s = 0;
    for (size_t i = 1; i < p.size(); ++i) s += dist(p[i - 1], p[i]);
    return s;
}

void check_path(const Drawing& d, const CutPath& path, bool return_home) {
    ASSERT_FALSE(path.empty());
    EXPECT_LE(dist(path.front().pts.front(), d.start), 1e-6);
    for (size_t i = 0; i < path.size(); ++i) {
        const Segment& s = path[i];
        ASSERT_GE(s.pts.size(), 2u) << "segment " << i;
        EXPECT_TRUE(s.kind == SegKind::lead || s.kind == SegKind::cut || s.kind == SegKind::ret) << s.kind;
        if (i > 0) {
            EXPECT_LE(dist(path[i - 1].pts.back(), s.pts.front()), 1e-6) << "gap before segment " << i;
        }
        if (s.kind == SegKind::ret) {
            EXPECT_EQ(i, path.size() - 1) << "return not last";
        }
    }
    if (path.back().kind == SegKind::ret) {
        EXPECT_TRUE(return_home);
        EXPECT_LE(dist(path.back().pts.back(), d.start), 1e-9);
    }
    // Every contour is cut exactly once, and nothing else is cut.
    std::vector<double> cut(d.polys.size(), 0.0);
    for (const Segment& s : path) {
        if (s.kind != SegKind::cut) continue;
        size_t owner = d.polys.size();
        for (size_t k = 0; k < d.polys.size() && owner == d.polys.size(); ++k) {
            if (lies_on(s.pts, d.polys[k])) owner = k;
        }
        ASSERT_LT(owner, d.polys.size()) << "a cut follows no contour";
        cut[owner] += length(s.pts);
    }
    for (size_t k = 0; k < d.polys.size(); ++k) EXPECT_NEAR(cut[k], length(d.polys[k]), 1e-6) << "contour " << k;
}

Polyline rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

// Rectangles in rows and columns, every other row shifted by `shift` of a cell; with no shift
// the vertical leads of the letter-by-letter modes run along the edges of the pieces above.
Polys rect_grid(int cols, int rows, double shift) {
    Polys out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const double x = 15.0 * c + (r % 2) * shift * 15.0, y = 12.0 * r;
            out.push_back(rect(x, y, x + 10, y + 8));
        }
    }
    return out;
}

// Wobbly rings with holes and dots, in rows, as letters of a sign.
Polys letters(int count) {
    const auto ring = [](Point c, double r, int n, double phase) {
        Polyline p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            const double rr = r * (1.0 + 0.12 * std::sin(5 * a + phase));
            p.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
        }
        p.push_back(p.front());
        return p;
    };
    Polys out;
    for (int k = 0; k < count; ++k) {
        const Point c{20.0 + 30.0 * (k % 10), 20.0 + 40.0 * (k / 10)};
        out.push_back(ring(c, 12.0, 150, 0.7 * k));
        out.push_back(ring(c, 5.0, 60, 0.3 * k));
        if (k % 5 == 0) out.push_back(ring(c, 1.5, 24, 0.0));
    }
    return out;
}

}  // namespace

// Measured on the index of the edges or as before it (every piece's box scanned, GEOS's
// overlay for a lead along an edge), the crossings give the same plans to the last bit: on
// random drawings, on grids of rectangles in line and staggered, and on rows of letters, in
// every mode, with and without kerf.
TEST(PlannerProperty, IndexedCrossingsPlanAsBefore) {
    std::mt19937 rng(20261220);
    std::vector<Drawing> drawings;
    for (int trial = 0; trial < 60; ++trial) drawings.push_back(random_drawing(rng));
    for (const double shift : {0.0, 0.5, 1.0 / 3.0}) drawings.push_back({rect_grid(6, 5, shift), {-10, -10}});
    drawings.push_back({letters(30), {0, 0}});
    const geos::Context ctx;
    for (size_t k = 0; k < drawings.size(); ++k) {
        for (const double kerf : {0.0, 0.6}) {
            const Polys contours = kerf == 0.0 ? drawings[k].polys : apply_kerf(drawings[k].polys, kerf);
            const WorkList work = _prepare(ctx, contours);
            WorkList reference = _prepare(ctx, contours);
            reference.crossing = Crossing::reference;
            for (const char* mode : {"auto", "top", "bottom"}) {
                SCOPED_TRACE(testing::Message() << "drawing " << k << " kerf " << kerf << " mode " << mode);
                EXPECT_EQ(_plan(work, drawings[k].start, true, mode, 7.5),
                          _plan(reference, drawings[k].start, true, mode, 7.5));
            }
        }
    }
}

// The grouping into pieces, which looks for containers among rings whose boxes share grid
// cells, nests rings as the plain pairwise test does: rings inside rings inside rings, equal
// rings, touching and crossing rings, and one ring around everything.
TEST(PlannerProperty, PiecesNestAsThePairwiseTestSays) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const geos::Context ctx;
    for (int trial = 0; trial < 20; ++trial) {
        Polys rings;
        for (int k = 0; k < 120; ++k) {
            const Point c{300 * u(rng), 200 * u(rng)};
            const double r = 2 + 30 * u(rng) * u(rng);
            rings.push_back(regular(c, r, 3 + static_cast<int>(10 * u(rng)), 6.28 * u(rng), u(rng) < 0.5));
            if (k % 4 == 0) rings.push_back(regular(c, 0.5 * r, 5, 0.0, false));
            if (k % 9 == 0) rings.push_back(rings.back());
        }
        if (trial % 2 == 0) rings.push_back(rect(-10, -10, 320, 220));
        // The pairwise test: depth and the smallest container, the lower index on a tie.
        const size_t n = rings.size();
        std::vector<int> depth(n, 0), parent(n, -1);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                if (i == j || !(_ring_area(rings[j]) > _ring_area(rings[i])) ||
                    !_bb_inside(_bb(rings[i]), _bb(rings[j])) || !point_in_poly(rings[i].front(), rings[j])) {
                    continue;
                }
                ++depth[i];
                if (parent[i] < 0 || _ring_area(rings[j]) < _ring_area(rings[static_cast<size_t>(parent[i])])) {
                    parent[i] = static_cast<int>(j);
                }
            }
        }
        std::vector<std::pair<Polyline, int>> want;  // outer ring and depth of each piece
        std::vector<Polys> holes;
        std::vector<int> piece_of(n, -1);
        for (size_t i = 0; i < n; ++i) {
            if (depth[i] % 2 != 0) continue;
            piece_of[i] = static_cast<int>(want.size());
            want.push_back({rings[i], depth[i]});
            holes.emplace_back();
        }
        for (size_t i = 0; i < n; ++i) {
            if (depth[i] % 2 != 0 && parent[i] >= 0 && piece_of[static_cast<size_t>(parent[i])] >= 0) {
                holes[static_cast<size_t>(piece_of[static_cast<size_t>(parent[i])])].push_back(rings[i]);
            }
        }
        const std::vector<Piece> got = _build_pieces(ctx, rings);
        ASSERT_EQ(got.size(), want.size()) << "trial " << trial;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].outer, want[k].first) << "trial " << trial << " piece " << k;
            EXPECT_EQ(got[k].depth, want[k].second) << "trial " << trial << " piece " << k;
            EXPECT_EQ(got[k].holes, holes[k]) << "trial " << trial << " piece " << k;
        }
    }
}

TEST(PlannerProperty, RandomDrawingsGiveSoundPaths) {
    std::mt19937 rng(20261220);
    for (int trial = 0; trial < 60; ++trial) {
        const Drawing d = random_drawing(rng);
        for (const char* mode : {"auto", "top", "bottom"}) {
            for (const bool ret : {true, false}) {
                SCOPED_TRACE(testing::Message() << "trial " << trial << " mode " << mode << " return " << ret);
                check_path(d, plan_path(d.polys, d.start, ret, mode, 7.5), ret);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(PlannerProperty, OwnMeasuresAgreeWithGeos) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const geos::Context ctx;
    for (int trial = 0; trial < 20; ++trial) {
        const Drawing d = random_drawing(rng);
        const WorkList work = _prepare(ctx, d.polys);
        for (const Piece& pc : work.items) {
            const Polyline& ring = pc.is_open() ? pc.pts : pc.outer;
            const geos::Geom ls = ctx.line_string(ring);
            const IndexedLine line(ring);
            const Box b = bbox({ring});
            for (int k = 0; k < 20; ++k) {
                // The centre of a regular ring is as near to every edge: the first must win.
                const Point p = k == 0 ? Point{(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2}
                                       : Point{-20 + 300 * u(rng), -20 + 220 * u(rng)};
                const double dp = _project(line, p);
                EXPECT_NEAR(dp, ls.project(p), 1e-9);
                const Point e = _interpolate(line, dp);
                const Point g = ls.interpolate(dp);
                EXPECT_NEAR(e.x, g.x, 1e-9);
                EXPECT_NEAR(e.y, g.y, 1e-9);
            }
        }
        // Free segments, vertical drops, and leads between contour vertices (which touch
        // pieces and may run along their edges).
        auto vertex = [&]() {
            const Polyline& p = d.polys[static_cast<size_t>(u(rng) * d.polys.size())];
            return p[static_cast<size_t>(u(rng) * p.size())];
        };
        for (int k = 0; k < 300; ++k) {
            Point a{-20 + 300 * u(rng), -20 + 220 * u(rng)};
            Point b = u(rng) < 0.2 ? Point{a.x, a.y + 100 * u(rng)} : Point{-20 + 300 * u(rng), -20 + 220 * u(rng)};
            if (k % 3 == 0) {
                a = vertex();
                b = vertex();
            }
            EXPECT_NEAR(_inside_len(a, b, work), _inside_len_overlay(a, b, work), 1e-9);
        }
    }
}

TEST(PlannerProperty, NearestPointsAgreeWithGeosTiesIncluded) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const geos::Context ctx;
    struct Pair {
        Polyline a, b;
    };
    // Squares in squares have whole edges at the same distance.
    std::vector<Pair> pairs{
        {regular({0, 0}, 10, 4, 0.0, false), regular({0, 0}, 4, 4, 0.0, false)},
        {regular({0, 0}, 10, 4, std::numbers::pi / 4, false), regular({0, 0}, 4, 4, std::numbers::pi / 4, true)},
        {regular({0, 0}, 10, 60, 0.0, false), regular({0, 0}, 3, 60, 0.0, false)}};
    for (int k = 0; k < 200; ++k) {
        const double r = 5 + 20 * u(rng);
        pairs.push_back({regular({0, 0}, r, 3 + static_cast<int>(u(rng) * 150), u(rng) * 6.28, u(rng) < 0.5),
                         regular({(u(rng) - 0.5) * 0.4 * r, (u(rng) - 0.5) * 0.4 * r}, 0.2 * r,
                                 3 + static_cast<int>(u(rng) * 60), u(rng) * 6.28, u(rng) < 0.5)});
    }
    for (const Pair& p : pairs) {
        const auto own = _nearest_points(IndexedLine(p.a), IndexedLine(p.b));
        ASSERT_TRUE(own);
        const auto [ga, gb] = ctx.line_string(p.a).nearest_points(ctx.line_string(p.b));
        EXPECT_EQ(own->first, ga);
        EXPECT_EQ(own->second, gb);
    }
    // Lines that cross are left to GEOS.
    EXPECT_FALSE(_nearest_points(IndexedLine({{0, 0}, {10, 10}}), IndexedLine({{0, 10}, {10, 0}})));
}

// Drawings made by other tools, imported as the workbench does, planned in every mode with
// and without kerf: the path chains, starts and ends where it should, and cuts every ring
// of every piece and every open line once over.
TEST(PlannerProperty, RealDrawingsGiveSoundPaths) {
    const std::filesystem::path dir = std::filesystem::path(VOLMARIN_FIXTURES) / "drawings";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "the shared fixtures are not at " << dir;
    int planned = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".svg" && ext != ".dxf") continue;
        Polys polys;
        try {
            polys = load_file(entry.path().string());
        } catch (const std::exception&) {
            continue;  // the importer's own tests judge what it refuses
        }
        if (polys.empty()) continue;
        for (const double kerf : {0.0, 0.6}) {
            const Polys contours = kerf == 0.0 ? polys : apply_kerf(polys, kerf);
            const geos::Context ctx;
            const WorkList work = _prepare(ctx, contours);
            double want = 0;
            for (const Piece& it : work.items) {
                if (it.is_open()) {
                    want += length(it.pts);
                    continue;
                }
                want += length(it.outer);
                for (const Polyline& h : it.holes) want += length(h);
            }
            const Box b = bbox(contours);
            const Point start{b.min_x - 10, b.min_y - 10};
            for (const char* mode : {"auto", "top", "bottom"}) {
                SCOPED_TRACE(testing::Message() << entry.path().filename() << " kerf " << kerf << " mode " << mode);
                const CutPath path = plan_path(contours, start, true, mode, 5.0);
                if (work.items.empty()) {
                    EXPECT_TRUE(path.empty());
                    continue;
                }
                ASSERT_FALSE(path.empty());
                EXPECT_EQ(path.front().pts.front(), start);
                for (size_t i = 1; i < path.size(); ++i)
                    EXPECT_LE(dist(path[i - 1].pts.back(), path[i].pts.front()), 1e-6);
                EXPECT_EQ(path.back().kind, SegKind::ret);
                EXPECT_EQ(path.back().pts.back(), start);
                double cut = 0;
                for (const Segment& s : path) {
                    if (s.kind == SegKind::cut) cut += length(s.pts);
                }
                EXPECT_NEAR(cut, want, 1e-6 * (1 + want));
                ++planned;
            }
        }
    }
    EXPECT_GT(planned, 0);
}
