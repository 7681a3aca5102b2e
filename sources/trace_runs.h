// The shape pixels of a mask as runs along its rows, grouped into 4-connected pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "image_trace.h"

namespace sources::tracing {

// Shape pixels of one row from column s (inclusive) to e (exclusive).
struct Run {
    int s = 0;
    int e = 0;
};

// The 4-connected pieces of the mask: runs of neighbouring rows that share a column belong
// to the same piece, as their rectangles share an edge in the union.
class Pieces {
 public:
    explicit Pieces(const Mask& mask);

    bool empty() const { return runs_.empty(); }

    // The piece of a shape pixel.
    int at(int col, int row) const {
        const auto begin = runs_.begin() + first_[static_cast<std::size_t>(row)];
        const auto end = runs_.begin() + first_[static_cast<std::size_t>(row) + 1];
        const auto run = std::upper_bound(begin, end, col, [](int c, const Run& x) { return c < x.s; }) - 1;
        return label_[static_cast<std::size_t>(run - runs_.begin())];
    }

 private:
    std::vector<Run> runs_;
    std::vector<int> first_;  // index of each row's first run; one more entry at the end
    std::vector<int> label_;
};

}  // namespace sources::tracing
