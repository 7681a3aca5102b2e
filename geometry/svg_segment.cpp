#include "svg_segment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace geometry::svg {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Point lerp(const Point& a, const Point& b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double norm(const Point& v) { return std::hypot(v.x, v.y); }

Point quad_point(const QuadSeg& q, double t) {
    const double u = 1.0 - t;
    return {u * u * q.start.x + 2 * u * t * q.c.x + t * t * q.end.x,
            u * u * q.start.y + 2 * u * t * q.c.y + t * t * q.end.y};
}

Point quad_derivative(const QuadSeg& q, double t) {
    const double u = 1.0 - t;
    return {2 * u * (q.c.x - q.start.x) + 2 * t * (q.end.x - q.c.x),
            2 * u * (q.c.y - q.start.y) + 2 * t * (q.end.y - q.c.y)};
}

Point cubic_point(const CubicSeg& s, double t) {
    const double u = 1.0 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * s.start.x + b1 * s.c1.x + b2 * s.c2.x + b3 * s.end.x,
            b0 * s.start.y + b1 * s.c1.y + b2 * s.c2.y + b3 * s.end.y};
}

Point cubic_derivative(const CubicSeg& s, double t) {
    const double u = 1.0 - t;
    const double d0 = 3 * u * u, d1 = 6 * u * t, d2 = 3 * t * t;
    return {d0 * (s.c1.x - s.start.x) + d1 * (s.c2.x - s.c1.x) + d2 * (s.end.x - s.c2.x),
            d0 * (s.c1.y - s.start.y) + d1 * (s.c2.y - s.c1.y) + d2 * (s.end.y - s.c2.y)};
}

// The arc's point in user space at angle a.
Point ellipse_point(const ArcSeg& s, double a) {
    const double x = s.rx * std::cos(a), y = s.ry * std::sin(a);
    const double cp = std::cos(s.phi), sp = std::sin(s.phi);
    return {s.centre.x + cp * x - sp * y, s.centre.y + sp * x + cp * y};
}

Point arc_point(const ArcSeg& s, double t) { return apply(s.xf, ellipse_point(s, s.theta + t * s.dtheta)); }

Point arc_derivative(const ArcSeg& s, double t) {
    const double a = s.theta + t * s.dtheta;
    const double x = -s.rx * std::sin(a) * s.dtheta, y = s.ry * std::cos(a) * s.dtheta;
    const double cp = std::cos(s.phi), sp = std::sin(s.phi);
    return apply_linear(s.xf, {cp * x - sp * y, sp * x + cp * y});
}

// Five-point Gauss-Legendre nodes and weights on [-1, 1], used on PIECES equal pieces.
constexpr std::array<double, 5> NODES{0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                      0.9061798459386640};
constexpr std::array<double, 5> WEIGHTS{0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891,
                                        0.2369268850561891};
constexpr int PIECES = 16;

// Integral of |derivative| over [0, 1]: five-point Gauss-Legendre on 16 equal pieces, far
// finer than what the chord count built from the length needs.
template <class Derivative>
double integrate_speed(Derivative derivative) {
    double total = 0.0;
    for (int k = 0; k < PIECES; ++k) {
        const double mid = (k + 0.5) / PIECES, half = 0.5 / PIECES;
        for (std::size_t i = 0; i < NODES.size(); ++i)
            total += WEIGHTS[i] * half * norm(derivative(mid + half * NODES[i]));
    }
    return std::isfinite(total) ? total : NaN;
}

struct LengthOf {
    double operator()(const MoveSeg&) const { return 0.0; }
    double operator()(const LineSeg& s) const { return dist(s.start, s.end); }
    double operator()(const CloseSeg& s) const { return dist(s.start, s.end); }
    double operator()(const QuadSeg& s) const {
        return integrate_speed([&](double t) { return quad_derivative(s, t); });
    }
    double operator()(const CubicSeg& s) const {
        return integrate_speed([&](double t) { return cubic_derivative(s, t); });
    }
    double operator()(const ArcSeg& s) const {
        return integrate_speed([&](double t) { return arc_derivative(s, t); });
    }
};

struct PointOf {
    double t;
    Point operator()(const MoveSeg& s) const { return s.end; }
    Point operator()(const LineSeg& s) const { return lerp(s.start, s.end, t); }
    Point operator()(const CloseSeg& s) const { return lerp(s.start, s.end, t); }
    Point operator()(const QuadSeg& s) const { return quad_point(s, t); }
    Point operator()(const CubicSeg& s) const { return cubic_point(s, t); }
    Point operator()(const ArcSeg& s) const { return arc_point(s, t); }
};

// What two sums of |derivative| over the same nodes can differ by through rounding alone,
// relative to the size of the derivative's terms: far above the 1e-14 that sixteen rotations
// and eighty rounded terms can add up to, far below any length that matters.
constexpr double MARGIN = 1e-9;
// Sizes (px) outside which the cheap arithmetic could overflow or underflow.
constexpr double SMALLEST = 1e-100, LARGEST = 1e12;

// [lo, hi] widened by the margin of terms of size `scale`; empty when out of range.
std::optional<LengthRange> widened(double lo, double hi, double scale) {
    if (!(scale >= SMALLEST && scale <= LARGEST) || !std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
    return LengthRange{std::max(0.0, lo - MARGIN * scale), hi + MARGIN * scale};
}

double fast_norm(const Point& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The arc's derivative is dtheta * A * (-sin a, cos a), with A = xf * rotation(phi) * diag(rx, ry).
struct ArcMatrix {
    double a11, a12, a21, a22;
};

ArcMatrix arc_matrix(const ArcSeg& s) {
    const double cp = std::cos(s.phi), sp = std::sin(s.phi);
    const Affine& m = s.xf;
    return {(m.a * cp + m.c * sp) * s.rx, (m.c * cp - m.a * sp) * s.ry, (m.b * cp + m.d * sp) * s.rx,
            (m.d * cp - m.b * sp) * s.ry};
}

// Its least and greatest stretch, widened well beyond the rounding of their formula.
std::pair<double, double> stretch_range(const ArcMatrix& A) {
    const double sum = A.a11 * A.a11 + A.a12 * A.a12 + A.a21 * A.a21 + A.a22 * A.a22;
    const double det = std::fabs(A.a11 * A.a22 - A.a12 * A.a21);
    const double gap = std::max(0.0, sum - 2 * det) + 1e-12 * sum;  // (s1 - s2)^2, widened
    const double root = std::sqrt(gap * (sum + 2 * det));
    return {std::sqrt(std::max(0.0, (sum - root) / 2)), std::sqrt((sum + root) / 2)};
}

double frobenius(const ArcMatrix& A) {
    return std::sqrt(A.a11 * A.a11 + A.a12 * A.a12 + A.a21 * A.a21 + A.a22 * A.a22);
}

double control_polygon(const QuadSeg& s) { return dist(s.start, s.c) + dist(s.c, s.end); }
double control_polygon(const CubicSeg& s) { return dist(s.start, s.c1) + dist(s.c1, s.c2) + dist(s.c2, s.end); }

// Gauss-Legendre sums integrate the Bézier's derivative exactly, so their sum of |derivative|
// is at least the chord; and |derivative| is at most the Bernstein mix of the control legs,
// whose integral is the control polygon.
struct BoundsOf {
    template <class Bezier>
    std::optional<LengthRange> bezier(const Bezier& s) const {
        const double poly = control_polygon(s);
        return widened(dist(s.start, s.end), poly, poly);
    }
    std::optional<LengthRange> operator()(const QuadSeg& s) const { return bezier(s); }
    std::optional<LengthRange> operator()(const CubicSeg& s) const { return bezier(s); }
    std::optional<LengthRange> operator()(const ArcSeg& s) const {
        const ArcMatrix A = arc_matrix(s);
        const auto [least, greatest] = stretch_range(A);
        const double sweep = std::fabs(s.dtheta);
        return widened(sweep * least, sweep * greatest, sweep * frobenius(A));
    }
    template <class Other>
    std::optional<LengthRange> operator()(const Other&) const {
        return std::nullopt;
    }
};

constexpr std::size_t NODE_COUNT = PIECES * NODES.size();

// The parameters and weights of all nodes, in the order integrate_speed visits them.
struct NodeTable {
    std::array<double, NODE_COUNT> t{}, w{};
};

constexpr NodeTable node_table() {
    NodeTable n;
    for (int k = 0; k < PIECES; ++k) {
        const double mid = (k + 0.5) / PIECES, half = 0.5 / PIECES;
        for (std::size_t i = 0; i < NODES.size(); ++i) {
            n.t[k * NODES.size() + i] = mid + half * NODES[i];
            n.w[k * NODES.size() + i] = WEIGHTS[i] * half;
        }
    }
    return n;
}

constexpr NodeTable NODE_TABLE = node_table();

// The Bézier's sum at all nodes, written as loops over arrays that the compiler can vectorise.
template <class Derivative>
double fast_speed_sum(Derivative derivative) {
    std::array<double, NODE_COUNT> speed{};
    for (std::size_t j = 0; j < NODE_COUNT; ++j) {
        const Point v = derivative(NODE_TABLE.t[j]);
        speed[j] = v.x * v.x + v.y * v.y;
    }
    for (double& v : speed) v = std::sqrt(v);
    double total = 0.0;
    for (std::size_t j = 0; j < NODE_COUNT; ++j) total += NODE_TABLE.w[j] * speed[j];
    return total;
}

// The arc's sum at the same nodes, each node's angle stepped from piece to piece by a rotation
// in place of a sine and cosine of its own.
double arc_speed_sum(const ArcSeg& s, const ArcMatrix& A) {
    const double half = 0.5 / PIECES, step = s.dtheta / PIECES;
    const double cs = std::cos(step), ss = std::sin(step);
    std::array<double, NODES.size()> c{}, sn{};
    for (std::size_t i = 0; i < NODES.size(); ++i) {
        const double a = s.theta + half * (1.0 + NODES[i]) * s.dtheta;
        c[i] = std::cos(a), sn[i] = std::sin(a);
    }
    double total = 0.0;
    for (int k = 0; k < PIECES; ++k) {
        for (std::size_t i = 0; i < NODES.size(); ++i) {
            const Point v{-A.a11 * sn[i] + A.a12 * c[i], -A.a21 * sn[i] + A.a22 * c[i]};
            total += WEIGHTS[i] * half * fast_norm(v);
            const double next_c = c[i] * cs - sn[i] * ss;
            sn[i] = sn[i] * cs + c[i] * ss;
            c[i] = next_c;
        }
    }
    return total * std::fabs(s.dtheta);
}

struct EstimateOf {
    std::optional<LengthRange> operator()(const QuadSeg& s) const {
        const double sum = fast_speed_sum([&](double t) { return quad_derivative(s, t); });
        return widened(sum, sum, control_polygon(s));
    }
    std::optional<LengthRange> operator()(const CubicSeg& s) const {
        const double sum = fast_speed_sum([&](double t) { return cubic_derivative(s, t); });
        return widened(sum, sum, control_polygon(s));
    }
    std::optional<LengthRange> operator()(const ArcSeg& s) const {
        const ArcMatrix A = arc_matrix(s);
        const double sum = arc_speed_sum(s, A);
        return widened(sum, sum, std::fabs(s.dtheta) * frobenius(A));
    }
    template <class Other>
    std::optional<LengthRange> operator()(const Other&) const {
        return std::nullopt;
    }
};

template <class Curve>
void append_bezier_points(const Curve& s, std::size_t n, std::vector<Point>& out) {
    for (std::size_t i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        out.push_back(t >= 1.0 ? s.end : PointOf{t}(s));
    }
}

// As arc_point, with the rotation of the ellipse's axes taken once for all points.
void append_arc_points(const ArcSeg& s, std::size_t n, std::vector<Point>& out) {
    const double cp = std::cos(s.phi), sp = std::sin(s.phi);
    for (std::size_t i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        if (t >= 1.0) {
            out.push_back(s.end);
            continue;
        }
        const double a = s.theta + t * s.dtheta;
        const double x = s.rx * std::cos(a), y = s.ry * std::sin(a);
        out.push_back(apply(s.xf, {s.centre.x + cp * x - sp * y, s.centre.y + sp * x + cp * y}));
    }
}

}  // namespace

std::optional<Point> start_point(const Segment& s) {
    if (const auto* m = std::get_if<MoveSeg>(&s)) return m->start;
    return std::visit(
        [](const auto& g) -> std::optional<Point> {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(g.start)>, Point>) return g.start;
            return std::nullopt;
        },
        s);
}

Point end_point(const Segment& s) {
    return std::visit([](const auto& g) { return g.end; }, s);
}

bool is_curve(const Segment& s) {
    return std::holds_alternative<QuadSeg>(s) || std::holds_alternative<CubicSeg>(s) ||
           std::holds_alternative<ArcSeg>(s);
}

double length(const Segment& s) { return std::visit(LengthOf{}, s); }

Point point_at(const Segment& s, double t) {
    if (t <= 0.0 && start_point(s)) return *start_point(s);
    if (t >= 1.0) return end_point(s);
    return std::visit(PointOf{t}, s);
}

void append_points(const Segment& s, std::size_t n, std::vector<Point>& out) {
    if (const auto* c = std::get_if<CubicSeg>(&s)) return append_bezier_points(*c, n, out);
    if (const auto* q = std::get_if<QuadSeg>(&s)) return append_bezier_points(*q, n, out);
    if (const auto* a = std::get_if<ArcSeg>(&s)) return append_arc_points(*a, n, out);
    for (std::size_t i = 1; i <= n; ++i) out.push_back(point_at(s, static_cast<double>(i) / static_cast<double>(n)));
}

std::optional<LengthRange> length_bounds(const Segment& s) { return std::visit(BoundsOf{}, s); }

std::optional<LengthRange> length_estimate(const Segment& s) { return std::visit(EstimateOf{}, s); }

}  // namespace geometry::svg
