#include "trace_chords.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>

#include "trace_pool.h"

namespace sources::tracing {

using geometry::Point;
using geometry::Polyline;

double segment_distance(const Point& p, const Point& a, const Point& b) {
    if (a.x == b.x && a.y == b.y) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    if (r <= 0.0) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    if (r >= 1.0) return std::sqrt((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y));
    const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) / len2;
    return std::fabs(s) * std::sqrt(len2);
}

namespace {

// Closer than this, two stretches might touch; far beyond rounding at pixel coordinates.
constexpr double NEAR = 1e-7;

// A segment a-b or chord of a ring, and another stretch s.
struct Pair {
    const Point& a;
    const Point& b;
    const Point& sa;
    const Point& sb;
};

double stretches_distance(const Pair& p) {
    const double d = std::min({segment_distance(p.a, p.sa, p.sb), segment_distance(p.b, p.sa, p.sb),
                               segment_distance(p.sa, p.a, p.b), segment_distance(p.sb, p.a, p.b)});
    if (d <= NEAR) return d;
    auto side = [](const Point& o, const Point& q, const Point& r) {
        return (q.x - o.x) * (r.y - o.y) - (q.y - o.y) * (r.x - o.x) > 0;
    };
    const bool cross = side(p.a, p.b, p.sa) != side(p.a, p.b, p.sb) && side(p.sa, p.sb, p.a) != side(p.sa, p.sb, p.b);
    return cross ? 0.0 : d;
}

// Whether the chord a-b may meet the stretch sa-sb anywhere but at an end both share.
bool may_meet(const Pair& p) {
    const bool at_a = p.a == p.sa || p.a == p.sb;
    const bool at_b = p.b == p.sa || p.b == p.sb;
    if (at_a && at_b) return true;
    if (!at_a && !at_b) return stretches_distance(p) <= NEAR;
    // Sharing one end, they meet again only when they run along each other.
    const Point& own = at_a ? p.b : p.a;
    const Point& other = (p.sa == p.a || p.sa == p.b) ? p.sb : p.sa;
    return segment_distance(other, p.a, p.b) <= NEAR || segment_distance(own, p.sa, p.sb) <= NEAR;
}

// What a segment a-b can reach: another segment lying outside its box grown by twice NEAR,
// or wholly on one side of its line farther than twice NEAR, can neither cross it nor come
// within NEAR of it, and shares no end with it.
class Reach {
 public:
    Reach(const Point& a, const Point& b)
        : a_(a),
          b_(b),
          lo_x_(std::min(a.x, b.x) - 2 * NEAR),
          hi_x_(std::max(a.x, b.x) + 2 * NEAR),
          lo_y_(std::min(a.y, b.y) - 2 * NEAR),
          hi_y_(std::max(a.y, b.y) + 2 * NEAR),
          margin_(2 * NEAR * std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y))) {}

    bool beyond(const Point& p, const Point& q) const {
        if (std::max(p.x, q.x) < lo_x_ || std::min(p.x, q.x) > hi_x_ || std::max(p.y, q.y) < lo_y_ ||
            std::min(p.y, q.y) > hi_y_)
            return true;
        const double sp = side(p);
        const double sq = side(q);
        return (sp > margin_ && sq > margin_) || (sp < -margin_ && sq < -margin_);
    }

 private:
    // Twice the signed area of a, b, p: its distance from the line times the length of a-b.
    double side(const Point& p) const { return (b_.x - a_.x) * (p.y - a_.y) - (b_.y - a_.y) * (p.x - a_.x); }

    const Point& a_;
    const Point& b_;
    double lo_x_, hi_x_, lo_y_, hi_y_;
    double margin_;
};

// Chords filed by the grid cells they pass near, in one array cell after cell. Segments and
// chords are then looked for in the same cells, so that each pair within NEAR of each other
// meets in some cell.
class ChordGrid {
 public:
    ChordGrid(const std::vector<const Polyline*>& rings, const std::vector<std::vector<std::size_t>>& cuts)
        : rings_(rings), chord_start_{0} {
        for (std::size_t r = 0; r < rings.size(); ++r) {
            for (std::size_t k = 0; k + 1 < cuts[r].size(); ++k)
                if (cuts[r][k + 1] - cuts[r][k] > 1)
                    chords_.push_back({static_cast<std::uint32_t>(cuts[r][k]),
                                       static_cast<std::uint32_t>(cuts[r][k + 1]), static_cast<std::uint32_t>(r)});
            chord_start_.push_back(static_cast<std::uint32_t>(chords_.size()));
        }
        size_cells();
        start_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_) + 1, 0);
        for (const Chord& c : chords_) for_cells(ends(c), [&](std::size_t cell) { ++start_[cell + 1]; });
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        filed_.resize(start_.back());
        std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
        for (std::uint32_t k = 0; k < chords_.size(); ++k)
            for_cells(ends(chords_[k]), [&](std::size_t cell) { filed_[next[cell]++] = k; });
    }

    // Whether no chord may meet a segment outside its own stretch or another chord.
    // Large rings are looked at in parts of PART segments, on several threads.
    bool clear() const {
        std::vector<Part> parts;
        std::size_t segments = 0;
        for (std::uint32_t r = 0; r < rings_.size(); ++r) {
            const auto n = static_cast<std::uint32_t>(rings_[r]->size() - 1);
            segments += n;
            for (std::uint32_t k = 0; k < n; k += PART) parts.push_back({r, k, std::min(n, k + PART)});
        }
        const auto chord_count = static_cast<std::uint32_t>(chords_.size());
        for (std::uint32_t c = 0; c < chord_count; c += PART)
            parts.push_back({static_cast<std::uint32_t>(rings_.size()), c, std::min(chord_count, c + PART)});
        if (segments < THREADED_SEGMENTS)
            return std::all_of(parts.begin(), parts.end(), [&](const Part& p) { return part_clear(p); });
        std::atomic<bool> met{false};
        in_parallel(parts.size(), [&](std::size_t p) {
            if (!met && !part_clear(parts[p])) met = true;
        });
        return !met;
    }

 private:
    struct Chord {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t ring;
    };
    struct Ends {
        const Point& a;
        const Point& b;
    };
    // Segments begin to end - 1 of a ring, or chords begin to end - 1 when ring is past the last.
    struct Part {
        std::uint32_t ring;
        std::uint32_t begin;
        std::uint32_t end;
    };
    static constexpr std::uint32_t PART = 8192;
    static constexpr std::size_t THREADED_SEGMENTS = 20000;
    Ends ends(const Chord& c) const { return {(*rings_[c.ring])[c.first], (*rings_[c.ring])[c.last]}; }

    // Cells of two pixels, larger when needed to keep the grid within 512 cells a side.
    void size_cells() {
        geometry::Box b{rings_[0]->front().x, rings_[0]->front().y, rings_[0]->front().x, rings_[0]->front().y};
        for (const Polyline* ring : rings_)
            for (const Point& p : *ring) {
                b.min_x = std::min(b.min_x, p.x);
                b.min_y = std::min(b.min_y, p.y);
                b.max_x = std::max(b.max_x, p.x);
                b.max_y = std::max(b.max_y, p.y);
            }
        cell_ = std::max(2.0, std::max(b.max_x - b.min_x, b.max_y - b.min_y) / 512);
        per_cell_ = 1.0 / cell_;
        // Cell sides off the pixel and corner-cut coordinates, so that segments along pixel
        // edges do not lie on them and fall in two cells.
        x0_ = b.min_x - 1.3183 * cell_;
        y0_ = b.min_y - 1.3183 * cell_;
        cols_ = static_cast<int>((b.max_x - x0_) / cell_) + 2;
        rows_ = static_cast<int>((b.max_y - y0_) / cell_) + 2;
    }

    // The cells within NEAR of the box of a-b that its line passes near.
    template <class F>
    void for_cells(const Ends& s, F f) const {
        const int c0 = cell_of(std::min(s.a.x, s.b.x) - NEAR, x0_);
        const int c1 = cell_of(std::max(s.a.x, s.b.x) + NEAR, x0_);
        const int r0 = cell_of(std::min(s.a.y, s.b.y) - NEAR, y0_);
        const int r1 = cell_of(std::max(s.a.y, s.b.y) + NEAR, y0_);
        if (c0 == c1 || r0 == r1) {
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) f(cell_index(c, r));
            return;
        }
        // Distance from a cell's centre to the line, times the length of a-b.
        const double ex = s.b.x - s.a.x;
        const double ey = s.b.y - s.a.y;
        const double reach = (cell_ * 0.7072 + NEAR) * std::sqrt(ex * ex + ey * ey);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const double dx = x0_ + (c + 0.5) * cell_ - s.a.x;
                const double dy = y0_ + (r + 0.5) * cell_ - s.a.y;
                if (std::abs(ex * dy - ey * dx) <= reach) f(cell_index(c, r));
            }
    }
    std::size_t cell_index(int c, int r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c);
    }
    // Monotonic in v, which is all that filing and looking up in the same cells needs.
    int cell_of(double v, double origin) const { return static_cast<int>((v - origin) * per_cell_); }

    // The one cell within NEAR of the box of a-b, or none when there are several.
    std::optional<std::size_t> single_cell(const Point& a, const Point& b) const {
        const int c0 = cell_of(std::min(a.x, b.x) - NEAR, x0_);
        const int r0 = cell_of(std::min(a.y, b.y) - NEAR, y0_);
        if (c0 != cell_of(std::max(a.x, b.x) + NEAR, x0_) || r0 != cell_of(std::max(a.y, b.y) + NEAR, y0_)) return {};
        return cell_index(c0, r0);
    }

    // The segments of ring r, a run of them within one cell taken together, since most
    // chords filed there stand in for the whole run.
    bool part_clear(const Part& p) const {
        if (p.ring < rings_.size()) return ring_clear(p.ring, p.begin, p.end);
        for (std::uint32_t c = p.begin; c < p.end; ++c)
            if (!segment_clear(p.ring, c, ends(chords_[c]))) return false;
        return true;
    }

    // Segments k0 to n - 1 of ring r.
    bool ring_clear(std::uint32_t r, std::uint32_t k0, std::uint32_t n) const {
        const Polyline& ring = *rings_[r];
        for (std::uint32_t k = k0; k < n;) {
            const std::optional<std::size_t> cell = single_cell(ring[k], ring[k + 1]);
            std::uint32_t end = k + 1;
            if (!cell) {
                if (!segment_clear(r, k, {ring[k], ring[k + 1]})) return false;
            } else {
                while (end < n && single_cell(ring[end], ring[end + 1]) == cell) ++end;
                if (!run_clear(r, k, end, *cell)) return false;
            }
            k = end;
        }
        return true;
    }

    // Segments k0 to k1 - 1 of ring r, all within this one cell.
    bool run_clear(std::uint32_t r, std::uint32_t k0, std::uint32_t k1, std::size_t cell) const {
        const Polyline& ring = *rings_[r];
        for (std::uint32_t at = start_[cell]; at < start_[cell + 1]; ++at) {
            const Chord& chord = chords_[filed_[at]];
            const bool own_ring = chord.ring == r;
            if (own_ring && chord.first <= k0 && k1 <= chord.last) continue;
            const Ends ce = ends(chord);
            const Reach reach(ce.a, ce.b);
            for (std::uint32_t k = k0; k < k1; ++k) {
                if (own_ring && k >= chord.first && k < chord.last) continue;
                const Ends s{ring[k], ring[k + 1]};
                if (reach.beyond(s.a, s.b) || Reach(s.a, s.b).beyond(ce.a, ce.b)) continue;
                if (may_meet({ce.a, ce.b, s.a, s.b})) return false;
            }
        }
        return true;
    }

    // Whether no chord filed near s may meet it: s is segment k of ring r, or chord k when r
    // is past the last ring. A chord does not meet itself nor the segments it stands in for,
    // and cannot meet what lies more than twice NEAR outside its box.
    bool segment_clear(std::uint32_t r, std::uint32_t k, const Ends& s) const {
        std::optional<Reach> reach;
        bool clear = true;
        for_cells(s, [&](std::size_t cell) {
            for (std::uint32_t at = start_[cell]; at < start_[cell + 1] && clear; ++at) {
                const std::uint32_t c = filed_[at];
                const Chord& chord = chords_[c];
                if (r == rings_.size() ? c == k : chord.ring == r && k >= chord.first && k < chord.last) continue;
                const Ends ce = ends(chord);
                if (!reach) reach.emplace(s.a, s.b);
                if (reach->beyond(ce.a, ce.b) || Reach(ce.a, ce.b).beyond(s.a, s.b)) continue;
                clear = !may_meet({ce.a, ce.b, s.a, s.b});
            }
        });
        return clear;
    }

    const std::vector<const Polyline*>& rings_;
    std::vector<Chord> chords_;
    std::vector<std::uint32_t> chord_start_;  // each ring's first chord; one more at the end
    double cell_ = 0;
    double per_cell_ = 0;
    double x0_ = 0, y0_ = 0;
    int cols_ = 0, rows_ = 0;
    std::vector<std::uint32_t> start_;  // per cell, where its chords begin in filed_
    std::vector<std::uint32_t> filed_;
};

}  // namespace

bool chords_clear(const std::vector<const Polyline*>& rings, const std::vector<std::vector<std::size_t>>& cuts) {
    return ChordGrid(rings, cuts).clear();
}

}  // namespace sources::tracing
