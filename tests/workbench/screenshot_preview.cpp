// Opens a drawing and a traced image in the workbench the way the operator does, waits for
// the planned path, and saves a picture of the window:
//   screenshot_preview OUT.png DRAWING [IMAGE]
// Without IMAGE a small PNG is drawn into a temporary folder and traced. The image goes
// through the real trace dialog, accepted as soon as it has traced something.
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "app_support.h"
#include "canvas.h"
#include "image_trace_dialog.h"
#include "main_window.h"

namespace {

constexpr int WAIT_MS = 20000;

bool wait_for(const std::function<bool()>& done) {
    QDeadlineTimer deadline(WAIT_MS);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A dark heart with a round hole, on white.
QString draw_image(const QTemporaryDir& dir) {
    QImage img(240, 220, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath heart;
    heart.moveTo(120, 200);
    heart.cubicTo(10, 120, 20, 20, 120, 60);
    heart.cubicTo(220, 20, 230, 120, 120, 200);
    QPainterPath hole;
    hole.addEllipse(QPointF(120, 110), 25, 25);
    p.fillPath(heart.subtracted(hole), Qt::black);
    p.end();
    const QString path = dir.filePath("srce.png");
    img.save(path);
    return path;
}

class ScreenshotDialogs : public Dialogs {
 public:
    QStringList chosen;
    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return chosen; }
    void warning(QWidget*, const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
    std::optional<geometry::Polys> trace_image(QWidget* parent, const QString& path) override {
        sources::ImageTraceDialog dlg(parent, path);
        dlg.show();
        if (!wait_for([&] { return !dlg.polys().empty(); })) return std::nullopt;
        return dlg.polys();
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot_preview OUT.png DRAWING [IMAGE]\n");
        return 2;
    }
    dark_palette(app);
    QTemporaryDir tmp;
    // The picture must not touch the operator's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("settings"));
    const QString image = argc > 3 ? QString(argv[3]) : draw_image(tmp);

    MainWindow w;
    auto seam = std::make_unique<ScreenshotDialogs>();
    seam->chosen = {QString(argv[2]), image};
    w.dialogs = std::move(seam);
    w.showMaximized();
    if (!wait_for([&] { return w.windowHandle() && w.windowHandle()->isExposed(); })) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    w.open_files();
    if (!wait_for([&] { return !w.preview->segs.empty() && !w.preview->preview_timer->isActive(); })) {
        std::fprintf(stderr, "no path was planned\n");
        return 1;
    }
    // Nothing selected, so the objects show in their own colour under the path.
    w.canvas->scene()->clearSelection();
    w.canvas->fit_area();
    // Let the window manager's final size and the repaint through before grabbing.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = w.grab();
    if (shot.isNull() || !shot.save(argv[1], "PNG")) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);

    // A closer look at the objects, where dashes and markers can be told apart.
    QRectF objects;
    for (const ObjItem* item : w.objects->items) objects |= item->sceneBoundingRect();
    w.canvas->fitInView(objects.adjusted(-10, -10, 10, 10), Qt::KeepAspectRatio);
    QCoreApplication::processEvents();
    const QString detail = QString(argv[1]).replace(".png", "") + "-detail.png";
    if (!w.canvas->grab().save(detail, "PNG")) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(detail));
        return 1;
    }
    std::printf("%s\n", qPrintable(detail));
    return 0;
}
