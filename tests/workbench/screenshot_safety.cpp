// Pictures of the window at the size of a small laptop screen, 1280 x 720: empty, the
// checklist warning that the wire is away from the start point, a job running on the
// simulated machine, the image trace dialog, and the side panel at 340 px wide:
//   screenshot_safety OUT_FOLDER DRAWING IMAGE
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app_support.h"
#include "cut_settings.h"
#include "gcode.h"
#include "grbl.h"
#include "image_trace_dialog.h"
#include "machine_panel.h"
#include "shot_support.h"

namespace {

constexpr int SIDE_NARROW = 340;
constexpr double AWAY_X = 40.0;       // mm: a start point this far from the simulated wire at 0,0
constexpr double TRACED_SHARE = 0.6;  // of the path behind the wire in the picture of the job
constexpr double SIM_SPEED = 10.0;

bool connect_sim(MainWindow& w) {
    w.open_files();
    if (!shots::wait_for([&] { return shots::planned(w); })) return false;
    w.machine->cb_port->setCurrentIndex(w.machine->cb_port->findData("SIM"));
    w.machine->cb_sim->setCurrentIndex(w.machine->cb_sim->findData(SIM_SPEED));
    w.machine->b_connect->click();
    // The start check needs the wire's position: the first report with it must be in.
    return shots::wait_for([&] { return w.grbl->state() == "Idle" && w.job->work_pos && w.job->b_start->isEnabled(); });
}

// The start point moved away from the wire, the checklist pictured and answered No.
bool checklist_shot(MainWindow& w, shots::ShotDialogs& answers, const QString& path) {
    const double start_x = w.cut->sp_sx->value();
    w.cut->sp_sx->setValue(AWAY_X);
    answers.question_picture = path;
    answers.answer = QMessageBox::No;
    w.job->b_start->click();
    const bool ok = answers.pictured && !w.job->job_running && answers.last_question.contains("NE e na start");
    w.cut->sp_sx->setValue(start_x);
    answers.answer = QMessageBox::Yes;
    return ok && shots::wait_for([&] { return shots::planned(w); });
}

double trace_length(const std::vector<geometry::Point>& trace) {
    double mm = 0.0;
    for (std::size_t i = 1; i < trace.size(); ++i)
        mm += std::hypot(trace[i].x - trace[i - 1].x, trace[i].y - trace[i - 1].y);
    return mm;
}

// Started, and pictured once the wire has gone along part of the path: the lines the progress
// counts are sent well ahead of the wire.
bool start_job(MainWindow& w) {
    const double along = TRACED_SHARE * geometry::path_length(w.preview->segs);
    w.job->b_start->click();
    return shots::wait_for([&] { return w.job->job_running && trace_length(w.job->trace) > along; });
}

// The side panel laid out at its narrowest test width, whole, as it scrolls.
bool narrow_side_shot(MainWindow& w, const QString& path) {
    auto* scroll = w.findChild<QScrollArea*>();
    scroll->setMinimumWidth(SIDE_NARROW);
    scroll->parentWidget()->setFixedWidth(SIDE_NARROW);
    if (!shots::wait_for([&] { return scroll->width() == SIDE_NARROW; })) return false;
    return shots::save(*scroll->widget(), path);
}

bool fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return false;
}

bool take_shots(MainWindow& w, shots::ShotDialogs& answers, const QDir& out, const QString& image) {
    if (!shots::save(w, out.filePath("safety-empty.png"))) return false;
    if (!connect_sim(w)) return fail("the simulated machine did not connect");
    if (!checklist_shot(w, answers, out.filePath("safety-checklist.png")))
        return fail("the checklist with the warning was not pictured");
    if (!start_job(w)) return fail("the job did not start");
    if (!shots::save(w, out.filePath("safety-job.png"))) return false;
    w.job->b_stop->click();
    shots::wait_for([&] { return !w.job->job_running; });

    sources::ImageTraceDialog trace(&w, image);
    trace.show();
    shots::wait_for([&] { return trace.windowHandle() && trace.windowHandle()->isExposed(); });
    if (!shots::save(trace, out.filePath("safety-trace.png"))) return false;
    trace.close();
    return narrow_side_shot(w, out.filePath("safety-side-340.png"));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: screenshot_safety OUT_FOLDER DRAWING IMAGE\n");
        return 2;
    }
    dark_palette(app);
    const shots::OwnSettings settings;
    MainWindow w;
    shots::ShotDialogs& answers = shots::answer_dialogs(w);
    answers.chosen = {QString(argv[2])};
    if (!shots::show_window(w, QSize(1280, 720))) return 1;
    return take_shots(w, answers, QDir(argv[1]), QString(argv[3])) ? 0 : 1;
}
