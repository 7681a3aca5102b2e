// The pixel rules: which pixels of an image count as shape.
#include <algorithm>

#include "image_trace.h"

namespace sources {

namespace {

std::vector<float> opacity_of(const PixelArray& arr) {
    std::vector<float> a(arr.data.size() / 4);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = arr.data[4 * i + 3] / 255.0f;
    return a;
}

// BT.601 luma composited over white.
std::vector<float> luminance_of(const PixelArray& arr, const std::vector<float>& a) {
    std::vector<float> lum(a.size());
    for (std::size_t i = 0; i < lum.size(); ++i) {
        const float* p = &arr.data[4 * i];
        const float y = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
        lum[i] = y * a[i] + 255.0f * (1.0f - a[i]);
    }
    return lum;
}

bool mostly_transparent(const std::vector<float>& a) {
    if (a.empty()) return false;
    const auto clear = std::count_if(a.begin(), a.end(), [](float v) { return v < 0.5f; });
    return static_cast<double>(clear) / static_cast<double>(a.size()) > 0.02;
}

template <class Pred>
std::vector<std::uint8_t> classify(const std::vector<float>& v, Pred is_shape) {
    std::vector<std::uint8_t> out(v.size());
    std::transform(v.begin(), v.end(), out.begin(), [&](float x) { return is_shape(x) ? 1 : 0; });
    return out;
}

}  // namespace

Mask make_mask(const PixelArray& arr, std::string_view source, double threshold, bool invert) {
    const std::vector<float> a = opacity_of(arr);
    if (source == "auto") source = mostly_transparent(a) ? "alpha" : "dark";
    Mask m{arr.width, arr.height, {}};
    if (source == "alpha") {
        m.cells = classify(a, [](float v) { return v > 0.5f; });
    } else {
        const std::vector<float> lum = luminance_of(arr, a);
        if (source == "light")
            m.cells = classify(lum, [threshold](float v) { return v > threshold; });
        else
            m.cells = classify(lum, [threshold](float v) { return v < threshold; });
    }
    if (invert) std::transform(m.cells.begin(), m.cells.end(), m.cells.begin(), [](std::uint8_t c) { return c ^ 1; });
    return m;
}

}  // namespace sources
