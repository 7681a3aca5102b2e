/*
 * Turns one shape's pixel-space segments into millimetre polylines, choosing each curve's chord
 * count from its length. Segments pass in order through an accumulator that holds one open
 * polyline; a move, a close or the final finish() hands it to the output. Points are charged to a
 * budget before they are stored. The limit checks stand apart: the reader runs one on the segments
 * before flattening and the other on the resulting points.
 */
#include "svg_flatten.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "drawing_limit.h"

namespace geometry::svg {

namespace {

// Today's rule on a length in pixels: n = max(4, ceil(L / SEG_LEN)) of its length in mm.
std::size_t steps_of_length(double px) {
    double mm = px * MM_PER_PX;
    if (!std::isfinite(mm)) mm = UNKNOWN_CURVE_LENGTH;
    const double n = std::ceil(mm / SEG_LEN);
    // The cap is tested while n is still a double, because converting a double too large for
    // size_t is undefined. A ratio of 7.2 gives 8 chords, and 1.5 gives the minimum of 4.
    return n >= static_cast<double>(MAX_CURVE_STEPS) ? MAX_CURVE_STEPS
                                                     : std::max<std::size_t>(4, static_cast<std::size_t>(n));
}

// The count when every length in the range gives the same one; the rule never decreases
// with the length, so its two ends decide.
std::optional<std::size_t> steps_in(const std::optional<LengthRange>& range) {
    if (!range) return std::nullopt;
    const std::size_t n = steps_of_length(range->lo);
    if (steps_of_length(range->hi) != n) return std::nullopt;
    return n;
}

void append_curve(Polyline& line, const Segment& s, std::size_t n) {
    const std::size_t from = line.size();
    append_points(s, n, line);
    // Only the new points are converted; those before `from` are already in mm and would be scaled
    // and flipped twice.
    for (std::size_t i = from; i < line.size(); ++i) line[i] = to_mm(line[i]);
}

class ShapeFlattener {
 public:
    explicit ShapeFlattener(std::size_t max_points) : left_(max_points) {}

    void add(const Segment& s) {
        if (const auto* m = std::get_if<MoveSeg>(&s)) return move(m->end);
        if (std::holds_alternative<CloseSeg>(s)) return close();
        // After a close no polyline is open, so in "M0 0 L9 0 Z L5 5" the last line first starts a
        // new one at its own start point.
        if (!open_) {
            const auto start = start_point(s);
            if (!start) return;
            start_at(*start);
        }
        if (is_curve(s)) {
            const std::size_t n = curve_steps(s);
            // Charged first, so that a curve over budget throws before any memory is reserved for
            // it.
            take(n);
            make_room(n);
            append_curve(current_, s, n);
        } else {
            take(1);
            current_.push_back(to_mm(end_point(s)));
        }
    }

    Polys finish() {
        emit();
        return std::move(out_);
    }

 private:
    // Counts n more points against the budget, before they are made.
    void take(std::size_t n) {
        if (n > left_) {
            throw std::runtime_error("SVG crtezot e predetalen: povekje od " + std::to_string(MAX_POINTS) + " tocki.");
        }
        left_ -= n;
    }

    // Room for n more points, growing as push_back would but once for a whole curve.
    void make_room(std::size_t n) {
        const std::size_t need = current_.size() + n;
        // Doubling keeps many short curves from reallocating each time: at size and capacity 100,
        // a curve of 8 points reserves 200, not 108.
        if (need > current_.capacity()) current_.reserve(std::max(need, 2 * current_.capacity()));
    }

    void start_at(const Point& px) {
        take(1);
        current_.assign(1, to_mm(px));
        open_ = true;
    }

    void move(const Point& to) {
        emit();
        start_at(to);
    }

    void close() {
        if (open_ && current_.size() > 1 && dist(current_.back(), current_.front()) > CLOSE_TOL) {
            take(1);
            current_.push_back(current_.front());
        }
        emit();
    }

    // Ends the current polyline; a lone point that is not emitted gives its place back.
    void emit() {
        if (!open_) return;
        // A lone point, as from two moves in a row, draws nothing and is dropped.
        if (current_.size() > 1)
            out_.push_back(std::move(current_));
        else
            left_ += current_.size();
        current_.clear();
        open_ = false;
    }

    // Points still allowed: between calls, this plus the points in out_ and current_ equals
    // max_points.
    std::size_t left_;
    Polys out_;
    Polyline current_;
    bool open_ = false;  // whether a current polyline exists
};

}  // namespace

Point to_mm(const Point& px) { return {px.x * MM_PER_PX, -px.y * MM_PER_PX}; }

std::size_t curve_steps(const Segment& s) {
    // Bounds of 7.2 and 7.8 times SEG_LEN both give 8 and settle it; 7.8 and 8.1 give 8 and 9, so
    // the next, costlier measure is tried.
    if (const auto n = steps_in(length_bounds(s))) return *n;
    if (const auto n = steps_in(length_estimate(s))) return *n;
    return steps_of_length(length(s));
}

Polys shape_polylines(const std::vector<Segment>& segs, std::size_t max_points) {
    ShapeFlattener f(max_points);
    for (const Segment& s : segs) f.add(s);
    return f.finish();
}

namespace {

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool in_range(const Point& px) { return geometry::within_limit(Point{px.x * MM_PER_PX, px.y * MM_PER_PX}); }

struct SegmentInRange {
    bool operator()(const MoveSeg& s) const { return in_range(s.end) && (!s.start || in_range(*s.start)); }
    bool operator()(const LineSeg& s) const { return in_range(s.start) && in_range(s.end); }
    bool operator()(const CloseSeg& s) const { return in_range(s.start) && in_range(s.end); }
    bool operator()(const QuadSeg& s) const { return in_range(s.start) && in_range(s.c) && in_range(s.end); }
    bool operator()(const CubicSeg& s) const {
        return in_range(s.start) && in_range(s.c1) && in_range(s.c2) && in_range(s.end);
    }
    bool operator()(const ArcSeg& s) const {
        const Affine& m = s.xf;
        // The centre need only be finite, since a shallow arc between near ends can have a very
        // distant one.
        return in_range(s.start) && in_range(s.end) && finite(s.centre) && std::isfinite(s.rx) && std::isfinite(s.ry) &&
               std::isfinite(s.phi) && std::isfinite(s.theta) && std::isfinite(s.dtheta) && finite({m.a, m.b}) &&
               finite({m.c, m.d}) && finite({m.e, m.f});
    }
};

}  // namespace

bool within_limit(const std::vector<Segment>& segs) {
    return std::all_of(segs.begin(), segs.end(), [](const Segment& s) { return std::visit(SegmentInRange{}, s); });
}

// Catches what the segment check cannot, such as an arc bulging past the limit between ends that
// lie within it.
bool within_limit(const Polys& polys) {
    return std::all_of(polys.begin(), polys.end(), [](const Polyline& p) {
        return std::all_of(p.begin(), p.end(), [](const Point& q) { return geometry::within_limit(q); });
    });
}

}  // namespace geometry::svg
