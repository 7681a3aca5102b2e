// The crossing length of a lead through the pieces, measured on the index of their edges,
// held against GEOS's overlay: random leads over random rings, leads along edges, through
// vertices and touching, on drawings with and without axis-parallel edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "crossing.h"
#include "edge_index.h"
#include "kerf.h"
#include "planner.h"

using namespace geometry;

namespace {

__extension__ typedef __int128 Wide;

// The exact sign of the orientation determinant for points on a grid of 2^-20, in integers.
int lattice_orientation(const Point& a, const Point& b, const Point& c) {
    const auto n = [](double v) { return static_cast<Wide>(std::llround(std::ldexp(v, 20))); };
    const Wide det = (n(b.x) - n(a.x)) * (n(c.y) - n(a.y)) - (n(b.y) - n(a.y)) * (n(c.x) - n(a.x));
    return (det > 0) - (det < 0);
}

Polyline rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

Polyline regular(Point c, double r, int sides, double phase) {
    Polyline p;
    for (int i = 0; i < sides; ++i) {
        const double a = phase + 2 * std::numbers::pi * i / sides;
        p.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    p.push_back(p.front());
    return p;
}

struct Case {
    const char* name;
    Polys polys;
    bool lattice;  // every vertex on a grid of 0.5 mm
};

// Overlapping rectangles (the even-odd rule makes notched shapes with holes), lattice polygons
// with slanted edges, and rings of arbitrary coordinates.
std::vector<Case> drawings(std::mt19937& rng) {
    std::uniform_int_distribution<int> cell(0, 80);
    std::uniform_int_distribution<int> span(2, 30);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Case> out;
    for (int k = 0; k < 12; ++k) {
        Case rects{"axis-parallel rectangles", {}, true};
        Case slanted{"lattice polygons", {}, true};
        for (int i = 0; i < 8; ++i) {
            const double x = cell(rng) * 0.5, y = cell(rng) * 0.5;
            rects.polys.push_back(rect(x, y, x + span(rng) * 0.5, y + span(rng) * 0.5));
            Polyline tri{{x, y}, {x + span(rng), y + span(rng) * 0.5}, {x - span(rng) * 0.5, y + span(rng)}};
            tri.push_back(tri.front());
            slanted.polys.push_back(tri);
        }
        Case free{"rings of any coordinates", {}, false};
        for (int i = 0; i < 6; ++i) {
            free.polys.push_back(
                regular({80 * u(rng), 60 * u(rng)}, 3 + 20 * u(rng), 3 + static_cast<int>(40 * u(rng)), 6.28 * u(rng)));
        }
        out.push_back(std::move(rects));
        out.push_back(std::move(slanted));
        out.push_back(std::move(free));
    }
    return out;
}

std::vector<Point> vertices(const WorkList& work) {
    std::vector<Point> out;
    for (size_t i = 0; i < work.piece_count; ++i) {
        for (const Polyline& r : work.material[i].rings()) out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Leads of every kind: free ones, vertical and horizontal ones through vertices (along the
// edges of axis-parallel drawings), leads from vertex to vertex, leads that stretch an edge
// beyond both its ends, and leads that end on a vertex or inside an edge.
std::vector<std::pair<Point, Point>> leads(const WorkList& work, std::mt19937& rng) {
    const std::vector<Point> vs = vertices(work);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<size_t> pick(0, vs.size() - 1);
    std::vector<std::pair<Point, Point>> out;
    for (int k = 0; k < 60; ++k) {
        const Point p = vs[pick(rng)], q = vs[pick(rng)];
        out.push_back({{-10 + 110 * u(rng), -10 + 90 * u(rng)}, {-10 + 110 * u(rng), -10 + 90 * u(rng)}});
        out.push_back({{p.x, 100}, {p.x, p.y}});
        out.push_back({{p.x, -20}, {p.x, 100}});
        out.push_back({{-20, p.y}, {p.x, p.y}});
        out.push_back({p, q});
        out.push_back({{2 * p.x - q.x, 2 * p.y - q.y}, {3 * q.x - 2 * p.x, 3 * q.y - 2 * p.y}});
        out.push_back({{-5, -5}, {(p.x + q.x) / 2, (p.y + q.y) / 2}});
    }
    return out;
}

// Whether a-b and some edge share a stretch of positive length, decided in integers; only for
// points on the grid of lattice_orientation.
bool on_grid(const Point& p) {
    return std::ldexp(p.x, 20) == std::round(std::ldexp(p.x, 20)) &&
           std::ldexp(p.y, 20) == std::round(std::ldexp(p.y, 20));
}

bool runs_along_an_edge(const Point& a, const Point& b, const Polys& rings) {
    const bool x_major = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    const auto at = [&](const Point& p) { return x_major ? p.x : p.y; };
    if (!on_grid(a) || !on_grid(b)) return false;
    for (const Polyline& r : rings) {
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            const Point& p = r[i];
            const Point& q = r[i + 1];
            if (!on_grid(p) || !on_grid(q) || lattice_orientation(a, b, p) != 0 || lattice_orientation(a, b, q) != 0)
                continue;
            const double lo = std::max(std::min(at(a), at(b)), std::min(at(p), at(q)));
            const double hi = std::min(std::max(at(a), at(b)), std::max(at(p), at(q)));
            if (lo < hi) return true;
        }
    }
    return false;
}

// Whether the segment a-b meets the closed box, by clipping it to the box.
bool segment_meets_box(const Point& a, const Point& b, const Box& box) {
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {b.x - a.x, b.y - a.y}, o[2] = {a.x, a.y};
    const double lo[2] = {box.min_x, box.min_y}, hi[2] = {box.max_x, box.max_y};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0.0) {
            if (o[k] < lo[k] || o[k] > hi[k]) return false;
            continue;
        }
        double ta = (lo[k] - o[k]) / d[k], tb = (hi[k] - o[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return t0 <= t1;
}

}  // namespace

TEST(Orientation, ExactOnNearlyCollinearPoints) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<long long> coord(-(1LL << 30), 1LL << 30);
    std::uniform_int_distribution<int> nudge(-2, 2);
    int zeros = 0;
    for (int k = 0; k < 20000; ++k) {
        const auto at = [](long long v) { return std::ldexp(static_cast<double>(v), -20); };
        const Point a{at(coord(rng)), at(coord(rng))}, b{at(coord(rng)), at(coord(rng))};
        // c on the line a-b extended, moved by at most two grid steps.
        const long long m = coord(rng) % 7;
        const Point c{a.x + m * (b.x - a.x) + at(nudge(rng)), a.y + m * (b.y - a.y) + at(nudge(rng))};
        const int want = lattice_orientation(a, b, c);
        ASSERT_EQ(orientation(a, b, c), want) << k;
        zeros += want == 0;
    }
    EXPECT_GT(zeros, 500);
    EXPECT_EQ(orientation({0.1, 0.1}, {0.3, 0.3}, {0.7, 0.7}), lattice_orientation({0.1, 0.1}, {0.3, 0.3}, {0.7, 0.7}));
    // Lines along an axis, upward and downward, with points on either side by one ulp and on them.
    const double x = 0.3, y = 7.1, off = std::nextafter(x, 1.0), on = 12.5;
    struct Row {
        Point a, b, c;
        int want;
    };
    const Row rows[] = {
        {{x, 0}, {x, 10}, {off, on}, -1},
        {{x, 10}, {x, 0}, {off, on}, 1},
        {{x, 0}, {x, 10}, {x, on}, 0},
        {{0, y}, {10, y}, {on, std::nextafter(y, 0.0)}, -1},
        {{10, y}, {0, y}, {on, std::nextafter(y, 0.0)}, 1},
        {{0, y}, {10, y}, {on, y}, 0},
        {{x, y}, {x, y}, {off, on}, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(orientation(r.a, r.b, r.c), r.want) << r.a.x << "," << r.a.y << " " << r.b.x << "," << r.b.y;
}

// A lead that runs along an edge is noded as the overlay nodes it, so its length is the
// overlay's to the last bit; any other lead is cut at crossings that each of the two rounds
// in its own way, and the sums agree within 1e-9 mm.
TEST(Crossing, MatchesTheOverlayOnEveryKindOfLead) {
    std::mt19937 rng(17);
    const geos::Context ctx;
    int along = 0;
    for (const Case& c : drawings(rng)) {
        SCOPED_TRACE(c.name);
        const WorkList work = _prepare(ctx, c.polys);
        for (const auto& [a, b] : leads(work, rng)) {
            SCOPED_TRACE(testing::Message() << a.x << "," << a.y << " -> " << b.x << "," << b.y);
            ASSERT_NEAR(_inside_len(a, b, work), _inside_len_overlay(a, b, work), 1e-9);
            if (!c.lattice) continue;
            const geos::Geom line = ctx.line_string({a, b});
            for (size_t i = 0; i < work.piece_count; ++i) {
                if (!runs_along_an_edge(a, b, work.material[i].rings())) continue;
                const auto own = piece_crossing(a, b, work.material[i]);
                ASSERT_TRUE(own);
                EXPECT_EQ(*own, line.intersection(work.items[i].poly).length());
                ++along;
            }
        }
    }
    EXPECT_GT(along, 1000);
}

TEST(Crossing, LeadsAlongEdgesTouchingAndThroughVertices) {
    const geos::Context ctx;
    // An L-shaped piece with a square hole, and a square beside it sharing the line x = 20.
    const Polyline ell{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}};
    const WorkList work = _prepare(ctx, {ell, rect(2, 2, 6, 6), rect(20, 12, 30, 20)});
    struct Row {
        const char* name;
        Point a, b;
        double want;
        bool along;  // runs along an edge: the overlay's length to the last bit
    };
    const Row rows[] = {
        {"down the outer edge, past both ends", {0, 40}, {0, -10}, 30, true},
        {"along the inner corner's edges", {10, 40}, {10, 5}, 20 + 5, true},
        {"along the step then through the foot", {25, 10}, {5, 10}, 10 + 5, true},
        {"along the hole's side: its edge only", {2, 2}, {2, 6}, 4, true},
        {"along x = 20: the L's edge and the square's", {20, -5}, {20, 25}, 10 + 8, true},
        {"through the hole", {1, 4}, {7, 4}, 2, false},
        {"touching a corner only", {25, 5}, {15, 15}, 0, false},
        {"through vertices and the hole", {-5, -5}, {25, 25}, std::hypot(6, 6), false},
        {"ending on an edge from outside", {5, 40}, {5, 30}, 0, false},
        {"ending inside an edge from inside", {5, 20}, {5, 30}, 10, false},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(_inside_len(r.a, r.b, work), r.want, 1e-12) << r.name;
        if (r.along) {
            EXPECT_EQ(_inside_len(r.a, r.b, work), _inside_len_overlay(r.a, r.b, work)) << r.name;
        }
    }
}

// ---- The indexes ----

TEST(EdgeIndex, RayParityIsThatOfPointInPoly) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 40; ++k) {
        Polys rings{regular({50, 50}, 40, 3 + static_cast<int>(300 * u(rng)), 6.28 * u(rng)),
                    regular({45, 50}, 10, 3 + static_cast<int>(200 * u(rng)), 6.28 * u(rng))};
        const EdgeTree tree(rings);
        for (int j = 0; j < 200; ++j) {
            // Vertices themselves lie on edges, where the parity turns on rounding alike.
            const Polyline& r = rings[j % 2];
            const Point p = j % 5 == 0 ? r[j % (r.size() - 1)] : Point{100 * u(rng), 100 * u(rng)};
            EXPECT_EQ(tree.contains(p), point_in_poly(p, rings[0]) != point_in_poly(p, rings[1]));
        }
    }
}

TEST(EdgeIndex, GridYieldsEveryPieceTheSegmentPassesOnce) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 30; ++k) {
        std::vector<std::optional<Box>> boxes;
        const int n = 1 + static_cast<int>(200 * u(rng));
        for (int i = 0; i < n; ++i) {
            const double x = 500 * u(rng), y = 300 * u(rng), w = 40 * u(rng) * u(rng), h = 40 * u(rng) * u(rng);
            boxes.push_back(i % 17 == 3 ? std::nullopt : std::optional<Box>(Box{x, y, x + w, y + h}));
        }
        const PieceGrid grid(boxes);
        for (int j = 0; j < 100; ++j) {
            Point a{-50 + 600 * u(rng), -50 + 400 * u(rng)}, b{-50 + 600 * u(rng), -50 + 400 * u(rng)};
            if (j % 4 == 1) b.x = a.x;
            if (j % 4 == 2 && boxes[0]) a.x = b.x = boxes[0]->min_x;  // on a box side, and a cell border
            std::vector<uint32_t> got;
            grid.along(a, b, [&](uint32_t i) {
                got.push_back(i);
                return true;
            });
            std::vector<uint32_t> sorted = got;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a piece came twice";
            for (uint32_t i = 0; i < boxes.size(); ++i) {
                if (!boxes[i] || !segment_meets_box(a, b, *boxes[i])) continue;
                EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), i)) << "piece " << i << " missed";
            }
        }
    }
}

// Where the strips answer for a vertical drop through a piece's whole height or down (or up) to
// a point on its ring, they give what piece_crossing gives, to the last bit; near a vertex's x
// they leave it to piece_crossing.
TEST(EdgeIndex, StripsMeasureDropsAsTheEdgeTreeDoes) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const geos::Context ctx;
    int answered = 0, left = 0;
    for (const Case& c : drawings(rng)) {
        const WorkList work = _prepare(ctx, c.polys);
        for (size_t i = 0; i < work.piece_count; ++i) {
            const Slabs slabs(work.material[i]);
            const Box& b = *work.items[i].bounds;
            const std::vector<double>& xs = slabs.xs();
            for (int k = 0; k < 40; ++k) {
                // Any x across the piece, the x of a vertex, and a hair beside one.
                double x = b.min_x + (b.max_x - b.min_x) * u(rng);
                if (k % 4 == 1) x = xs[static_cast<size_t>(u(rng) * xs.size())];
                if (k % 4 == 2) x = std::nextafter(xs[static_cast<size_t>(u(rng) * xs.size())], 1e9);
                Point top{x, b.max_y + 1 + 50 * u(rng)}, end{x, b.min_y - 1 - 50 * u(rng)};
                Point stop = end;
                if (k % 4 == 3) {
                    // A drop that ends on the ring, as an entry candidate's drop does.
                    const Polyline& r = work.material[i].rings()[0];
                    const std::vector<double> cum = _cum(r);
                    stop = _point_at(r, cum, cum.back() * u(rng));
                    x = stop.x;
                    top.x = end.x = x;
                }
                for (const auto& [p, q] : {std::pair(top, k % 4 == 3 ? stop : end),
                                           std::pair(k % 4 == 3 ? Point{x, end.y} : end, k % 4 == 3 ? stop : top)}) {
                    const auto fast = vertical_crossing(p, q, slabs, work.material[i], b);
                    if (k % 4 == 1 || k % 4 == 2) {
                        EXPECT_FALSE(fast) << "at a vertex's x";
                        continue;
                    }
                    if (!fast) {
                        ++left;
                        continue;
                    }
                    ++answered;
                    const auto own = piece_crossing(p, q, work.material[i]);
                    ASSERT_TRUE(own);
                    ASSERT_EQ(*fast, *own) << c.name << " x " << x;
                }
            }
        }
    }
    EXPECT_GT(answered, 5 * left);  // drops to a ring often end at a vertex of axis-parallel rings
}

// A drop along an upright edge through a piece's whole height, noded at vertices only, has the
// length that piece_crossing gives any other such drop at that x in that direction.
TEST(EdgeIndex, DropsAlongEdgesHaveOneLengthPerLine) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const geos::Context ctx;
    int reused = 0;
    for (const Case& c : drawings(rng)) {
        const WorkList work = _prepare(ctx, c.polys);
        for (size_t i = 0; i < work.piece_count; ++i) {
            const Box& b = *work.items[i].bounds;
            for (const Polyline& r : work.material[i].rings()) {
                for (size_t k = 0; k + 1 < r.size(); ++k) {
                    if (r[k].x != r[k + 1].x) continue;
                    const double x = r[k].x;
                    const Point top{x, b.max_y + 1 + 50 * u(rng)}, end{x, b.min_y - 1 - 50 * u(rng)};
                    const Point top2{x, b.max_y + 60 * u(rng) + 1e-3}, end2{x, b.min_y - 60 * u(rng) - 1e-3};
                    for (const bool down : {true, false}) {
                        const auto once = down ? vertical_along_edges(top, end, work.material[i], b)
                                               : vertical_along_edges(end, top, work.material[i], b);
                        if (!once) continue;
                        const auto other = down ? piece_crossing(top2, end2, work.material[i])
                                                : piece_crossing(end2, top2, work.material[i]);
                        ASSERT_TRUE(other);
                        EXPECT_EQ(*once, *other) << c.name << " x " << x;
                        ++reused;
                    }
                }
            }
        }
    }
    EXPECT_GT(reused, 100);
}

// The floor of a strip never exceeds what a drop through the piece's whole height measures
// there, at any x, at the x of a vertex and a hair beside it, along axis-parallel edges, and
// for drops from above and from below; and it is no empty bound: at a good share of the x away
// from vertices it comes within a thousandth of the piece's height of the measure.
TEST(EdgeIndex, StripFloorsStayUnderWholeDrops) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const geos::Context ctx;
    int close = 0, measured = 0;
    for (const Case& c : drawings(rng)) {
        const WorkList work = _prepare(ctx, c.polys);
        DropMeasure drops(work);
        for (size_t i = 0; i < work.piece_count; ++i) {
            const Slabs slabs(work.material[i]);
            const SlabFloors floors(slabs);
            const Box& b = *work.items[i].bounds;
            const std::vector<double>& xs = slabs.xs();
            for (int k = 0; k < 40; ++k) {
                double x = b.min_x + (b.max_x - b.min_x) * u(rng);
                if (k % 3 == 1) x = xs[static_cast<size_t>(u(rng) * xs.size())];
                if (k % 3 == 2) x = std::nextafter(xs[static_cast<size_t>(u(rng) * xs.size())], k % 2 ? 1e9 : -1e9);
                const Point top{x, b.max_y + 1 + 50 * u(rng)}, bottom{x, b.min_y - 1 - 50 * u(rng)};
                for (const auto& [p, q] : {std::pair(top, bottom), std::pair(bottom, top)}) {
                    const double len = _piece_inside_len(p, q, work, i);
                    ASSERT_LE(floors.at(x), len + 1e-9) << c.name << " x " << x;
                    ASSERT_LE(drops.floor(p, q, i), len) << c.name << " x " << x;
                    ++measured;
                    close += k % 3 == 0 && floors.at(x) > len - 1e-3 * (b.max_y - b.min_y);
                }
            }
        }
    }
    EXPECT_GT(close, measured / 10);
}
