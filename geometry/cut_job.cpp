/*
 * Takes cut objects through to G-code: their world contours are compensated and gathered, planned
 * into a path, and that path feeds the G-code, the time estimate and the area check. The functions
 * keep no state between calls, so the same CutSettings must go to planning, G-code and summary for
 * their results to agree. A kerf failure costs one object its compensation and the job goes on,
 * while a line that is not ASCII stops the file text with an exception.
 */
#include "cut_job.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "gcode.h"
#include "kerf.h"

namespace geometry {

namespace {

std::string one_decimal(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    std::string s(buf, r.ptr);
    // A small negative such as -0.04 is printed as "-0.0"; the sign is dropped for display.
    return s == "-0.0" ? "0.0" : s;
}

std::string two_digits(long long v) {
    std::string s = std::to_string(v);
    if (s.size() < 2) s.insert(s.begin(), '0');
    return s;
}

}  // namespace

void place_new(CutObject& obj, double area_w, double area_h) {
    const Point size = obj.size();
    // The size is that of the scaled and rotated object, because x and y place the lower left of
    // its transformed box: 100 mm wide on a 600 mm area gives x = 250.
    obj.x = (area_w - size.x) / 2.0;
    obj.y = (area_h - size.y) / 2.0;
}

Polys object_contours(const CutObject& obj, double kerf, const LogFn& log) {
    Polys world = obj.world();
    if (kerf == 0.0) return world;
    try {
        return apply_kerf(world, kerf);
    } catch (const std::exception& ex) {
        // An empty std::function throws when called, which here would escape from the handler and
        // lose the fallback contours.
        if (log) log("Kerf ne uspea za " + obj.name + ": " + ex.what());
        return world;
    }
}

Polys cut_contours(const std::vector<CutObject>& objects, double kerf, const LogFn& log) {
    Polys all;
    for (const CutObject& obj : objects) {
        Polys c = object_contours(obj, kerf, log);
        // The contours in c are not needed again, so the polylines are moved instead of copied.
        all.insert(all.end(), std::make_move_iterator(c.begin()), std::make_move_iterator(c.end()));
    }
    return all;
}

CutPath plan_cut(const Polys& contours, const CutSettings& s) {
    if (contours.empty()) return {};
    return plan_path(contours, {s.start_x, s.start_y}, s.return_home, s.mode, s.margin);
}

std::vector<std::string> cut_gcode(const CutPath& segs, const CutSettings& s) {
    return make_gcode(segs, s.feed, s.dwell, s.start_code, s.end_code);
}

namespace {

constexpr double AREA_SLACK = 0.01;  // path points this close outside the area are inside

bool outside_area(const CutPath& segs, const CutSettings& s) {
    const auto outside = [&](const Point& p) {
        // With area_w at 600, x = 600.005 still counts as inside and 600.02 does not. Testing
        // points is enough for straight moves, since a line between two points of a rectangle
        // stays within it.
        return p.x < -AREA_SLACK || p.y < -AREA_SLACK || p.x > s.area_w + AREA_SLACK || p.y > s.area_h + AREA_SLACK;
    };
    return std::any_of(segs.begin(), segs.end(),
                       [&](const Segment& seg) { return std::any_of(seg.pts.begin(), seg.pts.end(), outside); });
}

}  // namespace

double estimate_minutes(const CutPath& segs, const CutSettings& s, const MotionSettings& m) {
    return motion_minutes(segs, s.feed, s.dwell, m);
}

PlanSummary summarize(const CutPath& segs, const CutSettings& s, const MotionSettings& m) {
    return {path_length(segs), estimate_minutes(segs, s, m), outside_area(segs, s)};
}

std::string whole_mm(double length) { return std::to_string(std::llrint(std::nearbyint(length))); }

std::string gcode_file_text(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Where char is signed, a byte such as 0xC4 is negative and would not compare greater than
        // 0x7F without the cast.
        const auto bad =
            std::find_if(lines[i].begin(), lines[i].end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
        if (bad != lines[i].end()) {
            throw std::runtime_error("G-kodot mora da bide ASCII, a redot " + std::to_string(i + 1) +
                                     " ima drug znak: " + lines[i]);
        }
        text += lines[i];
        text += '\n';
    }
    return text;
}

std::string fmt_time(double minutes) {
    // nearbyint rounds halves to even under the default rounding mode.
    const long long total = std::llrint(std::nearbyint(minutes * 60.0));
    // The total is rounded before it is split, so carries come out right: 59.995 minutes is 3599.7
    // s, becomes 3600 and prints as 1:00:00.
    const long long h = total / 3600;
    const long long m = total % 3600 / 60;
    const long long sec = total % 60;
    if (h != 0) return std::to_string(h) + ":" + two_digits(m) + ":" + two_digits(sec);
    return std::to_string(m) + ":" + two_digits(sec);
}

std::string imported_line(const std::string& name, const Point& size, size_t contours) {
    return "Vneseno: " + name + "  (" + one_decimal(size.x) + " x " + one_decimal(size.y) + " mm, " +
           std::to_string(contours) + " konturi)";
}

std::string traced_line(const std::string& name, const Point& size, size_t contours) {
    return "Kontura od slika: " + name + "  (" + one_decimal(size.x) + " x " + one_decimal(size.y) + " mm, " +
           std::to_string(contours) + " konturi)";
}

std::string dropped_line(int dropped) {
    return "  Ignorirani " + std::to_string(dropped) +
           " otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go presece materijalot.";
}

}  // namespace geometry
