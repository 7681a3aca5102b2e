/*
 * Labels the 4-connected pieces of a mask by union-find over runs of pixels. The constructor cuts
 * the rows into runs, starts each run as its own tree, then joins trees across neighbouring rows.
 * A last pass flattens the trees, so that looking up a pixel's piece needs no climb.
 */
#include "trace_runs.h"

#include <cstdint>
#include <cstring>

namespace sources::tracing {

namespace {

// The mask holds only 0 and 1, so memchr finds both edges of a run.
std::vector<Run> row_runs(const std::uint8_t* row, int width) {
    std::vector<Run> runs;
    const std::uint8_t* end = row + width;
    const std::uint8_t* p = row;
    while (p < end) {
        const void* start = std::memchr(p, 1, static_cast<std::size_t>(end - p));
        if (!start) break;
        const auto* s = static_cast<const std::uint8_t*>(start);
        const void* stop = std::memchr(s, 0, static_cast<std::size_t>(end - s));
        // No 0 follows a run that reaches the row's end, so it stops at the width: 0 1 1 0 1 gives
        // {1, 3} and {4, 5}.
        const auto* e = stop ? static_cast<const std::uint8_t*>(stop) : end;
        runs.push_back({static_cast<int>(s - row), static_cast<int>(e - row)});
        p = e;
    }
    return runs;
}

// The label at the root of i's tree, halving the path on the way.
int root(std::vector<int>& label, int i) {
    while (label[static_cast<std::size_t>(i)] != i) {
        int& up = label[static_cast<std::size_t>(i)];
        up = label[static_cast<std::size_t>(up)];
        i = up;
    }
    return i;
}

// Joins the trees of overlapping runs of two neighbouring rows.
void join_rows(const std::vector<Run>& runs, const std::vector<int>& first, std::vector<int>& label, int upper,
               int lower) {
    int a = first[static_cast<std::size_t>(upper)];
    int b = first[static_cast<std::size_t>(lower)];
    const int a_end = first[static_cast<std::size_t>(upper) + 1];
    const int b_end = first[static_cast<std::size_t>(lower) + 1];
    while (a < a_end && b < b_end) {
        const Run& ra = runs[static_cast<std::size_t>(a)];
        const Run& rb = runs[static_cast<std::size_t>(b)];
        // Strict, as ends are exclusive: {0, 2} and {2, 4} meet only at a corner and stay apart.
        if (std::max(ra.s, rb.s) < std::min(ra.e, rb.e))
            label[static_cast<std::size_t>(root(label, a))] = root(label, b);
        (ra.e < rb.e ? a : b) += 1;
    }
}

}  // namespace

// The extra entry lets row r span first_[r] to first_[r + 1], even when it is empty.
Pieces::Pieces(const Mask& mask) : first_(static_cast<std::size_t>(mask.height) + 1, 0) {
    for (int r = 0; r < mask.height; ++r) {
        std::vector<Run> row = row_runs(&mask.cells[static_cast<std::size_t>(r) * mask.width], mask.width);
        first_[static_cast<std::size_t>(r) + 1] = first_[static_cast<std::size_t>(r)] + static_cast<int>(row.size());
        runs_.insert(runs_.end(), row.begin(), row.end());
    }
    label_.resize(runs_.size());
    for (std::size_t i = 0; i < label_.size(); ++i) label_[i] = static_cast<int>(i);
    for (int r = 1; r < mask.height; ++r) join_rows(runs_, first_, label_, r - 1, r);
    // Labels end up as run indices, equal within a piece but not consecutive.
    for (std::size_t i = 0; i < label_.size(); ++i) label_[i] = root(label_, static_cast<int>(i));
}

}  // namespace sources::tracing
