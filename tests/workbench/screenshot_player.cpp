// Opens a drawing in the workbench, plays its cut back with the cut player and, while it plays,
// saves a picture of the window and a closer one of the drawing:
//   screenshot_player OUT.png DRAWING [SHARE]
// The picture is taken once the wire has played SHARE percent of the cut (default 45).
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "app_support.h"
#include "canvas.h"
#include "cut_player.h"
#include "main_window.h"

namespace {

constexpr int WAIT_MS = 30000;

bool wait_for(const std::function<bool()>& done) {
    QDeadlineTimer deadline(WAIT_MS);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ScreenshotDialogs : public Dialogs {
 public:
    QStringList chosen;
    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return chosen; }
    void warning(QWidget*, const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
};

bool save(QWidget& widget, const QString& path) {
    if (!widget.grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Plays at 25x until the share of the time is behind, and leaves it playing.
bool play_to(MainWindow& w, double share) {
    CutPlayer& p = *w.player;
    p.cb_pv_speed->setCurrentIndex(p.cb_pv_speed->findText("25x"));
    p.b_preview->click();
    if (!p.pv_timer->isActive()) return false;
    return wait_for([&] { return p.pv_t >= share * p.pv_data->total || !p.pv_timer->isActive(); }) &&
           p.pv_timer->isActive();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot_player OUT.png DRAWING [SHARE]\n");
        return 2;
    }
    dark_palette(app);
    QTemporaryDir tmp;
    // The picture must not touch the operator's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("settings"));
    const double share = argc > 3 ? QString(argv[3]).toDouble() / 100.0 : 0.45;

    MainWindow w;
    auto seam = std::make_unique<ScreenshotDialogs>();
    seam->chosen = {QString(argv[2])};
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
    w.canvas->scene()->clearSelection();
    w.canvas->fit_area();
    if (!play_to(w, share)) {
        std::fprintf(stderr, "the player did not play\n");
        return 1;
    }
    // The side panel shows the job box with the player's row, slider and label.
    if (auto* panel = w.findChild<QScrollArea*>()) panel->ensureWidgetVisible(w.player);
    QCoreApplication::processEvents();
    std::printf("%s\n", qPrintable(w.player->lbl_pv->text()));
    if (!save(w, argv[1])) return 1;

    QRectF objects;
    for (const ObjItem* item : w.objects->items) objects |= item->sceneBoundingRect();
    w.canvas->fitInView(objects.adjusted(-10, -10, 10, 10), Qt::KeepAspectRatio);
    QCoreApplication::processEvents();
    return save(*w.canvas, QString(argv[1]).replace(".png", "") + "-detail.png") ? 0 : 1;
}
