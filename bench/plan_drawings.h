// The generated drawings the planner is timed and counted on: signs of letter-like pieces in
// rows of 20, and grids of rectangles in rows of 10.
#pragma once

#include <cmath>
#include <numbers>

#include "polyline.h"

namespace geometry::bench {

inline Polyline wobbly_ring(Point c, double r, int n, double phase) {
    Polyline p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double rr = r * (1.0 + 0.12 * std::sin(5 * a + phase));
        p.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    p.push_back(p.front());
    return p;
}

// About 150 points on the outer ring, one or two holes, and every fifth letter with a dot
// inside its (first) hole.
inline Polys sign(int letters) {
    Polys out;
    for (int k = 0; k < letters; ++k) {
        const Point c{20.0 + 30.0 * (k % 20), 20.0 + 40.0 * (k / 20)};
        out.push_back(wobbly_ring(c, 12.0, 150, 0.7 * k));
        if (k % 3 == 0) {
            out.push_back(wobbly_ring({c.x - 4, c.y}, 2.5, 40, 0.0));
            out.push_back(wobbly_ring({c.x + 4, c.y}, 2.5, 40, 1.0));
        } else {
            out.push_back(wobbly_ring(c, 5.0, 60, 0.3 * k));
            if (k % 5 == 0) out.push_back(wobbly_ring(c, 1.5, 24, 0.0));
        }
    }
    return out;
}

inline Polyline rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Rectangles 10 x 8 mm in rows of 10, in line, so that the vertical leads of the letter-by-letter
// modes run along the edges of the pieces above and below.
inline Polys rect_grid(int pieces) {
    Polys out;
    for (int k = 0; k < pieces; ++k) {
        const double x = 15.0 * (k % 10), y = 12.0 * (k / 10);
        out.push_back(rect(x, y, x + 10, y + 8));
    }
    return out;
}

}  // namespace geometry::bench
