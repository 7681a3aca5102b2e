// The "Secenje" box: start, pause and stop of a cut on the machine, its progress, the time it
// still takes, the feed override and its end, continuing a stopped cut from a point of its path,
// the trace of the positions the machine reported while it ran, and the cut player's controls.
#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "job_clock.h"
#include "job_trace.h"
#include "path_tail.h"
#include "polyline.h"

class CutBox;
class CutPlayer;
class FeedOverrideBar;
class QLabel;
class PathPreview;
class QGraphicsPathItem;
class QProgressBar;
class QPushButton;
class QTimer;
class WindowServices;

namespace machine {
class Grbl;
}

class JobBox : public QGroupBox {
    Q_OBJECT
 public:
    // The job's lines come from the preview's plan; trace_item draws the job trace. The box
    // lays the player's controls out under the progress bar.
    JobBox(machine::Grbl& grbl, const WindowServices& services, PathPreview& preview, const CutBox& cut,
           CutPlayer& player, QGraphicsPathItem* trace_item);

    void start_job();
    // Streams the rest of the plan from the path point nearest to the machine's work position,
    // or to the player's position while the player holds still on the path.
    void continue_job();
    // Every status report's work position: where a continued cut starts from, and what a start
    // waiting for the wire's first position goes on with.
    void note_work_position(double x, double y);
    void toggle_pause();
    void stop_job();
    void on_progress(int done, int total);
    void on_job_finished(bool ok, const QString& msg);
    // Asked when the window closes during a job: true when the operator agreed to stop it.
    bool _stop_job_to_close();

    // A work position the machine reported during the job: the trace runs along the job's path
    // to the point nearest to it, no farther than the lines the controller has acknowledged.
    void add_trace_point(double x, double y);
    void clear_trace();
    // A re-plan is on its way: the trace of a job that has ended goes, a running job keeps its own.
    void drop_finished_trace();
    // Start, pause and stop follow the connection, the job and the planned path.
    void update_controls();

    bool job_running = false;  // a job started here has not yet been reported finished
    bool paused = false;
    std::vector<geometry::Point> trace;  // the drawn trace of the current job, along its path

    QPushButton* b_start = nullptr;
    QPushButton* b_pause = nullptr;
    QPushButton* b_stop = nullptr;
    QPushButton* b_continue = nullptr;
    QProgressBar* progress = nullptr;
    // The running job's remaining time at the reported feed override; empty while none runs.
    QLabel* lbl_remaining = nullptr;
    FeedOverrideBar* feed_bar = nullptr;
    // Start, pause, STOP, the progress and the feed override: the window keeps this strip in
    // view below the scrolling side panel; until then it sits at the top of the box.
    QWidget* strip = nullptr;
    std::optional<geometry::Point> work_pos;  // the last reported, while connected

 signals:
    // The job started or ended: the window's controls follow.
    void needs_update_ui();

 private:
    // Steps before a start: a fresh plan, a connected and idle machine, the operator's yes.
    bool _ready_to_start();
    // No position reported yet: asks the controller for a status and lets the start wait for it,
    // without holding up the window; a start whose wait runs out is refused.
    void _await_work_position();
    void _refuse_without_position();
    // A connected machine, a path, and the machine idle; warns when not.
    bool _machine_ready();
    bool _linked_with_path();
    bool _machine_idle();
    bool _confirmed(const QString& checklist);
    // Where a continued cut starts on the fresh plan: the player's point when the plan is the
    // one it played, else the path point nearest to the player's or the machine's position.
    geometry::PathPoint _continue_point(const std::optional<geometry::PathPoint>& held,
                                        const geometry::CutPath& played) const;
    void _run_job(const QStringList& lines, const QString& log_line);
    QWidget* _build_strip();
    void _reset_progress();
    void _show_remaining();

    machine::Grbl& _grbl;
    const WindowServices& _services;
    PathPreview& _preview;
    const CutBox& _cut;
    CutPlayer& _player;
    QGraphicsPathItem* _trace_item;
    JobTrace _job_trace;
    JobClock _clock;
    QTimer* _position_wait = nullptr;  // single shot: a start waits this long for a position
    bool _was_connected = false;       // the connection as update_controls last saw it
};
