#include "trace_outline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sources::tracing {

using geometry::Polyline;
using geometry::Polys;

namespace {

// Walks the pixel edges between shape and background, shape on the left, and gives the same
// polygons as a union of one rectangle per run: pieces are 4-connected, so two pieces that
// meet at a corner stay apart, and where a piece meets itself at a corner around a hole the
// hole is a ring of its own touching the outline there. Rings hold only their corners.
class Outlines {
 public:
    Outlines(const Mask& mask, const Pieces& pieces)
        : mask_(mask),
          pieces_(pieces),
          stride_(mask.width + 2),
          padded_(static_cast<std::size_t>(mask.width + 2) * static_cast<std::size_t>(mask.height + 2), 0),
          seen_(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height + 1), 0) {
        for (int r = 0; r < mask.height; ++r)
            std::copy_n(&mask.cells[static_cast<std::size_t>(r) * mask.width], mask.width,
                        &padded_[static_cast<std::size_t>(r + 1) * stride_ + 1]);
    }

    // Each piece's outline and then its holes, closed; pieces in the order their top edge
    // is met reading the lines between rows from the top.
    std::vector<Polys> polygons() {
        std::vector<Polys> out;
        std::vector<int> polygon_of;  // by piece label, -1 when not met yet
        std::vector<std::pair<int, Polyline>> holes;
        for (int j = 0; j <= mask_.height; ++j) {
            if (j > 0 && j < mask_.height && rows_equal(j - 1, j)) continue;
            // The rows on either side of line j, and the edges walked along it. Walks mark
            // edges as seen but resize nothing, so the pointers stay good.
            const std::uint8_t* row_above = &padded_[static_cast<std::size_t>(j) * stride_ + 1];
            const std::uint8_t* row_below = row_above + stride_;
            const std::uint8_t* seen = &seen_[h_index(0, j)];
            for (int i = 0, width = mask_.width; i < width; ++i) {
                const std::uint8_t above = row_above[i];
                if (above == row_below[i] || seen[i]) continue;
                const int piece = above ? pieces_.at(i, j - 1) : pieces_.at(i, j);
                Polyline ring = above ? walk(i, j, E) : walk(i + 1, j, W);
                ring.push_back(ring.front());
                if (geometry::ring_area(ring) > 0) {
                    if (static_cast<std::size_t>(piece) >= polygon_of.size())
                        polygon_of.resize(static_cast<std::size_t>(piece) + 1, -1);
                    polygon_of[static_cast<std::size_t>(piece)] = static_cast<int>(out.size());
                    out.push_back({std::move(ring)});
                } else {
                    holes.emplace_back(piece, std::move(ring));
                }
            }
        }
        // A piece's outline lies above all its holes, so every hole finds its polygon.
        for (auto& [piece, ring] : holes)
            out[static_cast<std::size_t>(polygon_of[static_cast<std::size_t>(piece)])].push_back(std::move(ring));
        return out;
    }

 private:
    // Directions counter-clockwise; the left of d is d + 1. j counts lines between rows from
    // the top, so north is -j.
    enum Dir { E = 0, N = 1, W = 2, S = 3 };
    static constexpr int DI[4] = {1, 0, -1, 0};
    static constexpr int DJ[4] = {0, -1, 0, 1};

    std::uint8_t px(int col, int row) const {
        return padded_[static_cast<std::size_t>(row + 1) * stride_ + static_cast<std::size_t>(col + 1)];
    }
    std::size_t h_index(int i, int j) const { return static_cast<std::size_t>(j) * mask_.width + i; }
    bool rows_equal(int a, int b) const {
        return std::memcmp(&mask_.cells[static_cast<std::size_t>(a) * mask_.width],
                           &mask_.cells[static_cast<std::size_t>(b) * mask_.width],
                           static_cast<std::size_t>(mask_.width)) == 0;
    }

    // The way on from vertex (i, j), reached going d: hug the shape pixel on the left, except
    // where it meets the pixel diagonally ahead of it at this corner and both are one piece.
    Dir next(int i, int j, Dir d) const {
        // The pixels around the vertex: behind on the left, ahead on the left and on the right.
        struct Around {
            int bl_c, bl_r, al_c, al_r, ar_c, ar_r;
        };
        static constexpr Around AROUND[4] = {
            {-1, -1, 0, -1, 0, 0},   // E: north-west, north-east, south-east
            {-1, 0, -1, -1, 0, -1},  // N: south-west, north-west, north-east
            {0, 0, -1, 0, -1, -1},   // W: south-east, south-west, north-west
            {0, -1, 0, 0, -1, 0},    // S: north-east, south-east, south-west
        };
        const Around& a = AROUND[d];
        const bool ahead_left = px(i + a.al_c, j + a.al_r);
        const bool ahead_right = px(i + a.ar_c, j + a.ar_r);
        const Dir left = Dir((d + 1) % 4);
        const Dir right = Dir((d + 3) % 4);
        if (ahead_left) return ahead_right ? right : d;
        if (!ahead_right) return left;
        const bool one_piece = pieces_.at(i + a.bl_c, j + a.bl_r) == pieces_.at(i + a.ar_c, j + a.ar_r);
        return one_piece ? right : left;
    }

    Polyline walk(int i0, int j0, Dir d0) {
        Polyline ring;
        int i = i0;
        int j = j0;
        Dir d = d0;
        do {
            if (d == E) seen_[h_index(i, j)] = 1;
            if (d == W) seen_[h_index(i - 1, j)] = 1;
            i += DI[d];
            j += DJ[d];
            const Dir nd = next(i, j, d);
            if (nd != d) ring.push_back({double(i), double(mask_.height - j)});
            d = nd;
        } while (i != i0 || j != j0 || d != d0);
        return ring;
    }

    const Mask& mask_;
    const Pieces& pieces_;
    std::size_t stride_;
    std::vector<std::uint8_t> padded_;
    std::vector<std::uint8_t> seen_;  // horizontal edges walked, by line and column
};

}  // namespace

std::vector<Polys> outline_polygons(const Mask& mask, const Pieces& pieces) {
    return Outlines(mask, pieces).polygons();
}

}  // namespace sources::tracing
