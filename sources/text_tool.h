// Text to closed cut contours in millimetres: letters in any installed font, symbols from the
// symbol font at their own scale, inserted drawings standing in the text like characters.
// Glyph outlines need a QGuiApplication.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "polyline.h"
#include "text_fields.h"
#include "text_fonts.h"

namespace sources {

// The text parameters record with its defaults, keys in their stored order.
inline const nlohmann::ordered_json DEFAULT_PARAMS = {
    {"text", std::string(TEXT_DEFAULT)},
    {"family", std::string(TEXT_FAMILY_DEFAULT)},
    {"bold", TEXT_BOLD_DEFAULT},
    {"italic", TEXT_ITALIC_DEFAULT},
    {std::string(TEXT_HEIGHT.key), TEXT_HEIGHT.def},
    {std::string(TEXT_SPACING.key), TEXT_SPACING.def},
    {std::string(TEXT_LINE.key), TEXT_LINE.def},
    {"align", TEXT_ALIGN_DEFAULT},
    {"base", TEXT_BASE_DEFAULT},
    {std::string(TEXT_BASE_H.key), TEXT_BASE_H.def},
    {std::string(TEXT_BASE_OVERLAP.key), TEXT_BASE_OVERLAP.def},
    {std::string(TEXT_BASE_MARGIN.key), TEXT_BASE_MARGIN.def},
    {std::string(TEXT_SYM_SCALE.key), TEXT_SYM_SCALE.def},
    {"inserts", nlohmann::ordered_json::object()},
};

// Characters [start, end) of one line (code points; lines are the pieces between "\n").
struct TextSelect {
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The contours of a text parameters record: mm, Y up, the first line's baseline at y = 0, the
// ink of the widest line starting at x = 0. With `select`, only those characters, exactly
// where they stand in the whole text, and never a base beam. Reads "text", "family", "bold",
// "italic", "height", "spacing", "line" and "align" as required keys (a missing one throws
// nlohmann::json::exception); errors of the polygon operations reach the caller.
geometry::Polys make_text_polys(const nlohmann::ordered_json& p, const std::optional<TextSelect>& select = {});

// The y in mm of the baseline of the last line that holds a non-blank character, in the
// coordinates of make_text_polys.
double text_baseline(const nlohmann::ordered_json& p);

// Places the inserted drawings (each standing on its baseline, ins_h font pixels tall) and
// unites them with the closed contours; open lines of the drawings follow.
geometry::Polys _add_inserts(const geometry::Polys& polys, const std::vector<InsertPlace>& places,
                             const Inserts& inserts, double k, double ins_h);

// The object name of a text: "Tekst: " and the text on one line, inserts shown as "▣",
// cut to 20 characters and "...".
std::string _text_name(const nlohmann::ordered_json& p);

}  // namespace sources
