// Small helpers of the text tests: records, boxes and pieces of contours.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "geos.h"
#include "kerf.h"
#include "polyline.h"
#include "text_tool.h"

namespace text_test {

using geometry::Box;
using geometry::Polys;
using nlohmann::ordered_json;

// DEFAULT_PARAMS with this text and the given keys changed.
inline ordered_json record(const std::string& text, const ordered_json& changes = ordered_json::object()) {
    ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = text;
    for (const auto& [key, value] : changes.items()) p[key] = value;
    return p;
}

inline Polys closed_of(const Polys& polys) {
    Polys out;
    for (const auto& p : polys) {
        if (geometry::is_closed(p)) out.push_back(p);
    }
    return out;
}

struct PieceCount {
    int pieces = 0;
    int top = 0;  // pieces of depth 0
    int holes = 0;
};

inline PieceCount count_pieces(const Polys& polys) {
    const geometry::geos::Context ctx;
    PieceCount c;
    for (const auto& piece : geometry::_build_pieces(ctx, closed_of(polys))) {
        ++c.pieces;
        c.top += piece.depth == 0 ? 1 : 0;
        c.holes += static_cast<int>(piece.holes.size());
    }
    return c;
}

inline Box shifted(const Box& b, double dx, double dy) {
    return {b.min_x + dx, b.min_y + dy, b.max_x + dx, b.max_y + dy};
}

}  // namespace text_test
