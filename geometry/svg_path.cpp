#include "svg_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "svg_number.h"

namespace geometry::svg {

namespace {

// Angle from (ux, uy) to (vx, vy), in (-pi, pi].
double angle_between(double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

}  // namespace

void PathBuilder::move_to(const Point& p) {
    std::optional<Point> start;
    if (current_) start = from();
    segs_.push_back(MoveSeg{start, px(p)});
    current_ = p;
    subpath_start_ = p;
}

void PathBuilder::line_to(const Point& p) {
    segs_.push_back(LineSeg{from(), px(p)});
    current_ = p;
}

void PathBuilder::quad_to(const Point& c, const Point& p) {
    segs_.push_back(QuadSeg{from(), px(c), px(p)});
    current_ = p;
}

void PathBuilder::cubic_to(const Point& c1, const Point& c2, const Point& p) {
    segs_.push_back(CubicSeg{from(), px(c1), px(c2), px(p)});
    current_ = p;
}

void PathBuilder::close() {
    if (!current_) return;
    segs_.push_back(CloseSeg{from(), px(subpath_start_)});
    current_ = subpath_start_;
}

void PathBuilder::arc_to(double rx, double ry, double x_axis_degrees, bool large_arc, bool sweep, const Point& p) {
    const Point p0 = current();
    if (p0 == p) return;  // an arc between equal ends is left out
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0.0 || ry == 0.0) return line_to(p);

    const double phi = std::fmod(x_axis_degrees, 360.0) * std::numbers::pi / 180.0;
    const double cp = std::cos(phi), sp = std::sin(phi);
    const double hx = (p0.x - p.x) / 2, hy = (p0.y - p.y) / 2;
    // end point relative to the midpoint, in the ellipse's own axes, over the radii
    double X = (cp * hx + sp * hy) / rx;
    double Y = (-sp * hx + cp * hy) / ry;
    const double lambda = X * X + Y * Y;
    if (!(lambda > 0.0) || !std::isfinite(lambda)) return line_to(p);
    if (lambda > 1.0) {  // radii too small to reach: scale them up until they just do
        const double s = std::sqrt(lambda);
        rx *= s, ry *= s, X /= s, Y /= s;
    }
    const double sign = large_arc != sweep ? 1.0 : -1.0;
    const double coef = lambda >= 1.0 ? 0.0 : sign * std::sqrt((1.0 - lambda) / lambda);
    const double ccx = coef * rx * Y, ccy = -coef * ry * X;  // centre in the ellipse's axes
    ArcSeg arc;
    arc.start = from();
    arc.end = px(p);
    arc.centre = {cp * ccx - sp * ccy + (p0.x + p.x) / 2, sp * ccx + cp * ccy + (p0.y + p.y) / 2};
    arc.rx = rx, arc.ry = ry, arc.phi = phi;
    const double ux = X - ccx / rx, uy = Y - ccy / ry, vx = -X - ccx / rx, vy = -Y - ccy / ry;
    arc.theta = std::atan2(uy, ux);
    double dtheta = angle_between(ux, uy, vx, vy);
    if (!sweep && dtheta > 0) dtheta -= 2 * std::numbers::pi;
    if (sweep && dtheta < 0) dtheta += 2 * std::numbers::pi;
    arc.dtheta = dtheta;
    arc.xf = ctm_;
    if (!std::isfinite(arc.centre.x) || !std::isfinite(arc.centre.y) || !std::isfinite(arc.dtheta)) return line_to(p);
    segs_.push_back(arc);
    current_ = p;
}

namespace {

bool is_command(char c) {
    switch (c) {
        case 'M':
        case 'm':
        case 'Z':
        case 'z':
        case 'L':
        case 'l':
        case 'H':
        case 'h':
        case 'V':
        case 'v':
        case 'C':
        case 'c':
        case 'S':
        case 's':
        case 'Q':
        case 'q':
        case 'T':
        case 't':
        case 'A':
        case 'a':
            return true;
        default:
            return false;
    }
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
char upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
Point reflect(const Point& ctrl, const Point& about) { return {2 * about.x - ctrl.x, 2 * about.y - ctrl.y}; }

// Walks path data, one command instance at a time, feeding a PathBuilder.
class PathParser {
 public:
    PathParser(std::string_view d, PathBuilder& out) : scan_(d), out_(out) {}

    void run() {
        char cmd = 0;
        while (!scan_.at_end()) {
            const char c = scan_.peek();
            if (is_command(c)) {
                scan_.advance();
                if (cmd == 0 && upper(c) != 'M') return;  // data must begin with a move
                cmd = c;
            } else if (cmd == 0 || upper(cmd) == 'Z') {
                return;  // numbers without a command to repeat
            }
            if (!step(cmd)) return;
            if (upper(cmd) == 'M') cmd = is_lower(cmd) ? 'l' : 'L';  // pairs after a move are lines
        }
    }

 private:
    std::optional<Point> pair(bool relative) {
        const auto x = scan_.number();
        if (!x) return std::nullopt;
        const auto y = scan_.number();
        if (!y) return std::nullopt;
        const Point base = relative ? out_.current() : Point{};
        return Point{base.x + *x, base.y + *y};
    }

    std::optional<double> coord(bool relative, double base) {
        const auto v = scan_.number();
        if (!v) return std::nullopt;
        return relative ? base + *v : *v;
    }

    // Executes one instance of `cmd`; false on a syntax error.
    bool step(char cmd) {
        const bool rel = is_lower(cmd);
        const char kind = upper(cmd);
        std::optional<Point> ctrl;  // the control point a following S or T may reflect
        bool ok = true;
        switch (kind) {
            case 'Z':
                out_.close();
                break;
            case 'M':
            case 'L':
            case 'H':
            case 'V':
                ok = line_command(kind, rel);
                break;
            case 'C':
            case 'S':
                ok = (ctrl = cubic_command(kind, rel)).has_value();
                break;
            case 'Q':
            case 'T':
                ok = (ctrl = quad_command(kind, rel)).has_value();
                break;
            case 'A':
                ok = arc_command(rel);
                break;
            default:
                ok = false;
        }
        last_kind_ = ctrl ? kind : 0;
        last_ctrl_ = ctrl.value_or(Point{});
        return ok;
    }

    bool line_command(char kind, bool rel) {
        const Point cur = out_.current();
        std::optional<Point> p;
        if (kind == 'H') {
            if (const auto x = coord(rel, cur.x)) p = Point{*x, cur.y};
        } else if (kind == 'V') {
            if (const auto y = coord(rel, cur.y)) p = Point{cur.x, *y};
        } else {
            p = pair(rel);
        }
        if (!p) return false;
        if (kind == 'M')
            out_.move_to(*p);
        else
            out_.line_to(*p);
        return true;
    }

    // The first control point of a smooth curve: the last one mirrored, when the previous
    // command was of the same family.
    Point reflected(std::string_view family) const {
        const Point cur = out_.current();
        return last_was(family) ? reflect(last_ctrl_, cur) : cur;
    }

    // Returns the second control point, or empty on a syntax error.
    std::optional<Point> cubic_command(char kind, bool rel) {
        const auto c1 = kind == 'S' ? std::optional<Point>(reflected("CS")) : pair(rel);
        const auto c2 = c1 ? pair(rel) : std::nullopt;
        const auto p = c2 ? pair(rel) : std::nullopt;
        if (!p) return std::nullopt;
        out_.cubic_to(*c1, *c2, *p);
        return c2;
    }

    // Returns the control point, or empty on a syntax error.
    std::optional<Point> quad_command(char kind, bool rel) {
        const auto c = kind == 'T' ? std::optional<Point>(reflected("QT")) : pair(rel);
        const auto p = c ? pair(rel) : std::nullopt;
        if (!p) return std::nullopt;
        out_.quad_to(*c, *p);
        return c;
    }

    bool arc_command(bool rel) {
        const auto rx = scan_.number();
        const auto ry = rx ? scan_.number() : std::nullopt;
        const auto rot = ry ? scan_.number() : std::nullopt;
        const auto large = rot ? scan_.flag() : std::nullopt;
        const auto sweep = large ? scan_.flag() : std::nullopt;
        const auto p = sweep ? pair(rel) : std::nullopt;
        if (!p) return false;
        out_.arc_to(*rx, *ry, *rot, *large, *sweep, *p);
        return true;
    }

    bool last_was(std::string_view kinds) const {
        return last_kind_ != 0 && kinds.find(last_kind_) != std::string_view::npos;
    }

    NumberScanner scan_;
    PathBuilder& out_;
    char last_kind_ = 0;  // 'C', 'S', 'Q' or 'T' when the last command left a control point
    Point last_ctrl_;
};

}  // namespace

namespace {

// Path data long enough that copying its segments as their list grows costs more than
// counting its command letters first.
constexpr std::size_t LONG_PATH_DATA = 1 << 16;

// The command letters of path data: as many segments as it draws, unless commands repeat
// without their letter (then the list grows as usual).
std::size_t command_letters(std::string_view d) {
    return static_cast<std::size_t>(std::count_if(d.begin(), d.end(), is_command));
}

}  // namespace

void parse_path_data(std::string_view d, PathBuilder& out) {
    if (d.size() > LONG_PATH_DATA) out.reserve(command_letters(d));
    PathParser(d, out).run();
}

}  // namespace geometry::svg
