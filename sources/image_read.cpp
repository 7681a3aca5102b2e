// Image file names, and reading image files into pixel arrays at most MAX_PX on a side.
#include <algorithm>
#include <cctype>
#include <utility>

#include "image_trace.h"

namespace sources {

namespace {

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

bool is_image(std::string_view path) {
    return std::any_of(IMAGE_EXT.begin(), IMAGE_EXT.end(),
                       [&](std::string_view ext) { return ends_with_ci(path, ext); });
}

bool is_image(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return is_image(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

PixelArray pixel_array(const QImage& image) {
    const QImage rgba =
        image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    PixelArray arr{rgba.width(), rgba.height(), {}};
    const std::size_t row_bytes = static_cast<std::size_t>(arr.width) * 4;
    arr.data.resize(row_bytes * static_cast<std::size_t>(arr.height));
    for (int r = 0; r < arr.height; ++r) {
        const uchar* src = rgba.constScanLine(r);
        std::copy(src, src + row_bytes, arr.data.begin() + static_cast<std::ptrdiff_t>(row_bytes * r));
    }
    return arr;
}

LoadedImage load_image(const QString& path) {
    QImage image(path);
    if (image.isNull()) throw ImageError("Slikata ne moze da se procita.");
    if (std::max(image.width(), image.height()) > MAX_PX)
        image = image.scaled(MAX_PX, MAX_PX, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    PixelArray arr = pixel_array(image);
    return {std::move(image), std::move(arr)};
}

}  // namespace sources
