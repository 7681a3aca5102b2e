// Opens a drawing in the workbench, plays its cut back with the cut player and, while it plays,
// saves a picture of the window and a closer one of the drawing:
//   screenshot_player OUT.png DRAWING [SHARE]
// The picture is taken once the wire has played SHARE percent of the cut (default 45).
#include <QApplication>
#include <QComboBox>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <cstdio>

#include "app_support.h"
#include "canvas.h"
#include "cut_player.h"
#include "main_window.h"
#include "shot_support.h"

namespace {

constexpr int PLAY_WAIT_MS = 30000;

// Plays at 25x until the share of the time is behind, and leaves it playing.
bool play_to(MainWindow& w, double share) {
    CutPlayer& p = *w.player;
    p.cb_pv_speed->setCurrentIndex(p.cb_pv_speed->findText("25x"));
    p.b_preview->click();
    if (!p.pv_timer->isActive()) return false;
    return shots::wait_for([&] { return p.pv_t >= share * p.pv_data->total || !p.pv_timer->isActive(); },
                           PLAY_WAIT_MS) &&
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
    const shots::OwnSettings settings;
    const double share = argc > 3 ? QString(argv[3]).toDouble() / 100.0 : 0.45;

    MainWindow w;
    shots::answer_dialogs(w).chosen = {QString(argv[2])};
    if (!shots::show_window(w)) return 1;
    w.open_files();
    if (!shots::wait_for([&] { return shots::planned(w); })) {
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
    // At once: the player plays on, and the picture is to show what the label says.
    if (!shots::save(w, argv[1], 0)) return 1;

    QRectF objects;
    for (const ObjItem* item : w.objects->items) objects |= item->sceneBoundingRect();
    w.canvas->fitInView(objects.adjusted(-10, -10, 10, 10), Qt::KeepAspectRatio);
    return shots::save(*w.canvas, QString(argv[1]).replace(".png", "") + "-detail.png") ? 0 : 1;
}
