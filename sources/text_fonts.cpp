/*
 * Measures and draws one line of text that mixes letters, symbols and inserted drawings. The text
 * is split into runs, and each run is advanced by the same _adv() whether the line is only
 * measured or also laid out, so advance() and path() agree on its width. Glyphs end up as outlines
 * in a painter path, while a drawing yields only a place that the caller fills with its contours.
 */
#include "text_fonts.h"

#include <algorithm>
#include <cmath>

namespace sources {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;

namespace {

// Throws a JSON exception on a point with fewer than two values or with a value that is not a
// number; inserts_from_json catches it for each drawing.
Polys polys_from_json(const nlohmann::ordered_json& j) {
    Polys out;
    for (const auto& line : j) {
        Polyline pts;
        pts.reserve(line.size());
        for (const auto& pt : line) pts.push_back({pt.at(0).get<double>(), pt.at(1).get<double>()});
        out.push_back(std::move(pts));
    }
    return out;
}

// The letter font must have its size set in pixels, since pixelSize() is -1 for a font sized in
// points. A size of 101 at 50 % gives 50.5 and rounds to 50; the floor of 1 is there because Qt
// rejects a pixel size of 0.
QFont symbol_font(const QFont& letters, double sym_scale) {
    QFont sym{QString::fromUtf8(SYMBOL_FONT.data(), static_cast<qsizetype>(SYMBOL_FONT.size()))};
    sym.setBold(letters.bold());
    sym.setItalic(letters.italic());
    sym.setLetterSpacing(QFont::AbsoluteSpacing, letters.letterSpacing());
    // nearbyint rounds halves to even in the default rounding mode.
    const double px = std::nearbyint(letters.pixelSize() * sym_scale / 100.0);
    sym.setPixelSize(std::max(1, static_cast<int>(px)));
    return sym;
}

}  // namespace

Inserts inserts_from_json(const nlohmann::ordered_json& j) {
    Inserts out;
    if (!j.is_object()) return out;
    for (const auto& [key, rec] : j.items()) {
        const std::u32string ch = to_u32(key);
        if (ch.size() != 1) continue;
        try {
            out[ch[0]] = {rec.value("name", std::string()), polys_from_json(rec.at("polys"))};
        } catch (const nlohmann::json::exception&) {
            continue;  // an unreadable drawing is left out like one that is missing
        }
    }
    return out;
}

// The members are initialised in the order of their declaration, so sym must stay declared before
// sfm, which measures it. With cap 200 and sym_scale 50, ins_h is 100 and bear is 12: the bearing
// follows the letters, not the symbol scale.
_Fonts::_Fonts(const QFont& letters, double sym_scale, Inserts ins, double cap)
    : font(letters),
      fm(letters),
      sym(symbol_font(letters, sym_scale)),
      sfm(sym),
      inserts(std::move(ins)),
      ins_h(cap * sym_scale / 100.0),
      bear(0.06 * cap) {}

double _Fonts::letter_spacing() const {
    return font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0.0;
}

// The result points into this object's fonts and metrics, so it must not outlive the object.
RunFont _Fonts::_run(bool is_sym, std::u32string_view t) const {
    if (is_sym) {
        const std::u32string drawn = _sym_text(t);
        return {&sym, &sfm, QString::fromUcs4(drawn.data(), static_cast<qsizetype>(drawn.size()))};
    }
    return {&font, &fm, QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size()))};
}

double _Fonts::ins_width(char32_t ch) const {
    const auto it = inserts.find(ch);
    if (it == inserts.end()) return 0.0;
    bool any = false;
    double w = 0.0;
    double h = 0.0;
    for (const Polyline& line : it->second.polys) {
        for (const Point& p : line) {
            // The largest x serves as the width because the drawing's box starts at 0. A drawing
            // of 30 x 60 mm at an ins_h of 100 is 50 pixels wide.
            w = any ? std::max(w, p.x) : p.x;
            h = any ? std::max(h, p.y) : p.y;
            any = true;
        }
    }
    if (!any || !(h > 0.0)) return 0.0;
    return w * ins_h / h;
}

double _Fonts::_adv(RunKind kind, std::u32string_view t) const {
    // Letter spacing is added by hand here; for glyphs horizontalAdvance() already includes it.
    if (kind == RunKind::insert) return ins_width(t.empty() ? U'\0' : t.front()) + 2.0 * bear + letter_spacing();
    const RunFont r = _run(kind == RunKind::symbol, t);
    return r.fm->horizontalAdvance(r.text);
}

double _Fonts::advance(std::u32string_view text) const {
    double sum = 0.0;
    for (const Run& r : _runs(text)) sum += _adv(r.kind, r.text);
    return sum;
}

LinePath _Fonts::path(double x, double y, std::u32string_view text) const {
    LinePath out;
    for (const Run& r : _runs(text)) {
        if (r.kind == RunKind::insert) {
            const double w = ins_width(r.text.front());
            // A drawing without width gets no place, yet x still moves on by its bearings and
            // spacing below, as in advance().
            if (w > 0.0) {
                out.places.push_back({r.text.front(), x + bear, y});
                out.rect = out.rect.united(QRectF(x + bear, y - ins_h, w, ins_h));
            }
        } else {
            const RunFont f = _run(r.kind == RunKind::symbol, r.text);
            out.path.addText(x, y, *f.font, f.text);
        }
        x += _adv(r.kind, r.text);
    }
    const QRectF ink = out.path.boundingRect();
    if (!ink.isNull()) out.rect = out.rect.united(ink);
    return out;
}

}  // namespace sources
