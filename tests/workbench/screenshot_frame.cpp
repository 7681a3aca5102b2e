// Pictures of the selection frame and the line-up, taken from the workbench the way the
// operator sees it:
//   screenshot_frame OUT_DIR DRAWING
// writes OUT_DIR/frame.png (a text and a drawing selected, with their frame and rotation
// handle), OUT_DIR/rotating.png (the same selection half way through a turn by the rotation
// handle, Shift held) and OUT_DIR/lineup.png with OUT_DIR/lineup-detail.png (a text, a heart
// and a text lined up on one beam, with the planned cut path).
#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QSettings>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app_support.h"
#include "canvas.h"
#include "main_window.h"
#include "shot_support.h"
#include "text_tool.h"

namespace {

// The line-up is answered with its default settings.
constexpr int DETAIL_SETTLE_MS = 200;

class ShotDialogs : public shots::ShotDialogs {
 public:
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

// A text and a drawing, both selected: the frame and the handles around them, then mid-turn.
bool frame_shots(MainWindow& w, const QDir& out) {
    w.objects->add_object(text_object("Foam", 60, 120, 150));
    w.open_files();
    ObjItem* drawing = w.objects->items.back();
    drawing->obj.x = 380;
    drawing->obj.y = 170;
    drawing->rebuild();
    for (ObjItem* item : w.objects->items) item->setSelected(true);
    if (!shots::wait_for([&] { return shots::planned(w) && w.handles.back()->isVisible(); })) return false;
    w.canvas->fit_area();
    if (!shots::save(w, out.filePath("frame.png"))) return false;

    const QPointF top = w.handles.back()->pos();
    const QRectF sel = w.objects->items.front()->sceneBoundingRect() | w.objects->items.back()->sceneBoundingRect();
    const QPointF centre = sel.center();
    w.frame->handle_press(RotHandle::IDX, top + QPointF(0, 20));
    const double a = std::numbers::pi / 2 + 32 * std::numbers::pi / 180;
    w.frame->handle_move(RotHandle::IDX, centre + 150 * QPointF(std::cos(a), std::sin(a)), true);
    const bool ok = shots::save(w, out.filePath("rotating.png"));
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
    if (!shots::wait_for([&] { return shots::planned(w); })) return false;
    w.canvas->fit_area();
    if (!shots::save(w, out.filePath("lineup.png"))) return false;
    const QRectF r = w.objects->items.front()->sceneBoundingRect();
    w.canvas->fitInView(r.adjusted(-15, -15, 15, 15), Qt::KeepAspectRatio);
    return shots::save(*w.canvas, out.filePath("lineup-detail.png"), DETAIL_SETTLE_MS);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot_frame OUT_DIR DRAWING\n");
        return 2;
    }
    dark_palette(app);
    const shots::OwnSettings settings;
    const QDir out(argv[1]);

    MainWindow w;
    shots::answer_dialogs<ShotDialogs>(w).chosen = {QString(argv[2])};
    if (!shots::show_window(w)) return 1;
    if (!frame_shots(w, out) || !lineup_shots(w, out)) {
        std::fprintf(stderr, "a picture could not be taken\n");
        return 1;
    }
    return 0;
}
