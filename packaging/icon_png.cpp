// Writes the square images of an .ico file as PNGs for the icon theme's folders:
//   volmarin_icon_png ICON OUT_DIR NAME SIZE...
// writes OUT_DIR/SIZExSIZE/NAME.png for each SIZE and fails when the icon holds no image of it.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTextStream>
#include <map>

namespace {

// Keys each image by its width in pixels. Non-square images are skipped, and `error` is set only
// when the map ends up empty.
std::map<int, QImage> square_images(const QString& path, QString& error) {
    QImageReader reader(path, "ico");
    std::map<int, QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        // Of several images with one width, say two of 32x32, the last one read replaces the
        // others.
        if (!image.isNull() && image.width() == image.height()) images.insert_or_assign(image.width(), image);
    }
    if (images.empty()) error = path + ": " + reader.errorString();
    return images;
}

bool write_png(const QImage& image, const QString& folder, const QString& name, QString& error) {
    const QString path = QDir(folder).filePath(name + ".png");
    // `mkpath` must come first, as `save` creates no folders; it also succeeds when the folder
    // already exists.
    if (QDir().mkpath(folder) && image.save(path, "PNG")) return true;
    error = "cannot write " + path;
    return false;
}

// Reads `args[1]` to `args[3]` unchecked, so the caller must ensure they exist. Stops at the first
// size that fails, leaving the PNGs already written in place.
bool write_sizes(const QStringList& args, QString& error) {
    const std::map<int, QImage> images = square_images(args[1], error);
    if (images.empty()) return false;
    for (const QString& text : args.mid(4)) {
        // Text that is no number gives 0, a width no stored image has, so it ends in the error
        // below.
        const int size = text.toInt();
        const auto found = images.find(size);
        if (found == images.end()) {
            error = args[1] + " holds no " + text + "x" + text + " image";
            return false;
        }
        const QString folder = QDir(args[2]).filePath(text + "x" + text);
        if (!write_png(found->second, folder, args[3], error)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // `arguments()` needs this object to exist, though `app` is not used by name.
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    // Five counts the program's own name, three fixed arguments and at least one size.
    if (args.size() < 5) {
        err << "usage: volmarin_icon_png ICON OUT_DIR NAME SIZE...\n";
        return 2;
    }
    QString error;
    if (write_sizes(args, error)) return 0;
    err << "volmarin_icon_png: " << error << "\n";
    return 1;
}
