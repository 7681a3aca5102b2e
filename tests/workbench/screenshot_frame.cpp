// Pictures of the selection frame and the line-up, taken from the workbench the way the
// operator sees it:
//   screenshot_frame OUT_DIR DRAWING
// writes OUT_DIR/frame.png (a text and a drawing selected, with their frame and rotation
// handle), OUT_DIR/rotating.png (the same selection half way through a turn by the rotation
// handle, Shift held) and OUT_DIR/lineup.png with OUT_DIR/lineup-detail.png (a text, a heart
// and a text lined up on one beam, with the planned cut path).
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "app_support.h"
#include "canvas.h"
#include "main_window.h"
#include "text_tool.h"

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

void settle(int ms = 400) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class ShotDialogs : public Dialogs {
 public:
    QStringList chosen;
    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return chosen; }
    void warning(QWidget*, const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
    std::optional<ComposeSettings> compose(QWidget*, QSettings&) override { return ComposeSettings{}; }
};

geometry::CutObject text_object(const std::string& text, double height, double x, double y) {
    nlohmann::ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = text;
    p["height"] = height;
    geometry::CutObject o(sources::_text_name(p), sources::make_text_polys(p));
    o.text = p;
    o.x = x;
    o.y = y;
    return o;
}

geometry::CutObject heart(double x, double y) {
    geometry::Polyline ring;
    for (int i = 0; i <= 200; ++i) {
        const double t = 2 * std::numbers::pi * i / 200;
        const double s = std::sin(t);
        ring.push_back({16 * s * s * s * 2.5,
                        (13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t)) * 2.5});
    }
    ring.back() = ring.front();
    geometry::CutObject o("srce", {ring});
    o.x = x;
    o.y = y;
    return o;
}

bool save(QWidget& w, const QString& path) {
    settle();
    if (!w.grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool planned(const MainWindow& w) { return !w.preview->segs.empty() && !w.preview->preview_timer->isActive(); }

// A text and a drawing, both selected: the frame and the handles around them, then mid-turn.
bool frame_shots(MainWindow& w, const QDir& out) {
    w.objects->add_object(text_object("Foam", 60, 120, 150));
    w.open_files();
    ObjItem* drawing = w.objects->items.back();
    drawing->obj.x = 380;
    drawing->obj.y = 170;
    drawing->rebuild();
    for (ObjItem* item : w.objects->items) item->setSelected(true);
    if (!wait_for([&] { return planned(w) && w.handles.back()->isVisible(); })) return false;
    w.canvas->fit_area();
    if (!save(w, out.filePath("frame.png"))) return false;

    const QPointF top = w.handles.back()->pos();
    const QRectF sel = w.objects->items.front()->sceneBoundingRect() | w.objects->items.back()->sceneBoundingRect();
    const QPointF centre = sel.center();
    w.frame->handle_press(RotHandle::IDX, top + QPointF(0, 20));
    const double a = std::numbers::pi / 2 + 32 * std::numbers::pi / 180;
    w.frame->handle_move(RotHandle::IDX, centre + 150 * QPointF(std::cos(a), std::sin(a)), true);
    const bool ok = save(w, out.filePath("rotating.png"));
    w.frame->handle_release();
    return ok;
}

// "I", a heart and "you" lined up on one beam, with the path planned around the sign.
bool lineup_shots(MainWindow& w, const QDir& out) {
    for (ObjItem* item : std::vector<ObjItem*>(w.objects->items)) w.objects->_remove_item(item);
    w.objects->_add_object(text_object("I", 80, 40, 220));
    w.objects->_add_object(heart(200, 80));
    w.objects->_add_object(text_object("you", 70, 320, 150));
    for (ObjItem* item : w.objects->items) item->setSelected(true);
    w.compose->compose_selected();
    w.objects->clear_selection();
    if (!wait_for([&] { return planned(w); })) return false;
    w.canvas->fit_area();
    if (!save(w, out.filePath("lineup.png"))) return false;
    const QRectF r = w.objects->items.front()->sceneBoundingRect();
    w.canvas->fitInView(r.adjusted(-15, -15, 15, 15), Qt::KeepAspectRatio);
    settle(200);
    const QString detail = out.filePath("lineup-detail.png");
    if (!w.canvas->grab().save(detail, "PNG")) return false;
    std::printf("%s\n", qPrintable(detail));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot_frame OUT_DIR DRAWING\n");
        return 2;
    }
    dark_palette(app);
    QTemporaryDir tmp;
    // The pictures must not touch the operator's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("settings"));
    const QDir out(argv[1]);

    MainWindow w;
    auto seam = std::make_unique<ShotDialogs>();
    seam->chosen = {QString(argv[2])};
    w.dialogs = std::move(seam);
    w.showMaximized();
    if (!wait_for([&] { return w.windowHandle() && w.windowHandle()->isExposed(); })) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    if (!frame_shots(w, out) || !lineup_shots(w, out)) {
        std::fprintf(stderr, "a picture could not be taken\n");
        return 1;
    }
    return 0;
}
