/*
 * Cuts a text record into parts by generating contours again for one span of characters at a time,
 * so that each part keeps its place in the whole text. The span finders work within single lines
 * and count code points, the units in which make_text_polys takes its selection. Letters are then
 * compared with the pieces of the whole text and shifted onto a matching one. The beam works the
 * other way round: make_text_polys calls add_base to join contours it has finished.
 */
#include "text_parts.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "geos.h"
#include "kerf.h"
#include "text_area.h"
#include "text_fields.h"
#include "text_symbols.h"
#include "text_tool.h"

namespace sources {

using geometry::Box;
using geometry::Polyline;
using geometry::Polys;
using nlohmann::ordered_json;
namespace geos = geometry::geos;

namespace {

constexpr double SNAP_TOL = 0.05;  // mm

struct Span {
    std::size_t a;
    std::size_t b;
};

// Trims blanks at both ends but keeps those inside: "  ab c " gives {2, 6}, and a blank line gives
// no span.
std::vector<Span> line_spans(std::u32string_view line) {
    std::size_t a = 0;
    while (a < line.size() && is_blank(line[a])) ++a;
    std::size_t b = line.size();
    while (b > a && is_blank(line[b - 1])) --b;
    if (a == b) return {};
    return {{a, b}};
}

// Runs of blanks only separate: "ab  c" gives {0, 2} and {4, 5}.
std::vector<Span> word_spans(std::u32string_view line) {
    std::vector<Span> out;
    for (std::size_t i = 0; i < line.size();) {
        if (is_blank(line[i])) {
            ++i;
            continue;
        }
        const std::size_t a = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        out.push_back({a, i});
    }
    return out;
}

std::vector<Span> letter_spans(std::u32string_view line) {
    std::vector<Span> out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!is_blank(line[i])) out.push_back({i, i + 1});
    }
    return out;
}

using SpanFn = std::vector<Span> (*)(std::u32string_view);

SpanFn spans_of(std::string_view kind) {
    if (kind == "lines") return line_spans;
    if (kind == "words") return word_spans;
    if (kind == "letters") return letter_spans;
    throw std::invalid_argument("split_parts: unknown kind " + std::string(kind));
}

// The boxes of the outer rings of the whole text's pieces, without a beam.
std::vector<Box> snap_targets(ordered_json p) {
    // A beam would fuse the letters it touches into one piece, leaving no box of a single letter
    // to match.
    p["base"] = false;
    Polys closed;
    for (Polyline& line : make_text_polys(p)) {
        if (geometry::is_closed(line)) closed.push_back(std::move(line));
    }
    const geos::Context ctx;
    std::vector<Box> out;
    for (const geometry::Piece& piece : geometry::_build_pieces(ctx, closed)) out.push_back(geometry::_bb(piece.outer));
    return out;
}

ordered_json part_record(ordered_json p, std::u32string_view chars) {
    p["text"] = to_utf8(chars);
    // Contours generated later from the part's record would otherwise get a beam of their own.
    p["base"] = false;
    p["align"] = 0;
    return p;
}

}  // namespace

std::vector<TextPart> split_parts(const ordered_json& p, std::string_view kind) {
    const SpanFn spans = spans_of(kind);
    const bool letters = kind == "letters";
    const std::vector<Box> targets = letters ? snap_targets(p) : std::vector<Box>{};
    // Split the same way as in make_text_polys, so i and the spans point at the characters it lays
    // out.
    const std::vector<std::u32string> lines = split_lines(to_u32(p.at("text").get<std::string>()));
    std::vector<TextPart> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (const Span& s : spans(lines[i])) {
            Polys polys = make_text_polys(p, TextSelect{i, s.a, s.b});
            if (polys.empty()) continue;
            if (letters && !targets.empty()) polys = _snap(polys, targets);
            out.push_back({part_record(p, std::u32string_view(lines[i]).substr(s.a, s.b - s.a)), std::move(polys)});
        }
    }
    return out;
}

// The box compared is that of the whole letter, so one made of separate pieces, like "i", normally
// finds no match and comes back unmoved. Of two targets equally near, the first is taken.
Polys _snap(const Polys& polys, const std::vector<Box>& targets) {
    const Box b = geometry::bbox(polys);
    const double w = b.max_x - b.min_x;
    const double h = b.max_y - b.min_y;
    std::optional<double> best;
    for (const Box& t : targets) {
        const bool same = std::abs((t.max_x - t.min_x) - w) <= SNAP_TOL &&
                          std::abs((t.max_y - t.min_y) - h) <= SNAP_TOL && std::abs(t.min_y - b.min_y) <= SNAP_TOL;
        if (!same) continue;
        const double dx = t.min_x - b.min_x;
        // A letter 10 mm wide may move by 0.3 mm but not by 6, since the limit is 5; this keeps it
        // from jumping to an equal letter further along the line.
        if (std::abs(dx) < 0.5 * w && (!best || std::abs(dx) < std::abs(*best))) best = dx;
    }
    if (!best) return polys;
    Polys out = polys;
    for (Polyline& line : out) {
        for (geometry::Point& pt : line) pt.x += *best;
    }
    return out;
}

Polys add_base(const Polys& polys, double baseline, const ordered_json& p) {
    std::vector<text_area::Island> islands = text_area::islands_of(polys);
    if (islands.empty()) return polys;
    const Box text = geometry::bbox(polys);
    const double margin = p.value(std::string(TEXT_BASE_MARGIN.key), TEXT_BASE_MARGIN.def);
    // Y points up: with the baseline at -20, height 5, overlap 1, margin 2 and text from x = 0 to
    // 50, the beam runs from (-2, -25) to (52, -19).
    const Box beam{text.min_x - margin, baseline - p.value(std::string(TEXT_BASE_H.key), TEXT_BASE_H.def),
                   text.max_x + margin, baseline + p.value(std::string(TEXT_BASE_OVERLAP.key), TEXT_BASE_OVERLAP.def)};
    // A margin that eats the whole width, or a beam without height, leaves no beam to join.
    if (beam.max_x > beam.min_x && beam.max_y > beam.min_y) {
        const geos::Context ctx;
        text_area::absorb(ctx, islands, ctx.rectangle(beam));
    }
    return text_area::rings_of(islands);
}

}  // namespace sources
