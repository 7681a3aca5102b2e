// Writes a sign in the real text dialog the way the operator does — two lines, a heart from
// the symbol menu, an inserted drawing, the base beam ticked — saves a picture of the dialog,
// accepts it, waits for the planned path and saves a picture of the window:
//   screenshot_text OUT_DIALOG.png OUT_WINDOW.png DRAWING
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QMenu>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <cstdio>

#include "app_support.h"
#include "canvas.h"
#include "insert_editor.h"
#include "main_window.h"
#include "shot_support.h"
#include "text_dialog.h"

namespace {

constexpr int SETTLE_MS = 500;  // the window manager's final size and the repaint

void write_sign(sources::TextDialog& dlg) {
    dlg.sp_height->setValue(50);  // the sign fits on the 600 mm work area
    dlg.cb_base->setChecked(true);
    dlg.ed->setPlainText("SREKNA NOVA\n2027 ");
    QTextCursor end = dlg.ed->textCursor();
    end.movePosition(QTextCursor::End);
    dlg.ed->setTextCursor(end);
    for (QAction* a : dlg.b_sym->menu()->actions())
        if (a->text().endsWith("   Srce")) a->trigger();
    dlg.ed->insert_plain(" ");
    dlg.insert_file();
}

class ScreenshotDialogs : public shots::ShotDialogs {
 public:
    QString drawing;
    QString dialog_png;
    bool saved = false;

    std::optional<TextAnswer> text_dialog(QWidget* parent, const std::optional<nlohmann::ordered_json>& record,
                                          const sources::ReadContoursFn& read) override {
        sources::TextDialogHooks hooks = sources::default_text_hooks();
        hooks.read = read;
        hooks.open_file = [this](QWidget*, const QString&, const QString&, const QString&) { return drawing; };
        hooks.warning = [](QWidget*, const QString&, const QString& text) {
            std::fprintf(stderr, "warning: %s\n", qPrintable(text));
        };
        sources::TextDialog dlg(parent, record, hooks);
        write_sign(dlg);
        int previews = 0;
        QObject::connect(&dlg, &sources::TextDialog::previewed, [&previews] { ++previews; });
        dlg.show();
        if (!shots::wait_for([&] { return previews > 0 && !dlg.preview_timer->isActive(); })) return std::nullopt;
        saved = shots::save(dlg, dialog_png, SETTLE_MS);
        dlg.b_ok->click();
        return TextAnswer{dlg.polys(), dlg.params()};
    }
};

bool save_window(MainWindow& w, const QString& path) {
    // Nothing selected, so the sign shows in its own colour under the path.
    w.canvas->scene()->clearSelection();
    w.canvas->fit_area();
    return shots::save(w, path, SETTLE_MS);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: screenshot_text OUT_DIALOG.png OUT_WINDOW.png DRAWING\n");
        return 2;
    }
    dark_palette(app);
    const shots::OwnSettings settings;

    MainWindow w;
    ScreenshotDialogs& answers = shots::answer_dialogs<ScreenshotDialogs>(w);
    answers.drawing = QString(argv[3]);
    answers.dialog_png = QString(argv[1]);
    if (!shots::show_window(w)) return 1;
    w.a_text->trigger();
    if (!answers.saved || w.objects->items.size() != 1) {
        std::fprintf(stderr, "the text dialog gave no sign\n");
        return 1;
    }
    if (!shots::wait_for([&] { return shots::planned(w); })) {
        std::fprintf(stderr, "no path was planned\n");
        return 1;
    }
    return save_window(w, argv[2]) ? 0 : 1;
}
