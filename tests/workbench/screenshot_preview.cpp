// Opens a drawing and a traced image in the workbench the way the operator does, waits for
// the planned path, and saves a picture of the window:
//   screenshot_preview OUT.png DRAWING [IMAGE]
// Without IMAGE a small PNG is drawn into a temporary folder and traced. The image goes
// through the real trace dialog, accepted as soon as it has traced something.
#include <QApplication>
#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cstdio>

#include "app_support.h"
#include "canvas.h"
#include "image_trace_dialog.h"
#include "main_window.h"
#include "shot_support.h"

namespace {

constexpr int WINDOW_SETTLE_MS = 500;  // the window manager's final size and the repaint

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

// The image goes through the real trace dialog, accepted once it has traced something.
class TraceAnswers : public shots::ShotDialogs {
 public:
    std::optional<geometry::Polys> trace_image(QWidget* parent, const QString& path) override {
        sources::ImageTraceDialog dlg(parent, path);
        dlg.show();
        if (!shots::wait_for([&] { return !dlg.polys().empty(); })) return std::nullopt;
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
    const shots::OwnSettings settings;
    const QString image = argc > 3 ? QString(argv[3]) : draw_image(settings.dir());

    MainWindow w;
    shots::answer_dialogs<TraceAnswers>(w).chosen = {QString(argv[2]), image};
    if (!shots::show_window(w)) return 1;
    w.open_files();
    if (!shots::wait_for([&] { return shots::planned(w); })) {
        std::fprintf(stderr, "no path was planned\n");
        return 1;
    }
    // Nothing selected, so the objects show in their own colour under the path.
    w.canvas->scene()->clearSelection();
    w.canvas->fit_area();
    if (!shots::save(w, argv[1], WINDOW_SETTLE_MS)) return 1;
    // A closer look at the objects, where dashes and markers can be told apart.
    QRectF objects;
    for (const ObjItem* item : w.objects->items) objects |= item->sceneBoundingRect();
    w.canvas->fitInView(objects.adjusted(-10, -10, 10, 10), Qt::KeepAspectRatio);
    return shots::save(*w.canvas, QString(argv[1]).replace(".png", "") + "-detail.png", 0) ? 0 : 1;
}
