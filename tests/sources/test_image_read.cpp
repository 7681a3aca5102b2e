// Reading image files: formats, reduction to MAX_PX, pixel rows, and files that are cut
// short, corrupt, too large to decode whole or not images at all.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <string>

#include "image_trace.h"

#if defined(__SANITIZE_ADDRESS__)
// The leak check that runs when this program exits crashes in the sanitizer's own thread
// tracer after the JPEG case has passed (a fault of the runtime, not a leak; the same code is
// leak-checked by the tracing tests). Leaks are not checked in this program.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

using geometry::Polyline;
using geometry::Polys;
using namespace sources;

namespace {

const std::string BROKEN = "Fajlot e necelosen ili osteten: ";
const std::string PNG_CUT = BROKEN + "PNG slikata zavrsuva pred delot IEND.";
const std::string JPEG_CUT = BROKEN + "JPEG slikata zavrsuva pred oznakata za kraj (FF D9).";

// A white image with a black disc of diameter 160 holding a white disc of diameter 60.
QImage ring_image() {
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(150, 100), 80, 80);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(150, 100), 30, 30);
    return img;
}

// A white picture with a black rectangle over its second quarter in both directions and a
// grey disc, in the picture's own pixels.
QImage drawing(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(w / 4, h / 4, w / 4, h / 4, Qt::black);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawEllipse(QPointF(w * 0.7, h * 0.7), w * 0.1, h * 0.1);
    return img;
}

// CRC-32 of a PNG chunk's type and data.
quint32 png_crc(const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= static_cast<uchar>(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

QByteArray be32(quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray png_chunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type) + data;
    return be32(static_cast<quint32>(data.size())) + body + be32(png_crc(body));
}

// The text of the ImageError load_image throws, or "" when it reads the file.
std::string refusal(const QString& path) {
    try {
        load_image(path);
    } catch (const ImageError& e) {
        return e.what();
    }
    return "";
}

class TempImages : public ::testing::Test {
 protected:
    QString save(const QImage& img, const QString& name, const char* format = nullptr) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path, format)) << name.toStdString();
        return path;
    }
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(TempImages, RingTracesToOutlineAndHoleFromPngAndJpeg) {
    for (const char* name : {"ring.png", "ring.jpg"}) {
        const LoadedImage img = load_image(save(ring_image(), name));
        EXPECT_EQ(img.arr.width, 300);
        EXPECT_EQ(img.arr.height, 200);
        const Polys rings = trace(make_mask(img.arr));
        ASSERT_EQ(rings.size(), 2u) << name;
        std::vector<double> widths;
        for (const Polyline& r : rings) {
            const geometry::Box b = geometry::bbox({r});
            widths.push_back(b.max_x - b.min_x);
        }
        std::sort(widths.begin(), widths.end());
        EXPECT_NEAR(widths[0], 60, 2) << name;
        EXPECT_NEAR(widths[1], 160, 2) << name;
    }
}

TEST_F(TempImages, LargeImagesAreReducedToFitThousandPixels) {
    const struct {
        int w, h, traced_w, traced_h;
    } cases[] = {{4000, 2000, 1000, 500}, {300, 200, 300, 200}, {1200, 3000, 400, 1000}, {1000, 1000, 1000, 1000}};
    for (const auto& c : cases) {
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter(&img).fillRect(0, 0, c.w / 2, c.h, Qt::black);
        const LoadedImage loaded = load_image(save(img, QString("big_%1.png").arg(c.w)));
        EXPECT_EQ(loaded.arr.width, c.traced_w) << c.w << "x" << c.h;
        EXPECT_EQ(loaded.arr.height, c.traced_h) << c.w << "x" << c.h;
        EXPECT_EQ(loaded.image.size(), QSize(c.traced_w, c.traced_h));
        EXPECT_EQ(loaded.arr.data.size(), std::size_t(c.traced_w) * c.traced_h * 4);
        const geometry::Box b = geometry::bbox(trace(make_mask(loaded.arr), 0));
        EXPECT_NEAR(b.max_x, c.traced_w / 2.0, 1.0);
        EXPECT_EQ(b.max_y, c.traced_h);
    }
}

TEST_F(TempImages, TransparentBackgroundIsTracedByOpacity) {
    // A white and a black square on a transparent background: the dark rule would miss the white.
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(20, 20, 60, 60, Qt::white);
    p.fillRect(120, 20, 60, 60, QColor(20, 20, 20));
    p.end();
    const LoadedImage loaded = load_image(save(img, "squares.png"));
    const Mask m = make_mask(loaded.arr);
    EXPECT_EQ(m.cells, make_mask(loaded.arr, "alpha").cells);
    EXPECT_EQ(trace(m).size(), 2u);
    EXPECT_EQ(trace(make_mask(loaded.arr, "dark")).size(), 1u);
}

TEST_F(TempImages, PixelRowsAreCopiedWithoutTheirPadding) {
    // 3 px wide RGB888 rows are padded to 12 bytes; every pixel must come out where it was.
    QImage img(3, 2, QImage::Format_RGB888);
    const QColor colours[2][3] = {{Qt::red, Qt::green, Qt::blue}, {Qt::white, Qt::black, QColor(10, 20, 30)}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) img.setPixelColor(c, r, colours[r][c]);
    ASSERT_GT(img.bytesPerLine(), 9);
    const PixelArray arr = pixel_array(img);
    ASSERT_EQ(arr.data.size(), 24u);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            const float* px = &arr.data[(r * 3 + c) * 4];
            EXPECT_EQ(px[0], colours[r][c].red());
            EXPECT_EQ(px[1], colours[r][c].green());
            EXPECT_EQ(px[2], colours[r][c].blue());
            EXPECT_EQ(px[3], 255);
        }
}

TEST_F(TempImages, EveryImageExtensionLoads) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter(&img).fillRect(16, 12, 32, 24, Qt::black);
    for (std::string_view ext : IMAGE_EXT) {
        const QString path = dir.filePath(QStringLiteral("probe") + QString::fromUtf8(ext.data(), ext.size()));
        if (ext == ".gif") {
            // Qt reads GIF but cannot write it: a small GIF is kept with the tests.
            ASSERT_TRUE(QFile::copy(QStringLiteral(VOLMARIN_TEST_DATA "/block.gif"), path));
        } else {
            // TIFF and WebP come with the image format plugins, a package of their own.
            if (!QImageWriter::supportedImageFormats().contains(QByteArray(ext.data() + 1, ext.size() - 1))) {
                ADD_FAILURE() << "no image plugin for " << ext << ": is qt6-image-formats-plugins installed?";
                continue;
            }
            ASSERT_TRUE(img.save(path)) << ext;
        }
        const LoadedImage loaded = load_image(path);
        const Polys rings = trace(make_mask(loaded.arr), 0);
        ASSERT_EQ(rings.size(), 1u) << ext;
        const geometry::Box b = geometry::bbox(rings);
        const double w = loaded.arr.width;
        EXPECT_NEAR(b.max_x - b.min_x, w / 2, 1.0) << ext;
    }
}

// The name decides how a file is read first; a picture whose name names another format is
// still read, by its content, with the same pixels.
TEST_F(TempImages, PicturesUnderAnotherFormatsNameAreReadByTheirContent) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter(&img).fillRect(16, 12, 32, 24, Qt::black);
    const struct {
        const char* name;
        const char* format;
    } cases[] = {{"jpeg.png", "JPEG"}, {"png.bmp", "PNG"}, {"bmp.jpg", "BMP"}, {"upper.PNG", "PNG"}, {"none", "PNG"}};
    for (const auto& c : cases) {
        const QString named = save(img, QString::fromLatin1(c.name), c.format);
        const QString proper = save(img, QStringLiteral("proper.") + QString::fromLatin1(c.format).toLower());
        EXPECT_EQ(read_image(named), read_image(proper)) << c.name;
    }
}

TEST_F(TempImages, UnreadableFilesFailWithTheUsersMessage) {
    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not an image\n");
    text.close();
    for (const QString& path : {text.fileName(), dir.filePath("missing.png"), dir.path()}) {
        try {
            load_image(path);
            ADD_FAILURE() << "loaded " << path.toStdString();
        } catch (const ImageError& e) {
            EXPECT_STREQ(e.what(), "Slikata ne moze da se procita.");
        }
    }
}

TEST_F(TempImages, PicturesCutShortAreRefusedAsIncomplete) {
    for (const char* name : {"ring.png", "ring.jpg"}) {
        const QByteArray whole = bytes(save(ring_image(), name));
        const std::string& want = QString(name).endsWith(".png") ? PNG_CUT : JPEG_CUT;
        const std::pair<const char*, qsizetype> cuts[] = {
            {"a third", whole.size() / 3},
            {"half", whole.size() / 2},
            {"two thirds", whole.size() * 2 / 3},
            {"all but the last two bytes", whole.size() - 2},
            {"all but the last byte", whole.size() - 1},
        };
        for (const auto& [what, n] : cuts) {
            EXPECT_EQ(refusal(write(QString("cut_") + name, whole.left(n))), want) << name << " cut to " << what;
        }
    }
}

TEST_F(TempImages, ACorruptPngIsRefusedWithTheDecodersReason) {
    QByteArray png = bytes(save(ring_image(), "ring.png"));
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    for (qsizetype i = idat + 8; i < idat + 24; ++i) png[i] = static_cast<char>(png[i] ^ 0x5A);
    const std::string error = refusal(write("bad.png", png));
    EXPECT_EQ(error.rfind(BROKEN, 0), 0u) << error;
    EXPECT_GT(error.size(), BROKEN.size()) << "no reason given";
}

TEST_F(TempImages, AJpegsEndIsFoundPastEmbeddedMarkersAndBeforeTrailingBytes) {
    const QByteArray jpeg = bytes(save(ring_image(), "ring.jpg"));
    const QImage want = load_image(dir.filePath("ring.jpg")).image;
    // an application segment holding a small picture of its own, with its own end marker
    const QByteArray inner("\xFF\xD8\xFF\xD9", 4);
    const QByteArray app = QByteArray("\xFF\xEF", 2) + QByteArray(1, '\0') + char(inner.size() + 2) + inner;
    const QByteArray embedded = jpeg.left(2) + app + jpeg.mid(2);
    EXPECT_EQ(load_image(write("embedded.jpg", embedded)).image, want);
    EXPECT_EQ(refusal(write("embedded_cut.jpg", embedded.left(embedded.size() * 2 / 3))), JPEG_CUT);
    // cameras and editors may leave bytes after the end marker
    EXPECT_EQ(load_image(write("trailing.jpg", jpeg + QByteArray(100, '\0'))).image, want);
}

TEST_F(TempImages, LargePhotosFittingQtsLimitGiveTheSamePixelsAsReadingThenReducing) {
    const QImage img = drawing(4000, 3000);
    for (const char* name : {"photo.png", "photo.jpg"}) {
        const QString path = save(img, name);
        const QImage want = QImage(path)
                                .scaled(MAX_PX, MAX_PX, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGBA8888);
        const LoadedImage loaded = load_image(path);
        EXPECT_EQ(loaded.image.size(), QSize(1000, 750)) << name;
        EXPECT_TRUE(loaded.image == want) << name;
    }
}

TEST_F(TempImages, PhotosTooLargeForQtsLimitAreDecodedReduced) {
    const int limit = QImageReader::allocationLimit();
    const QImage img = drawing(8000, 8000);  // 256 MB decoded, twice Qt's usual limit
    QImageWriter tiff(dir.filePath("photo.tif"), "tiff");
    tiff.setCompression(1);  // LZW: the TIFF reader cannot decode reduced, so the limit is raised
    ASSERT_TRUE(tiff.write(img)) << tiff.errorString().toStdString();
    for (const QString& path : {save(img, "photo.png"), save(img, "photo.jpg"), tiff.fileName()}) {
        const LoadedImage loaded = load_image(path);
        ASSERT_EQ(loaded.image.size(), QSize(1000, 1000)) << path.toStdString();
        const Polys rings = trace(make_mask(loaded.arr), 0);
        ASSERT_EQ(rings.size(), 2u) << path.toStdString();
        const geometry::Box square = geometry::bbox({rings[0]});
        EXPECT_NEAR(square.min_x, 250, 2) << path.toStdString();
        EXPECT_NEAR(square.max_x, 500, 2) << path.toStdString();
        EXPECT_NEAR(square.min_y, 500, 2) << path.toStdString();
        EXPECT_NEAR(square.max_y, 750, 2) << path.toStdString();
        EXPECT_EQ(QImageReader::allocationLimit(), limit) << "the limit is raised only while reading";
    }
}

TEST_F(TempImages, PicturesBeyondTheLargestSideAreRefusedBeforeDecoding) {
    // a PNG header of 20000 x 20000 RGBA pixels (1.5 GB decoded) and no picture data
    QByteArray ihdr = be32(20000) + be32(20000);
    ihdr += QByteArray("\x08\x06\x00\x00\x00", 5);
    const QByteArray png =
        QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", {}) + png_chunk("IEND", {});
    EXPECT_EQ(refusal(write("huge.png", png)), "Slikata e pregolema: 20000 x 20000 pikseli (najmnogu 16384 x 16384).");
}
