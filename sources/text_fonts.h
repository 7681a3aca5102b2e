// The font set that lays out one line of a text: the letter font, the symbol font at symbol
// scale and the inserted drawings, all measured in the letter font's pixels (Y down).
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "polyline.h"
#include "text_symbols.h"

namespace sources {

// An inserted drawing: mm, Y up, its box's lower-left corner at (0, 0).
struct InsertRecord {
    std::string name;  // the file it came from; nothing reads it
    geometry::Polys polys;
};
using Inserts = std::map<char32_t, InsertRecord>;

// The "inserts" object of a text parameters record. Entries whose key is not one character or
// whose record cannot be read are left out.
Inserts inserts_from_json(const nlohmann::ordered_json& j);

// Where an inserted drawing goes: its left x and the baseline, in font pixels.
struct InsertPlace {
    char32_t ch;
    double x;
    double y;
};

// One laid-out line: glyph outlines, insert places and the ink rectangle (null when empty).
struct LinePath {
    QPainterPath path;
    std::vector<InsertPlace> places;
    QRectF rect;
};

// The font and metrics one run is drawn with, and the text as drawn.
struct RunFont {
    const QFont* font;
    const QFontMetricsF* fm;
    QString text;
};

class _Fonts {
 public:
    // `font` is the letter font with its letter spacing set; `cap` its cap height in pixels.
    _Fonts(const QFont& font, double sym_scale, Inserts inserts, double cap);

    QFont font;
    QFontMetricsF fm;
    QFont sym;
    QFontMetricsF sfm;
    Inserts inserts;
    double ins_h;  // height of an inserted drawing
    double bear;   // side bearing on each side of an inserted drawing

    RunFont _run(bool sym, std::u32string_view t) const;
    // Width of the drawing scaled to ins_h; 0 when there is none or it has no height.
    double ins_width(char32_t ch) const;
    double _adv(RunKind kind, std::u32string_view t) const;
    double advance(std::u32string_view text) const;
    // Lays out one line with the left end of its baseline at (x, y).
    LinePath path(double x, double y, std::u32string_view text) const;

 private:
    double letter_spacing() const;
};

}  // namespace sources
