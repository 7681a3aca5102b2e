/*
 * Turns a cut path into text lines for a GRBL controller. The segments are first flattened into
 * one point list, which serves both the length and the moves. Coordinates, feed and dwell go
 * through one formatter, so the output is the same under any locale. The fixed preamble and the
 * start code come first, then the moves with an optional dwell after the first one, then the end
 * code.
 */
#include "gcode.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace geometry {

namespace {

// std::to_chars is correctly rounded and ignores the locale, unlike printf under a
// locale with a decimal comma.
std::string fixed(double v, int decimals) {
    // The largest double has 309 digits before the point, so 512 bytes also leave room for the
    // sign and the few decimals used here.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) return "nan";
    return {buf, r.ptr};
}

std::string trimmed(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

// The non-empty, trimmed lines of an operator's code text (any of \n, \r\n, \r ends a line).
std::vector<std::string> code_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        const std::string line =
            trimmed(std::string_view(text).substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (!line.empty()) out.push_back(line);
        if (end == std::string::npos) break;
        // A "\r\n" pair counts as one break: in "M3\r\nM5" the break is found at 2 and scanning
        // resumes at 4.
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

std::string whole(double v) {
    std::string s = fixed(v, 0);
    return s == "-0" ? "0" : s;
}

std::string move_to(const Point& p) { return "G1 X" + _f(p.x) + " Y" + _f(p.y); }

}  // namespace

Polyline path_points(const CutPath& segs) {
    Polyline all;
    for (const Segment& s : segs) all.insert(all.end(), s.pts.begin(), s.pts.end());
    // Merging after the segments are joined also removes the point repeated where one segment ends
    // and the next begins.
    return dedupe(all);
}

double path_length(const CutPath& segs) {
    const Polyline pts = path_points(segs);
    double len = 0.0;
    for (size_t i = 1; i < pts.size(); ++i) len += dist(pts[i - 1], pts[i]);
    return len;
}

std::string _f(double v) {
    std::string s = fixed(v, 3);
    // For example, -0.0004 rounds to "-0.000".
    if (s == "-0.000") s = "0.000";
    return s;
}

std::vector<std::string> make_gcode(const CutPath& segs, double feed, double dwell, const std::string& start_code,
                                    const std::string& end_code) {
    std::vector<std::string> lines{"(Volmarin)", "G21", "G90", "G17", "G94"};
    const std::vector<std::string> head = code_lines(start_code);
    lines.insert(lines.end(), head.begin(), head.end());
    const Polyline pts = path_points(segs);
    // Without points the result is just the preamble and the start code.
    if (pts.empty()) return lines;
    // F is modal, so the later moves keep this feed without repeating it.
    lines.push_back(move_to(pts.front()) + " F" + whole(feed));
    if (dwell > 0.0) lines.push_back("G4 P" + fixed(dwell, 1));
    std::string last;
    for (size_t i = 1; i < pts.size(); ++i) {
        std::string line = move_to(pts[i]);
        // The printed text is compared, not the points: 1.0001 and 1.0004 both print as 1.000 and
        // give one move.
        if (line == last) continue;
        last = line;
        lines.push_back(std::move(line));
    }
    const std::vector<std::string> tail = code_lines(end_code);
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

}  // namespace geometry
