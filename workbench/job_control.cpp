// The job box: start, pause and stop of a cut on the machine, its progress and its end, and the
// enabled state of every machine control.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "cut_settings.h"
#include "job_checklist.h"
#include "main_window.h"

namespace {

constexpr const char* PAUSE_TEXT = "⏸ Pauza";
constexpr const char* RESUME_TEXT = "▶ Prodolzi";

QStringList to_lines(const std::vector<std::string>& gcode)
{
    QStringList lines;
    lines.reserve(qsizetype(gcode.size()));
    for (const std::string& line : gcode)
        lines.append(QString::fromStdString(line));
    return lines;
}

}  // namespace

QGroupBox* MainWindow::_build_job_box()
{
    auto* box = new QGroupBox("Secenje");
    auto* col = new QVBoxLayout(box);

    auto* row = new QHBoxLayout;
    b_start = new QPushButton("▶ Start");
    b_start->setStyleSheet("background:#2e7d32; color:white; font-weight:bold; padding:8px;");
    b_pause = new QPushButton(PAUSE_TEXT);
    b_pause->setStyleSheet("padding:8px;");
    b_stop = new QPushButton("■ STOP");
    b_stop->setStyleSheet("background:#c62828; color:white; font-weight:bold; padding:8px;");
    row->addWidget(b_start);
    row->addWidget(b_pause);
    row->addWidget(b_stop);
    col->addLayout(row);
    connect(b_start, &QPushButton::clicked, this, &MainWindow::start_job);
    connect(b_pause, &QPushButton::clicked, this, &MainWindow::toggle_pause);
    connect(b_stop, &QPushButton::clicked, this, &MainWindow::stop_job);

    progress = new QProgressBar;
    progress->setValue(0);
    col->addWidget(progress);
    return box;
}

void MainWindow::start_job()
{
    update_preview();
    if (!grbl->connected()) {
        dialogs->warning(this, "Masinata ne e povrzana.");
        return;
    }
    if (segs.empty()) {
        dialogs->information(this, "Nema sto da se sece. Otvori crtez.");
        return;
    }
    const QString state = grbl->state();
    if (state != QLatin1String("Idle")) {
        dialogs->warning(this, QString("Masinata ne e podgotvena (sostojba: %1).\n"
                                       "Ako e vo ALARM, pritisni 'Odkluci'.")
                                   .arg(state));
        return;
    }
    // No is the default: a stray Enter must not set a hot wire moving.
    const geometry::CutSettings cut_now = cut->cut_settings();
    const auto answer = dialogs->question(this, machine::job_checklist(cut_now.start_x, cut_now.start_y),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    const QStringList lines = to_lines(make_gcode());
    clear_trace();
    progress->setMaximum(int(lines.size()));
    progress->setValue(0);
    job_running = true;
    paused = false;
    b_pause->setText(PAUSE_TEXT);
    grbl->start_job(lines);
    log(QString("Pocnuva secenje (%1 linii G-kod)...").arg(lines.size()));
    update_ui();
}

void MainWindow::toggle_pause()
{
    if (!job_running)
        return;
    if (paused) {
        grbl->resume();
        b_pause->setText(PAUSE_TEXT);
    } else {
        grbl->pause();
        b_pause->setText(RESUME_TEXT);
    }
    paused = !paused;
}

void MainWindow::stop_job()
{
    const bool was_running = job_running;
    grbl->stop_job();
    if (!was_running)
        log("STOP");
}

void MainWindow::on_progress(int done, int total)
{
    progress->setMaximum(total);
    progress->setValue(done);
}

void MainWindow::on_job_finished(bool ok, const QString& msg)
{
    // A job stopped by closing the window ends without a message box.
    if (!job_running)
        return;
    job_running = false;
    paused = false;
    b_pause->setText(PAUSE_TEXT);
    log(msg);
    update_ui();
    if (ok) {
        progress->setValue(progress->maximum());
        dialogs->information(this, msg);
    } else {
        dialogs->warning(this, msg);
    }
}

bool MainWindow::_stop_job_to_close()
{
    const auto answer = dialogs->question(this, "Secenjeto e vo tek. Da se zastane i da se izleze?",
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    grbl->stop_job();
    job_running = false;
    paused = false;
    return true;
}

void MainWindow::update_ui()
{
    if (!b_start)
        return;  // the boxes are still being built
    const bool con = grbl->connected();
    const bool run = job_running;
    const bool path = !segs.empty();
    b_connect->setText(con ? "Prekini" : "Povrzi");
    cb_port->setEnabled(!con);
    cb_baud->setEnabled(!con);
    for (QWidget* w : machine_widgets)
        w->setEnabled(con && !run);
    b_start->setEnabled(con && !run && path);
    b_pause->setEnabled(run);
    b_stop->setEnabled(con);
    _update_sim_row();
    if (!con)
        _show_disconnected();
}
