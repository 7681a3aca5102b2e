// Raster images to closed contours: read and reduce, classify pixels, unite pixel runs,
// drop specks, smooth and simplify. Rings come out in pixel units with Y up.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "polyline.h"

namespace sources {

inline constexpr std::array<std::string_view, 8> IMAGE_EXT = {".png", ".jpg", ".jpeg", ".bmp",
                                                              ".gif", ".tif", ".tiff", ".webp"};

// The largest width or height at which an image is traced.
inline constexpr int MAX_PX = 1000;

struct SourceRule {
    std::string_view key;
    std::string_view label;
};

// Which pixels count as shape, in the order the dialog lists them.
inline constexpr std::array<SourceRule, 4> SOURCES = {{
    {"auto", "Avtomatski"},
    {"dark", "Temnite delovi"},
    {"light", "Svetlite delovi"},
    {"alpha", "Neprovidnite delovi (PNG)"},
}};

// A file that cannot be read as an image: not one, cut short, corrupt or too large.
class ImageError : public std::runtime_error {
 public:
    using std::runtime_error::runtime_error;
};

// H rows by W columns by 4 channels (red, green, blue, alpha), 0 to 255, row 0 at the top.
struct PixelArray {
    int width = 0;
    int height = 0;
    std::vector<float> data;
};

// H by W cells, 1 for a shape pixel and 0 for background, row 0 at the top.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> cells;
};

struct LoadedImage {
    QImage image;  // as read, scaled and converted, for display
    PixelArray arr;
};

bool is_image(std::string_view path);
bool is_image(const QString& path);

// Reads the picture reduced to at most MAX_PX on a side: one that fits Qt's memory limit for
// decoded images is read whole and reduced with smooth scaling; a larger one is decoded at the
// reduced size where its format can, otherwise whole with the limit raised while reading.
// Throws ImageError("Slikata ne moze da se procita.") when Qt cannot read the file as an
// image, "Fajlot e necelosen ili osteten: ..." with the reason when a PNG or JPEG lacks its
// end or the decoder fails, and "Slikata e pregolema: ..." for a picture too large to decode
// whole within the limit that is more than 16384 pixels on a side.
LoadedImage load_image(const QString& path);

// The picture load_image reads, as it reads it (RGBA8888), without the pixel array.
QImage read_image(const QString& path);

// Pixels of a QImage as the array the mask is made from (row strides honoured).
PixelArray pixel_array(const QImage& image);

Mask make_mask(const PixelArray& arr, std::string_view source = "auto", double threshold = 128, bool invert = false);

// The same mask made from the image's 8-bit pixels in place: make_mask(pixel_array(image), ...).
Mask make_mask(const QImage& image, std::string_view source = "auto", double threshold = 128, bool invert = false);

// n passes of corner cutting on a closed ring given without its closing point.
geometry::Polyline _chaikin(const geometry::Polyline& pts, int n);

// The closed rings of the mask's shape; `speck` is a percentage of the image area.
geometry::Polys trace(const Mask& mask, int smooth = 2, double speck = 0.1);

// GEOS's topology-preserving simplification of these polygons (each exterior first, closed
// rings), as the rings of the result; what `trace` simplifies with.
geometry::Polys _topology_preserving_rings(const std::vector<geometry::Polys>& polygons, double tol);

// Rings scaled uniformly so that their common box is `width` wide, its lower-left corner
// moved to (0, 0). Empty for no rings.
geometry::Polys scale_to_width(const geometry::Polys& rings, double width);

}  // namespace sources
