// Pictures of the window at the size of a small laptop screen, 1280 x 720: empty, with a job
// running on the simulated machine, and the image trace dialog:
//   screenshot_safety OUT_FOLDER DRAWING IMAGE
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "app_support.h"
#include "grbl.h"
#include "image_trace_dialog.h"
#include "machine_panel.h"
#include "main_window.h"

namespace {

bool wait_for(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Answers the checklist with Yes and opens the drawing it is given.
class ScreenshotDialogs : public Dialogs {
 public:
    QStringList chosen;
    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return chosen; }
    void warning(QWidget*, const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
    void information(QWidget*, const QString&) override {}
    QMessageBox::StandardButton question(QWidget*, const QString&, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override {
        return QMessageBox::Yes;
    }
};

bool save(QWidget& widget, const QString& path) {
    QCoreApplication::processEvents();
    if (!widget.grab().save(path, "PNG")) return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool start_job(MainWindow& w) {
    w.open_files();
    if (!wait_for([&] { return !w.preview->segs.empty() && !w.preview->preview_timer->isActive(); })) return false;
    w.machine->cb_port->setCurrentIndex(w.machine->cb_port->findData("SIM"));
    w.machine->cb_sim->setCurrentIndex(w.machine->cb_sim->findData(2.0));
    w.machine->b_connect->click();
    if (!wait_for([&] { return w.grbl->state() == "Idle"; })) return false;
    w.job->b_start->click();
    return wait_for([&] { return w.job->job_running && w.job->progress->value() > 5; });
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: screenshot_safety OUT_FOLDER DRAWING IMAGE\n");
        return 2;
    }
    dark_palette(app);
    QTemporaryDir tmp;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("settings"));
    const QDir out(argv[1]);

    MainWindow w;
    auto seam = std::make_unique<ScreenshotDialogs>();
    seam->chosen = {QString(argv[2])};
    w.dialogs = std::move(seam);
    w.resize(1280, 720);
    w.show();
    if (!wait_for([&] { return w.windowHandle() && w.windowHandle()->isExposed(); })) return 1;
    if (!save(w, out.filePath("safety-empty.png"))) return 1;
    if (!start_job(w)) {
        std::fprintf(stderr, "the job did not start\n");
        return 1;
    }
    if (!save(w, out.filePath("safety-job.png"))) return 1;
    w.job->b_stop->click();
    wait_for([&] { return !w.job->job_running; });

    sources::ImageTraceDialog trace(&w, QString(argv[3]));
    trace.show();
    wait_for([&] { return trace.windowHandle() && trace.windowHandle()->isExposed(); });
    return save(trace, out.filePath("safety-trace.png")) ? 0 : 1;
}
