// Image file names, and reading image files into pixel arrays at most MAX_PX on a side.
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "image_trace.h"
#include "qtcompat.h"

namespace sources {

namespace {

constexpr qint64 MB = qint64(1) << 20;
constexpr int MAX_SIDE = 16384;  // of a picture too large to decode whole within Qt's memory limit
const char* const UNREADABLE = "Slikata ne moze da se procita.";
const std::string BROKEN = "Fajlot e necelosen ili osteten: ";

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// ---- whether a PNG or JPEG file holds its end: their decoders take a file cut short as
// a whole picture, with its missing part blank or grey ----

qint64 be32(const uchar* p) { return (qint64(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Whether the chunks after the signature follow each other whole up to the IEND chunk.
bool png_complete(const uchar* p, qint64 n) {
    for (qint64 at = 8; at + 12 <= n;) {
        const qint64 next = at + 12 + be32(p + at);
        if (next > n) return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0) return true;
        at = next;
    }
    return false;
}

bool is_standalone_marker(uchar m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD8); }

// Where the marker after the entropy-coded data from `at` starts: the first FF followed by
// neither a stuffed 00, a restart marker nor another FF.
qint64 after_scan(const uchar* p, qint64 n, qint64 at) {
    while (at + 1 < n) {
        const void* ff = std::memchr(p + at, 0xFF, static_cast<std::size_t>(n - at - 1));
        if (!ff) return n;
        at = static_cast<const uchar*>(ff) - p;
        const uchar next = p[at + 1];
        if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return at;
        ++at;
    }
    return n;
}

// Whether the marker segments, and the data of every scan, follow each other up to the
// end-of-image marker; what follows that marker is not looked at.
bool jpeg_complete(const uchar* p, qint64 n) {
    if (n < 2 || p[0] != 0xFF || p[1] != 0xD8) return false;
    for (qint64 at = 2;;) {
        if (at >= n || p[at] != 0xFF) return false;
        while (at < n && p[at] == 0xFF) ++at;  // fill bytes
        if (at >= n) return false;
        const uchar marker = p[at++];
        if (marker == 0xD9) return true;
        if (is_standalone_marker(marker)) continue;
        if (at + 2 > n) return false;
        const qint64 length = (p[at] << 8) | p[at + 1];
        if (length < 2) return false;
        at += length;
        if (marker == 0xDA) at = after_scan(p, n, at);
    }
}

// Why a file Qt reads as a PNG or a JPEG lacks its end, or "" when it is whole or of
// another format.
std::string missing_end(const QString& path, const QByteArray& format) {
    if (format != "png" && format != "jpeg") return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};  // what the decoder then says
    const qint64 n = file.size();
    const uchar* mapped = n > 0 ? file.map(0, n) : nullptr;
    const QByteArray copy = mapped ? QByteArray() : file.readAll();
    const uchar* bytes = mapped ? mapped : reinterpret_cast<const uchar*>(copy.constData());
    const qint64 size = mapped ? n : copy.size();
    if (format == "png") return png_complete(bytes, size) ? "" : "PNG slikata zavrsuva pred delot IEND.";
    return jpeg_complete(bytes, size) ? "" : "JPEG slikata zavrsuva pred oznakata za kraj (FF D9).";
}

// ---- decoding within Qt's memory limit ----

// Raises Qt's limit on the memory of a decoded image to `mb` while it lives, when it is lower.
class AllocationLimit {
 public:
    explicit AllocationLimit(qint64 mb) : saved_(qtcompat::image_allocation_limit()) {
        if (saved_ > 0 && mb > saved_) qtcompat::set_image_allocation_limit(static_cast<int>(mb));
    }
    ~AllocationLimit() { qtcompat::set_image_allocation_limit(saved_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

 private:
    int saved_;
};

// Bytes of the picture decoded whole, at the depth its header tells (32 bits when it tells
// none), counted as Qt counts them against its limit.
qint64 whole_bytes(const QImageReader& reader, const QSize& size) {
    const QImage::Format format = reader.imageFormat();
    const qint64 bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return (size.width() * bits + 31) / 32 * 4 * size.height();
}

QImage read_or_throw(QImageReader& reader) {
    QImage image;
    if (!reader.read(&image) || image.isNull()) throw ImageError(BROKEN + reader.errorString().toStdString());
    return image;
}

// A picture too large to decode whole within the limit, decoded at the reduced size where
// its format can do so, otherwise whole with the limit raised as far as that takes.
QImage read_reduced(QImageReader& reader, const QSize& size, qint64 whole) {
    if (size.width() > MAX_SIDE || size.height() > MAX_SIDE) {
        throw ImageError("Slikata e pregolema: " + std::to_string(size.width()) + " x " +
                         std::to_string(size.height()) + " pikseli (najmnogu " + std::to_string(MAX_SIDE) + " x " +
                         std::to_string(MAX_SIDE) + ").");
    }
    reader.setScaledSize(size.scaled(MAX_PX, MAX_PX, Qt::KeepAspectRatio).expandedTo({1, 1}));
    const bool reduces = reader.supportsOption(QImageIOHandler::ScaledSize);
    const AllocationLimit raised(reduces ? 0 : (whole + MB - 1) / MB);
    return read_or_throw(reader);
}

// The picture at most MAX_PX on a side. One that fits Qt's limit whole is read whole and
// reduced with smooth scaling, as it always was.
QImage read_at_most_max_px(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid() || std::max(size.width(), size.height()) <= MAX_PX) {
        QImage image = read_or_throw(reader);
        if (std::max(image.width(), image.height()) <= MAX_PX) return image;
        return image.scaled(MAX_PX, MAX_PX, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const qint64 whole = whole_bytes(reader, size);
    const qint64 limit = qtcompat::image_allocation_limit() * MB;
    if (limit == 0 || whole <= limit)
        return read_or_throw(reader).scaled(MAX_PX, MAX_PX, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return read_reduced(reader, size, whole);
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

namespace {

// The format a file's name gives, as Qt names it ("jpeg" for ".jpg"), or empty.
QByteArray format_of_name(const QString& path) {
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix == "jpg") return "jpeg";
    if (suffix == "tif") return "tiff";
    return suffix;
}

// Prepares `reader` for `path`: read as the format its name gives when it is one, since
// guessing from the content asks every image plugin Qt has (loading each of them); by its
// content when it is not, or when the name misleads.
bool open_reader(QImageReader& reader, const QString& path) {
    reader.setFileName(path);
    if (const QByteArray named = format_of_name(path); !named.isEmpty()) {
        reader.setFormat(named);
        reader.setAutoDetectImageFormat(false);
        if (reader.canRead()) return true;
        reader.setFormat(QByteArray());
        reader.setAutoDetectImageFormat(true);
        reader.setFileName(path);
    }
    return reader.canRead();
}

}  // namespace

QImage read_image(const QString& path) {
    QImageReader reader;
    if (!open_reader(reader, path)) throw ImageError(UNREADABLE);
    if (const std::string why = missing_end(path, reader.format()); !why.empty()) throw ImageError(BROKEN + why);
    return read_at_most_max_px(reader).convertToFormat(QImage::Format_RGBA8888);
}

LoadedImage load_image(const QString& path) {
    QImage image = read_image(path);
    PixelArray arr = pixel_array(image);
    return {std::move(image), std::move(arr)};
}

}  // namespace sources
