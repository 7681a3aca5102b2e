// Writes a sign in the real text dialog the way the operator does — two lines, a heart from
// the symbol menu, an inserted drawing, the base beam ticked — saves a picture of the dialog,
// accepts it, waits for the planned path and saves a picture of the window:
//   screenshot_text OUT_DIALOG.png OUT_WINDOW.png DRAWING
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "app_support.h"
#include "canvas.h"
#include "insert_editor.h"
#include "main_window.h"
#include "text_dialog.h"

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

// Lets the window manager's final size and the repaint through before grabbing.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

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

class ScreenshotDialogs : public Dialogs {
 public:
    QString drawing;
    QString dialog_png;
    bool saved = false;

    void warning(QWidget*, const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
    std::optional<TextAnswer> text_dialog(QWidget* parent,
                                          const std::optional<nlohmann::ordered_json>& record) override {
        sources::TextDialogHooks hooks = sources::default_text_hooks();
        hooks.open_file = [this](QWidget*, const QString&, const QString&, const QString&) { return drawing; };
        hooks.warning = [](QWidget*, const QString&, const QString& text) {
            std::fprintf(stderr, "warning: %s\n", qPrintable(text));
        };
        sources::TextDialog dlg(parent, record, hooks);
        write_sign(dlg);
        int previews = 0;
        QObject::connect(&dlg, &sources::TextDialog::previewed, [&previews] { ++previews; });
        dlg.show();
        if (!wait_for([&] { return previews > 0 && !dlg.preview_timer->isActive(); })) return std::nullopt;
        settle();
        saved = dlg.grab().save(dialog_png, "PNG");
        dlg.b_ok->click();
        return TextAnswer{dlg.polys(), dlg.params()};
    }
};

bool save_window(MainWindow& w, const QString& path) {
    // Nothing selected, so the sign shows in its own colour under the path.
    w.canvas->scene()->clearSelection();
    w.canvas->fit_area();
    settle();
    return w.grab().save(path, "PNG");
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: screenshot_text OUT_DIALOG.png OUT_WINDOW.png DRAWING\n");
        return 2;
    }
    dark_palette(app);
    QTemporaryDir tmp;
    // The pictures must not touch the operator's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("settings"));

    MainWindow w;
    auto seam = std::make_unique<ScreenshotDialogs>();
    seam->drawing = QString(argv[3]);
    seam->dialog_png = QString(argv[1]);
    ScreenshotDialogs* answers = seam.get();
    w.dialogs = std::move(seam);
    w.showMaximized();
    if (!wait_for([&] { return w.windowHandle() && w.windowHandle()->isExposed(); })) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    w.a_text->trigger();
    if (!answers->saved || w.objects->items.size() != 1) {
        std::fprintf(stderr, "the text dialog gave no sign\n");
        return 1;
    }
    std::printf("%s\n", argv[1]);
    if (!wait_for([&] { return !w.preview->segs.empty() && !w.preview->preview_timer->isActive(); })) {
        std::fprintf(stderr, "no path was planned\n");
        return 1;
    }
    if (!save_window(w, argv[2])) {
        std::fprintf(stderr, "cannot save %s\n", argv[2]);
        return 1;
    }
    std::printf("%s\n", argv[2]);
    return 0;
}
