// A text divided into its lines, words or letters, each part where it stood in the whole
// text; and the base beam that joins a sign's letters into one piece.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "polyline.h"

namespace sources {

// One part of a split text: its own record (the whole record with the part's characters,
// "base" false and "align" 0) and its contours in the coordinates of the whole text.
struct TextPart {
    nlohmann::ordered_json record;
    geometry::Polys polys;
};

// The parts of kind "lines", "words" or "letters", in text order; parts without contours are
// left out. Throws std::invalid_argument for any other kind.
std::vector<TextPart> split_parts(const nlohmann::ordered_json& p, std::string_view kind);

// The letter moved horizontally onto the nearest piece of the whole text of its own size and
// bottom (within 0.05 mm), when that lies less than half the letter's width away.
geometry::Polys _snap(const geometry::Polys& polys, const std::vector<geometry::Box>& targets);

// The closed contours united with the beam under the last line: from base_h below `baseline`
// to base_overlap above it, base_margin beyond the text on each side. Open lines are dropped;
// without closed contours the input comes back unchanged.
geometry::Polys add_base(const geometry::Polys& polys, double baseline, const nlohmann::ordered_json& p);

}  // namespace sources
