// The pixel rules: which pixels of an image count as shape. The same arithmetic, in floats,
// reads a float pixel array or the 8-bit pixels of an image in place.
#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "image_trace.h"

namespace sources {

namespace {

// Rows of 4 channels (red, green, blue, alpha) of some type, each row at `row(r)`.
template <class Row>
struct Channels {
    int width = 0;
    int height = 0;
    Row row;
};

float opacity(float alpha) { return alpha / 255.0f; }

// BT.601 luma composited over white.
float luminance(const float* p, float a) {
    const float y = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    return y * a + 255.0f * (1.0f - a);
}

template <class Row>
bool mostly_transparent(const Channels<Row>& px) {
    const std::size_t n = static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height);
    if (n == 0) return false;
    std::size_t clear = 0;
    for (int r = 0; r < px.height; ++r) {
        const auto* row = px.row(r);
        for (int c = 0; c < px.width; ++c) clear += opacity(static_cast<float>(row[4 * c + 3])) < 0.5f ? 1 : 0;
    }
    return static_cast<double>(clear) / static_cast<double>(n) > 0.02;
}

// The mask of the pixels for which is_shape(opacity, pixel as floats) holds.
template <class Row, class Pred>
Mask classify(const Channels<Row>& px, Pred is_shape) {
    Mask m{px.width, px.height, std::vector<std::uint8_t>(static_cast<std::size_t>(px.width) * px.height)};
    std::uint8_t* out = m.cells.data();
    for (int r = 0; r < px.height; ++r) {
        const auto* row = px.row(r);
        for (int c = 0; c < px.width; ++c, ++out) {
            const float p[4] = {static_cast<float>(row[4 * c]), static_cast<float>(row[4 * c + 1]),
                                static_cast<float>(row[4 * c + 2]), static_cast<float>(row[4 * c + 3])};
            *out = is_shape(opacity(p[3]), p) ? 1 : 0;
        }
    }
    return m;
}

template <class Row>
Mask mask_of(const Channels<Row>& px, std::string_view source, double threshold, bool invert) {
    if (source == "auto") source = mostly_transparent(px) ? "alpha" : "dark";
    Mask m;
    if (source == "alpha")
        m = classify(px, [](float a, const float*) { return a > 0.5f; });
    else if (source == "light")
        m = classify(px, [threshold](float a, const float* p) { return luminance(p, a) > threshold; });
    else
        m = classify(px, [threshold](float a, const float* p) { return luminance(p, a) < threshold; });
    if (invert) std::transform(m.cells.begin(), m.cells.end(), m.cells.begin(), [](std::uint8_t c) { return c ^ 1; });
    return m;
}

}  // namespace

// The array's pixels read as one row, as many as its data holds.
Mask make_mask(const PixelArray& arr, std::string_view source, double threshold, bool invert) {
    auto row = [&](int) { return arr.data.data(); };
    Mask m = mask_of(Channels<decltype(row)>{static_cast<int>(arr.data.size() / 4), 1, row}, source, threshold, invert);
    m.width = arr.width;
    m.height = arr.height;
    return m;
}

Mask make_mask(const QImage& image, std::string_view source, double threshold, bool invert) {
    const QImage rgba =
        image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    auto row = [&](int r) { return rgba.constScanLine(r); };
    return mask_of(Channels<decltype(row)>{rgba.width(), rgba.height(), row}, source, threshold, invert);
}

}  // namespace sources
