// Curves of DXF entities as points: circular arcs and bulges by angle steps, ellipses by
// parameter steps, splines span by span as rational Bezier pieces halved until flat.
#include "dxf_flatten.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace geometry::dxf {

namespace {

constexpr int MAX_DEGREE = MAX_SPLINE_DEGREE;
constexpr int MAX_DEPTH = 24;          // halvings of one spline piece
constexpr double MAX_STEP = M_PI / 4;  // no chord spans more than 45 degrees of a circle

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool all_finite(const Polyline& pts) { return std::all_of(pts.begin(), pts.end(), finite); }

// Distance from p to the segment a-b.
double seg_dist(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return dist(p, {a.x + t * dx, a.y + t * dy});
}

// Largest angle a chord of a circle of radius r may span and stay within tol of it.
double arc_step(double r, double tol) {
    if (tol >= r) return MAX_STEP;
    double step = 2.0 * std::acos(1.0 - tol / r);
    if (step <= 0.0) step = 2.0 * std::sqrt(2.0 * tol / r);
    return std::min(step, MAX_STEP);
}

// Number of equal pieces for `span` with pieces of at most `step`; 0 when it would be too many.
std::size_t pieces(double span, double step, const PointLimit& limit) {
    const double n = std::ceil(std::abs(span) / step);
    if (!std::isfinite(n) || n > static_cast<double>(limit.max)) return 0;  // refused before any work
    return std::max<std::size_t>(1, static_cast<std::size_t>(n));
}

// Appends the points of an arc that follow its start point.
bool append_arc(Polyline& out, const Point& c, double r, double a0, double sweep, double tol, PointLimit& limit) {
    const std::size_t n = pieces(sweep, arc_step(r, tol), limit);
    if (n == 0) return false;
    for (std::size_t i = 1; i <= n; ++i) {
        const double a = a0 + sweep * static_cast<double>(i) / static_cast<double>(n);
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return true;
}

// Appends the points after p0 of a polyline segment from p0 to p1 with bulge b
// (tangent of a quarter of the included angle, positive counter-clockwise).
bool append_bulge(Polyline& out, const Point& p0, const Point& p1, double b, double tol, PointLimit& limit) {
    const double c = dist(p0, p1);
    if (std::abs(b) < 1e-12 || c < 1e-12) {
        out.push_back(p1);
        return true;
    }
    const Point left{-(p1.y - p0.y) / c, (p1.x - p0.x) / c};
    const double off = c / 2.0 * (1.0 - b * b) / (2.0 * b);
    const Point ctr{(p0.x + p1.x) / 2.0 + left.x * off, (p0.y + p1.y) / 2.0 + left.y * off};
    const double r = dist(ctr, p0);
    if (!finite(ctr) || !std::isfinite(r)) return false;
    if (!append_arc(out, ctr, r, std::atan2(p0.y - ctr.y, p0.x - ctr.x), 4.0 * std::atan(b), tol, limit)) return false;
    out.back() = p1;
    return true;
}

Polyline flatten_line(const Line& l) { return {l.p1, l.p2}; }

Polyline flatten_poly(const Poly& poly, double tol, PointLimit& limit) {
    const auto& v = poly.vertices;
    if (v.empty()) return {};
    Polyline out{v.front().p};
    const std::size_t segs = poly.closed ? v.size() : v.size() - 1;
    for (std::size_t i = 0; i < segs; ++i) {
        if (!append_bulge(out, v[i].p, v[(i + 1) % v.size()].p, v[i].bulge, tol, limit)) return {};
        if (!limit.allows(static_cast<double>(out.size()))) return {};
    }
    return out;
}

// Counter-clockwise sweep from start to end in degrees, in (0, 360]; 0 when they are equal.
double arc_sweep_deg(double start, double end) {
    if (start == end) return 0.0;
    const double s = std::fmod(end - start, 360.0);
    return s <= 0.0 ? s + 360.0 : s;
}

Polyline circle_points(const Point& c, double r, double a0, double sweep, double tol, PointLimit& limit) {
    if (!(r > 0.0) || !std::isfinite(r) || !finite(c) || !std::isfinite(a0) || !std::isfinite(sweep)) return {};
    Polyline out{{c.x + r * std::cos(a0), c.y + r * std::sin(a0)}};
    if (!append_arc(out, c, r, a0, sweep, tol, limit)) return {};
    return out;
}

Polyline flatten_arc(const Arc& a, double tol, PointLimit& limit) {
    const double sweep = arc_sweep_deg(a.start_deg, a.end_deg);
    if (!std::isfinite(sweep) || sweep == 0.0) return {};
    return circle_points(a.center, a.radius, a.start_deg * M_PI / 180.0, sweep * M_PI / 180.0, tol, limit);
}

Polyline flatten_circle(const Circle& c, double tol, PointLimit& limit) {
    Polyline out = circle_points(c.center, c.radius, 0.0, 2.0 * M_PI, tol, limit);
    if (!out.empty()) out.back() = out.front();
    return out;
}

// Parameter sweep of an ellipse in (0, 2 pi]; equal parameters mean the whole ellipse.
double ellipse_sweep(double t0, double t1) {
    const double s = std::fmod(t1 - t0, 2.0 * M_PI);
    return s <= 1e-12 ? s + 2.0 * M_PI : s;
}

Polyline flatten_ellipse(const Ellipse& e, double tol, PointLimit& limit) {
    if (!finite(e.center) || !finite(e.major) || !finite(e.minor) || !std::isfinite(e.t0) || !std::isfinite(e.t1))
        return {};
    const double a = std::max(std::hypot(e.major.x, e.major.y), std::hypot(e.minor.x, e.minor.y));
    if (!(a > 0.0)) return {};
    // A chord over a parameter step dt strays at most dt^2/8 * max|P''| <= dt^2/8 * a.
    const double step = std::min(MAX_STEP, std::sqrt(8.0 * tol / a));
    const double sweep = ellipse_sweep(e.t0, e.t1);
    const std::size_t n = pieces(sweep, step, limit);
    if (n == 0) return {};
    Polyline out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const double t = e.t0 + sweep * static_cast<double>(i) / static_cast<double>(n);
        const double cs = std::cos(t), sn = std::sin(t);
        out.push_back({e.center.x + cs * e.major.x + sn * e.minor.x, e.center.y + cs * e.major.y + sn * e.minor.y});
    }
    if (sweep >= 2.0 * M_PI - 1e-12) out.back() = out.front();
    return out;
}

// A spline whose numbers are all usable: knots that fit the control points, positive weights.
bool is_sound(const Spline& s) {
    const std::size_t n = s.control.size();
    const int p = s.degree;
    if (p < 1 || p > MAX_DEGREE || n < static_cast<std::size_t>(p) + 1) return false;
    if (s.knots.size() != n + p + 1 || s.weights.size() != n) return false;
    if (!all_finite(s.control)) return false;
    if (!std::all_of(s.weights.begin(), s.weights.end(), [](double w) { return std::isfinite(w) && w > 0.0; }))
        return false;
    if (!std::all_of(s.knots.begin(), s.knots.end(), [](double k) { return std::isfinite(k); })) return false;
    if (!std::is_sorted(s.knots.begin(), s.knots.end())) return false;
    return s.knots[p] < s.knots[n];
}

std::vector<double> clamped_knots(std::size_t n, int p) {
    std::vector<double> k(n + p + 1, 0.0);
    const std::size_t inner = n - p;  // number of spans
    for (std::size_t i = 0; i < k.size(); ++i) {
        const double v = static_cast<double>(
            std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(i) - p, 0, static_cast<std::ptrdiff_t>(inner)));
        k[i] = v / static_cast<double>(inner);
    }
    return k;
}

// A control point in homogeneous form (w x, w y, w).
using Homogeneous = std::array<double, 3>;
using Bezier = std::array<Homogeneous, MAX_DEGREE + 1>;

Point projected(const Homogeneous& h) { return {h[0] / h[2], h[1] / h[2]}; }

Homogeneous mix(const Homogeneous& a, const Homogeneous& b, double t) {
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
}

// The blossom of span k at parameters us[0..p-1]: de Boor's algorithm with its own parameter
// on every level. With every parameter equal to u it is the point at u.
Homogeneous blossom(const Spline& s, std::size_t k, const std::array<double, MAX_DEGREE>& us) {
    const int p = s.degree;
    Bezier d{};
    for (int j = 0; j <= p; ++j) {
        const std::size_t i = j + k - p;
        const double w = s.weights[i];
        d[j] = {s.control[i].x * w, s.control[i].y * w, w};
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const std::size_t i = j + k - p;
            d[j] = mix(d[j - 1], d[j], (us[r - 1] - s.knots[i]) / (s.knots[i + p - r + 1] - s.knots[i]));
        }
    }
    return d[p];
}

// The rational Bezier form of knot span k: control point i is the blossom at p - i copies of
// the span's start and i copies of its end.
Bezier span_bezier(const Spline& s, std::size_t k) {
    Bezier b{};
    for (int i = 0; i <= s.degree; ++i) {
        std::array<double, MAX_DEGREE> us{};
        for (int j = 0; j < s.degree; ++j) us[j] = j < s.degree - i ? s.knots[k] : s.knots[k + 1];
        b[i] = blossom(s, k, us);
    }
    return b;
}

// de Casteljau halves of a Bezier of degree p.
std::pair<Bezier, Bezier> halves(const Bezier& b, int p) {
    Bezier left{}, right{}, work = b;
    for (int r = 0; r <= p; ++r) {
        left[r] = work[0];
        right[p - r] = work[p - r];
        for (int j = 0; j < p - r; ++j) work[j] = mix(work[j], work[j + 1], 0.5);
    }
    return {left, right};
}

// With positive weights the curve lies in the hull of its control points, so when they all lie
// within tol of the chord, so does the curve.
bool is_flat(const Bezier& b, int p, double tol) {
    const Point a = projected(b[0]), z = projected(b[p]);
    for (int i = 1; i < p; ++i)
        if (!(seg_dist(projected(b[i]), a, z) <= tol)) return false;
    return true;
}

// Appends the points after the first of a Bezier piece, halving it until it is flat.
bool append_bezier(const Bezier& b, int p, double tol, int depth, Polyline& out, PointLimit& limit) {
    if (!limit.allows(static_cast<double>(out.size()))) return false;
    if (depth < MAX_DEPTH && !is_flat(b, p, tol)) {
        const auto [left, right] = halves(b, p);
        return append_bezier(left, p, tol, depth + 1, out, limit) &&
               append_bezier(right, p, tol, depth + 1, out, limit);
    }
    out.push_back(projected(b[p]));
    return finite(out.back());
}

// The basis functions of degree p that are non-zero at u in span k.
std::vector<double> basis(const std::vector<double>& U, std::size_t k, double u, int p) {
    std::vector<double> N(p + 1, 0.0), left(p + 1, 0.0), right(p + 1, 0.0);
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U[k + 1 - j];
        right[j] = U[k + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double tmp = N[r] / (right[r + 1] + left[j - r]);
            N[r] = saved + right[r + 1] * tmp;
            saved = left[j - r] * tmp;
        }
        N[j] = saved;
    }
    return N;
}

std::size_t find_span(const std::vector<double>& U, std::size_t n, int p, double u) {
    if (u >= U[n]) return n - 1;
    auto it = std::upper_bound(U.begin() + p, U.begin() + n + 1, u);
    return static_cast<std::size_t>(it - U.begin()) - 1;
}

Spline polyline_spline(const std::vector<Point>& pts) {
    Spline s{1, clamped_knots(pts.size(), 1), pts, std::vector<double>(pts.size(), 1.0), {}};
    return s;
}

}  // namespace

Spline interpolate_fit_points(const std::vector<Point>& fit_in, int degree) {
    const Polyline fit = dedupe(fit_in, 1e-12);
    const std::size_t m = fit.size();
    if (m < 2 || !all_finite(fit)) return {};
    const int q = std::clamp(degree, 1, static_cast<int>(std::min<std::size_t>(m - 1, 3)));
    if (q == 1) return polyline_spline(fit);

    // Chord-length parameters and averaged knots.
    std::vector<double> ub(m, 0.0);
    double total = 0.0;
    for (std::size_t i = 1; i < m; ++i) total += dist(fit[i - 1], fit[i]);
    if (!(total > 0.0) || !std::isfinite(total)) return {};
    for (std::size_t i = 1; i < m; ++i) ub[i] = ub[i - 1] + dist(fit[i - 1], fit[i]) / total;
    ub[m - 1] = 1.0;
    std::vector<double> U(m + q + 1, 0.0);
    for (std::size_t j = 1; j + q < m; ++j) {
        double sum = 0.0;
        for (std::size_t i = j; i < j + q; ++i) sum += ub[i];
        U[j + q] = sum / q;
    }
    for (std::size_t j = m; j < m + q + 1; ++j) U[j] = 1.0;

    // Banded system: row k holds the basis functions at ub[k].
    const std::size_t w = 2 * q + 1;
    std::vector<double> A(m * w, 0.0);
    auto at = [&](std::size_t i, std::size_t j) -> double& { return A[i * w + (j + q - i)]; };
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t span = find_span(U, m, q, ub[k]);
        const auto N = basis(U, span, ub[k], q);
        for (int j = 0; j <= q; ++j) {
            const std::size_t col = span - q + j;
            if (N[j] == 0.0) continue;
            if (col + q < k || col > k + q) return polyline_spline(fit);
            at(k, col) = N[j];
        }
    }
    std::vector<Point> rhs = fit;
    for (std::size_t k = 0; k < m; ++k) {
        const double piv = at(k, k);
        if (std::abs(piv) < 1e-300) return polyline_spline(fit);
        for (std::size_t i = k + 1; i < std::min(m, k + q + 1); ++i) {
            const double f = at(i, k) / piv;
            if (f == 0.0) continue;
            for (std::size_t j = k; j < std::min(m, k + q + 1); ++j) at(i, j) -= f * at(k, j);
            rhs[i].x -= f * rhs[k].x;
            rhs[i].y -= f * rhs[k].y;
        }
    }
    std::vector<Point> ctrl(m);
    for (std::size_t k = m; k-- > 0;) {
        Point s = rhs[k];
        for (std::size_t j = k + 1; j < std::min(m, k + q + 1); ++j) {
            s.x -= at(k, j) * ctrl[j].x;
            s.y -= at(k, j) * ctrl[j].y;
        }
        ctrl[k] = {s.x / at(k, k), s.y / at(k, k)};
    }
    return Spline{q, std::move(U), std::move(ctrl), std::vector<double>(m, 1.0), {}};
}

Polyline flatten_spline(const Spline& in, double tol, PointLimit& limit) {
    Spline s = in;
    if (s.control.empty() && !s.fit.empty()) {
        if (!limit.allows(static_cast<double>(s.fit.size()))) return {};
        s = interpolate_fit_points(s.fit, s.degree);
    }
    if (s.weights.size() != s.control.size()) s.weights.assign(s.control.size(), 1.0);
    if (s.knots.empty() && s.degree >= 1 && s.control.size() > static_cast<std::size_t>(s.degree))
        s.knots = clamped_knots(s.control.size(), s.degree);
    if (!is_sound(s)) return {};

    Polyline out;
    for (std::size_t k = s.degree; k < s.control.size(); ++k) {
        if (!(s.knots[k] < s.knots[k + 1])) continue;
        const Bezier b = span_bezier(s, k);
        if (out.empty()) out.push_back(projected(b[0]));
        if (!append_bezier(b, s.degree, tol, 0, out, limit)) return {};
    }
    if (!all_finite(out)) return {};
    return out;
}

Polyline flatten_spline(const Spline& s, double tol) {
    PointLimit limit;
    return flatten_spline(s, tol, limit);
}

Polyline flatten(const Shape& shape, double tol) {
    PointLimit limit;
    return flatten(shape, tol, limit);
}

Polyline flatten(const Shape& shape, double tol, PointLimit& limit) {
    struct Visitor {
        double tol;
        PointLimit& limit;
        Polyline operator()(const Line& l) const { return flatten_line(l); }
        Polyline operator()(const Poly& p) const { return flatten_poly(p, tol, limit); }
        Polyline operator()(const Arc& a) const { return flatten_arc(a, tol, limit); }
        Polyline operator()(const Circle& c) const { return flatten_circle(c, tol, limit); }
        Polyline operator()(const Ellipse& e) const { return flatten_ellipse(e, tol, limit); }
        Polyline operator()(const Spline& s) const { return flatten_spline(s, tol, limit); }
        Polyline operator()(const Insert&) const { return {}; }
    };
    if (!(tol > 0.0) || !std::isfinite(tol)) return {};
    Polyline out = std::visit(Visitor{tol, limit}, shape);
    if (!all_finite(out)) return {};
    return out;
}

}  // namespace geometry::dxf
