/*
 * Turns a text parameters record into contours by laying it out in font pixels with Y down and
 * then converting to millimetres with Y up. The letter font fixes the scale and the line step;
 * lay_out yields one path for the glyphs and a list of places for the inserts. The path becomes
 * polylines first, then the drawings are united with them, then the beam, and the result is
 * simplified last. A selection takes the same route, but still measures every line, because
 * alignment depends on the widest.
 */
#include "text_tool.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>

#include "geos.h"
#include "import.h"
#include "kerf.h"
#include "text_area.h"
#include "text_outline.h"
#include "text_parts.h"

namespace sources {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using nlohmann::ordered_json;
namespace geos = geometry::geos;

namespace {

constexpr int FONT_PX = 200;  // layout is done at this pixel size, then scaled to mm

// The letter font with its letter spacing, and how font pixels map to millimetres.
struct LetterFont {
    QFont font;
    double cap = 0.0;   // cap height, px
    double k = 0.0;     // mm per px
    double step = 0.0;  // baseline to baseline, px
};

// Scales by the measured cap height: for a height of 20 mm and a cap of 140 px, k is 1/7 mm per
// px, and a spacing of 1 mm becomes 7 px.
LetterFont letter_font(const ordered_json& p) {
    LetterFont lf;
    lf.font = QFont(QString::fromStdString(p.at("family").get<std::string>()));
    lf.font.setPixelSize(FONT_PX);
    lf.font.setBold(p.at("bold").get<bool>());
    lf.font.setItalic(p.at("italic").get<bool>());
    const QFontMetricsF fm(lf.font);
    lf.cap = fm.capHeight();
    // Stands in for a font that reports no usable cap height, which would otherwise make k huge or
    // infinite in the division below.
    if (lf.cap <= 1.0) lf.cap = 0.7 * fm.ascent();
    lf.k = p.at("height").get<double>() / lf.cap;
    lf.font.setLetterSpacing(QFont::AbsoluteSpacing, p.at("spacing").get<double>() / lf.k);
    lf.step = QFontMetricsF(lf.font).lineSpacing() * p.at("line").get<double>() / 100.0;
    return lf;
}

std::vector<std::u32string> text_lines(const ordered_json& p) {
    return split_lines(to_u32(p.at("text").get<std::string>()));
}

// Index of the last line with a non-blank character, 0 when there is none.
std::size_t last_ink_line(const std::vector<std::u32string>& lines) {
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (has_ink_char(lines[i])) return i;
    }
    return 0;
}

// Aligns the ink and not the pen origin, hence the subtracted left edge. With full_w 100 and ink
// 40 wide starting at 3, the shifts are -3 for left, 27 for centre (1) and 57 for right (2).
double line_offset(int align, double full_w, const QRectF& r) {
    if (align == 1) return (full_w - r.width()) / 2.0 - r.left();
    if (align == 2) return full_w - r.width() - r.left();
    return -r.left();
}

double widest(const std::vector<LinePath>& laid) {
    double full_w = 0.0;
    for (const LinePath& l : laid) {
        if (!l.rect.isEmpty()) full_w = std::max(full_w, l.rect.width());
    }
    return full_w;
}

// Where the character at `a` starts in the whole line: the advance of the characters before it,
// with the kerning between the last of them and it, which the line's layout applies.
double select_start(const _Fonts& fonts, std::u32string_view line, std::size_t a) {
    // If "A" advances 135, "V" 130 and the kerned "AV" 250, the V starts at 250 - 130 = 120, not
    // at 135.
    if (a == 0 || a >= line.size()) return fonts.advance(line.substr(0, a));
    return fonts.advance(line.substr(0, a + 1)) - fonts.advance(line.substr(a, 1));
}

// Every line laid out whole, or only the selected characters; moved by its alignment.
struct TextPath {
    QPainterPath path;
    std::vector<InsertPlace> places;
};

TextPath lay_out(const _Fonts& fonts, const std::vector<std::u32string>& lines, double step, int align,
                 const std::optional<TextSelect>& select) {
    std::vector<LinePath> laid;
    laid.reserve(lines.size());
    // Lines outside the selection are laid out too, since their widths count in full_w.
    for (std::size_t i = 0; i < lines.size(); ++i) laid.push_back(fonts.path(0.0, i * step, lines[i]));
    const double full_w = widest(laid);
    TextPath out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (laid[i].rect.isEmpty() || (select && select->line != i)) continue;
        // Taken from the whole line's box, so it must come before laid[i] is replaced by the
        // selected characters, whose own box would align them differently.
        const double dx = line_offset(align, full_w, laid[i].rect);
        if (select) {
            const std::u32string_view line = lines[i];
            const std::size_t a = std::min(select->start, line.size());
            // A start past the line's end or an end before the start gives an empty selection
            // instead of an out-of-range substr.
            const std::size_t b = std::clamp(select->end, a, line.size());
            laid[i] = fonts.path(select_start(fonts, line, a), i * step, line.substr(a, b - a));
        }
        out.path.addPath(laid[i].path.translated(dx, 0.0));
        for (InsertPlace pl : laid[i].places) out.places.push_back({pl.ch, pl.x + dx, pl.y});
    }
    return out;
}

Polys open_of(const Polys& polys) {
    Polys out;
    for (const Polyline& p : polys) {
        if (!geometry::is_closed(p)) out.push_back(p);
    }
    return out;
}

// The drawing moved and scaled onto its place, in mm.
Polys placed_drawing(const Polys& drawing, const InsertPlace& place, double k, double ins_h) {
    double h = 0.0;
    for (const Polyline& line : drawing) {
        for (const Point& pt : line) h = std::max(h, pt.y);
    }
    const double s = ins_h * k / h;
    const Point origin{place.x * k, -place.y * k};
    Polys out = drawing;
    for (Polyline& line : out) {
        for (Point& pt : line) pt = {origin.x + pt.x * s, origin.y + pt.y * s};
    }
    return out;
}

}  // namespace

Polys _add_inserts(const Polys& polys, const std::vector<InsertPlace>& places, const Inserts& inserts, double k,
                   double ins_h) {
    const geos::Context ctx;
    std::vector<text_area::Island> islands = text_area::islands_of(polys);
    // Open lines enclose no area to unite, so they are carried past the islands and appended after
    // the rings.
    Polys open = open_of(polys);
    for (const InsertPlace& place : places) {
        const auto it = inserts.find(place.ch);
        // An insert character without a drawing in the record adds no contours.
        if (it == inserts.end()) continue;
        const Polys drawing = placed_drawing(it->second.polys, place, k, ins_h);
        for (Polyline& line : open_of(drawing)) open.push_back(std::move(line));
        text_area::absorb(ctx, islands, geometry::polys_to_geom(ctx, drawing));
    }
    Polys out = text_area::rings_of(islands);
    out.insert(out.end(), open.begin(), open.end());
    return out;
}

Polys make_text_polys(const ordered_json& p, const std::optional<TextSelect>& select) {
    const LetterFont lf = letter_font(p);
    const _Fonts fonts(lf.font, p.value("sym_scale", TEXT_SYM_SCALE.def),
                       inserts_from_json(p.value("inserts", ordered_json::object())), lf.cap);
    const std::vector<std::u32string> lines = text_lines(p);
    // Blank lines at the end do not count, so the beam sits under the last visible line: index 2,
    // a step of 250 px and k 0.1 give -50 mm. text_baseline repeats this formula, and the two must
    // stay equal.
    const double baseline = -static_cast<double>(last_ink_line(lines)) * lf.step * lf.k;
    const TextPath laid = lay_out(fonts, lines, lf.step, p.at("align").get<int>(), select);
    Polys polys = outline_polys(laid.path, lf.k);
    if (!laid.places.empty()) polys = _add_inserts(polys, laid.places, fonts.inserts, lf.k, fonts.ins_h);
    // Comes after the inserts so that the beam can join them as well as the letters.
    if (p.value("base", TEXT_BASE_DEFAULT) && !select && !polys.empty()) polys = add_base(polys, baseline, p);
    return geometry::simplify(polys, geometry::SIMPLIFY_TOL);
}

double text_baseline(const ordered_json& p) {
    const LetterFont lf = letter_font(p);
    return -static_cast<double>(last_ink_line(text_lines(p))) * lf.step * lf.k;
}

// Blanks, line breaks included, shrink to one space between words and vanish at both ends, because
// a gap is written only when another character follows: " Ana \n Marko " gives "Ana Marko". The
// limit of 20 counts code points, so no character is cut in half.
std::string _text_name(const ordered_json& p) {
    std::u32string name;
    bool gap = false;
    for (const char32_t ch : to_u32(p.at("text").get<std::string>())) {
        if (is_blank(ch)) {
            gap = !name.empty();
            continue;
        }
        if (gap) name.push_back(U' ');
        gap = false;
        name.push_back(is_insert(ch) ? U'\u25A3' : ch);
    }
    if (name.size() > 20) name = name.substr(0, 20) + U"...";
    return "Tekst: " + to_utf8(name);
}

}  // namespace sources
