// The pixel rules read from an image's 8-bit pixels give the masks of its float pixel array.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "image_trace.h"

using namespace sources;

namespace {

// Antialiased shapes and strokes over a background whose colour and opacity run through every
// level, as photographs and logos with transparency have them.
QImage painted(int w, int h) {
    // The pixels of a new QImage are uninitialised, so the fill below has to cover the whole
    // rectangle before anything is blended over it.
    QImage img(w, h, QImage::Format_ARGB32);
    QLinearGradient ramp(0, 0, w, h);
    ramp.setColorAt(0, QColor(255, 255, 255, 0));
    ramp.setColorAt(0.5, QColor(128, 40, 200, 128));
    ramp.setColorAt(1, QColor(0, 90, 20, 255));
    QPainter p(&img);
    // Source mode stores the ramp's own alpha. SourceOver would blend the translucent colours with
    // the uninitialised pixels.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(img.rect(), ramp);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(10, 10, 10, 220));
    p.drawEllipse(QPointF(w * 0.3, h * 0.4), w * 0.2, h * 0.25);
    p.setPen(QPen(QColor(250, 240, 30), 5));
    p.drawPolyline(QPolygonF({QPointF(w * 0.6, h * 0.9), QPointF(w * 0.7, h * 0.5), QPointF(w * 0.8, h * 0.85)}));
    p.drawLine(QPointF(0, h), QPointF(w, 0));
    return img;
}

// Every opacity, each with several colours, exactly as stored.
QImage every_level() {
    // The width is 256 so that x itself serves as the opacity, 0 to 255 along a row, while the 64
    // rows vary the colour. RGBA8888 keeps alpha unmultiplied, so colours under zero opacity
    // survive.
    QImage img(256, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < img.height(); ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            // The cast wraps modulo 256: x = 100, y = 10 gives 710, stored as 198.
            row[4 * x] = static_cast<uchar>(x * 7 + y);
            row[4 * x + 1] = static_cast<uchar>(255 - x);
            // At most 63 * 4 + 3 = 255, so blue does not wrap.
            row[4 * x + 2] = static_cast<uchar>(y * 4 + x % 4);
            row[4 * x + 3] = static_cast<uchar>(x);
        }
    }
    return img;
}

}  // namespace

TEST(MakeMask, EightBitPixelsGiveTheFloatArraysMasks) {
    QTemporaryDir dir;
    std::vector<std::pair<std::string, QString>> files = {
        {"letters png", QStringLiteral(VOLMARIN_TEST_DATA "/../../cli/data/letters_ab8.png")},
        {"block gif", QStringLiteral(VOLMARIN_TEST_DATA "/block.gif")},
    };
    const QImage picture = painted(320, 200);
    for (const char* format : {"png", "jpg", "bmp", "webp", "tiff"}) {
        // A format that cannot be written here is left out, and the remaining images are still
        // compared.
        if (!QImageWriter::supportedImageFormats().contains(format)) continue;
        const QString path = dir.filePath(QStringLiteral("painted.") + QString::fromLatin1(format));
        ASSERT_TRUE(picture.save(path)) << format;
        files.emplace_back(std::string("painted ") + format, path);
    }
    std::vector<std::pair<std::string, LoadedImage>> images;
    for (const auto& [name, path] : files) {
        images.emplace_back(name, load_image(path));
        EXPECT_EQ(read_image(path), images.back().second.image) << name;
    }
    const QImage levels = every_level();
    // Paired by hand instead of going through a file, so that no encoder can alter the colours of
    // transparent pixels.
    images.emplace_back("every level", LoadedImage{levels, pixel_array(levels)});

    std::size_t shape_cells = 0;
    for (const auto& [name, img] : images) {
        for (const SourceRule& rule : SOURCES)
            for (double threshold : {1.0, 76.0, 127.5, 128.0, 254.0})
                for (bool invert : {false, true}) {
                    // Inversion is tried at one threshold, which makes six comparisons per rule:
                    // five plain and one inverted.
                    if (invert && threshold != 128.0) continue;
                    // The float overload is the reference. The 8-bit overload must match it cell
                    // for cell, also at the fractional threshold 127.5.
                    const Mask floats = make_mask(img.arr, rule.key, threshold, invert);
                    const Mask bytes = make_mask(img.image, rule.key, threshold, invert);
                    ASSERT_EQ(bytes.width, floats.width);
                    ASSERT_EQ(bytes.height, floats.height);
                    ASSERT_EQ(bytes.cells, floats.cells) << name << " " << rule.key << " " << threshold;
                    for (std::uint8_t c : bytes.cells) shape_cells += c;
                }
    }
    // Two empty masks would agree as well, so some cell must have been marked for the comparisons
    // to mean anything.
    EXPECT_GT(shape_cells, 0u);
    // An image in another format is taken as its RGBA8888 conversion.
    const QImage argb = painted(120, 80);
    EXPECT_EQ(make_mask(argb, "dark", 100).cells, make_mask(pixel_array(argb), "dark", 100).cells);
    EXPECT_EQ(make_mask(argb).cells, make_mask(pixel_array(argb)).cells);
}
