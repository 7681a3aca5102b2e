/*
 * Works out the matrix that places a view box in a viewport. root_transform settles the viewport's
 * size from the width, the height and the view box itself, then view_box_transform scales to it
 * and aligns the space left over. Without a valid view box the root mapping is the identity,
 * whatever the width and height say.
 */
#include "svg_viewport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "svg_number.h"

namespace geometry::svg {

namespace {

// The defaults amount to "xMidYMid meet", so a default-constructed value doubles as the fallback
// for invalid text.
struct AspectRatio {
    bool none = false;
    double ax = 0.5, ay = 0.5;  // 0 min, 0.5 mid, 1 max
    bool slice = false;
};

// The words are views into s and must not outlive its text.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Anything but Min and Mid counts as Max, so the word has to be validated first.
double align_factor(std::string_view a) { return a == "Min" ? 0.0 : a == "Mid" ? 0.5 : 1.0; }

AspectRatio parse_aspect_ratio(std::string_view text) {
    std::vector<std::string_view> w = words(text);
    // A leading "defer" is dropped so that the alignment is always the first word.
    if (!w.empty() && w.front() == "defer") w.erase(w.begin());
    AspectRatio r;
    if (w.empty()) return r;
    const std::string_view align = w[0];
    if (align == "none") {
        r.none = true;
    } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
        const std::string_view x = align.substr(1, 3), y = align.substr(5, 3);
        auto valid = [](std::string_view a) { return a == "Min" || a == "Mid" || a == "Max"; };
        // One bad half discards the whole value, a following "slice" included.
        if (!valid(x) || !valid(y)) return {};
        r.ax = align_factor(x);
        r.ay = align_factor(y);
    } else {
        return {};
    }
    // Any second word other than "slice" means meet.
    if (w.size() > 1) r.slice = w[1] == "slice";
    return r;
}

// A width or height with a physical size: a length that is not a percentage.
std::optional<double> absolute_length(std::optional<std::string_view> text) {
    if (!text || is_percentage(*text)) return std::nullopt;
    const auto v = parse_length(*text, 0.0);
    if (v && *v > 0.0 && std::isfinite(*v)) return v;
    return std::nullopt;
}

}  // namespace

std::optional<ViewBox> parse_view_box(std::string_view text) {
    const std::vector<double> v = parse_numbers(text);
    // The negated comparisons also turn away NaN; positive sizes keep the later divisions by them
    // from dividing by zero.
    if (v.size() != 4 || !(v[2] > 0.0) || !(v[3] > 0.0)) return std::nullopt;
    if (!std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); })) return std::nullopt;
    return ViewBox{v[0], v[1], v[2], v[3]};
}

Affine view_box_transform(const ViewBox& vb, double w, double h, std::string_view preserve_aspect_ratio) {
    const AspectRatio par = parse_aspect_ratio(preserve_aspect_ratio);
    double sx = w / vb.w, sy = h / vb.h;
    // Stretching fills both sides exactly, so alignment and slice have no effect.
    if (par.none) return scale(sx, sy) * translate(-vb.x, -vb.y);
    const double s = par.slice ? std::max(sx, sy) : std::min(sx, sy);
    sx = sy = s;
    // A 100 x 100 box in a 200 x 100 viewport: meet gives s = 1 and, centred, tx = 50; slice gives
    // s = 2 and ty = -50, overflowing equally above and below.
    const double tx = par.ax * (w - vb.w * s), ty = par.ay * (h - vb.h * s);
    return translate(tx, ty) * scale(s, s) * translate(-vb.x, -vb.y);
}

Affine root_transform(std::optional<std::string_view> width, std::optional<std::string_view> height,
                      std::optional<std::string_view> view_box, std::string_view preserve_aspect_ratio) {
    const auto vb = view_box ? parse_view_box(*view_box) : std::nullopt;
    if (!vb) return {};
    auto w = absolute_length(width), h = absolute_length(height);
    // one missing side follows the view box's proportions; none means 1 user unit = 1 px
    if (w && !h) h = *w * vb->h / vb->w;
    if (h && !w) w = *h * vb->w / vb->h;
    // The width is still empty only when both sides were missing, so no given height is
    // overwritten.
    if (!w) w = vb->w, h = vb->h;
    return view_box_transform(*vb, *w, *h, preserve_aspect_ratio);
}

}  // namespace geometry::svg
