/*
 * Takes a cut from the Start button to its final message. start_job and continue_job each re-plan,
 * check link, path and machine state, get the operator's yes and pass G-code lines to _run_job,
 * which resets the trace, the clock and the bar and hands the lines to the link. While the job
 * runs, on_progress and add_trace_point move the bar, the trace and the remaining time;
 * on_job_finished ends it. The methods share job_running, which decides whether a report still
 * counts, and work_pos, which a start needs before it can go on.
 */
#include "job_control.h"

#include <QEvent>
#include <QGraphicsPathItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "cut_player.h"
#include "cut_settings.h"
#include "feed_override_bar.h"
#include "grbl.h"
#include "grbl_codes.h"
#include "job_checklist.h"
#include "link_texts.h"
#include "path_preview.h"
#include "path_tail.h"
#include "window_services.h"

namespace {

constexpr const char* PAUSE_TEXT = "⏸ Pauza";
constexpr const char* RESUME_TEXT = "▶ Prodolzi";
constexpr const char* NO_POSITION_TEXT =
    "Masinata ne ja javi pozicijata na zicata, pa ne moze da se proveri dali e na pocetokot.\n"
    "Proveri ja vrskata i probaj povtorno.";
// Five of the link's status queries: a controller that answers none of them is not to be cut with.
constexpr int POSITION_WAIT_MS = 1000;

// One entry per G-code line, so the list's size is also the line count used for the bar and the
// log.
QStringList to_lines(const std::vector<std::string>& gcode) {
    QStringList lines;
    lines.reserve(qsizetype(gcode.size()));
    for (const std::string& line : gcode) lines.append(QString::fromStdString(line));
    return lines;
}

// A button's own style sheet hides Qt's disabled look, so a disabled button gets a grey sheet
// of its own and its own sheet back when it is enabled again, however it was switched.
class ButtonLook : public QObject {
 public:
    // The new object is the button's child, so Qt deletes it together with the button and the
    // caller keeps nothing.
    static void apply(QPushButton* button, const QString& sheet) { new ButtonLook(button, sheet); }

 protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) _show();
        // False lets the button handle the event itself as well; this filter just watches.
        return false;
    }

 private:
    ButtonLook(QPushButton* button, const QString& sheet) : QObject(button), _button(button), _sheet(sheet) {
        button->installEventFilter(this);
        // No event comes for the state the button already has, so the first sheet is set here.
        _show();
    }
    void _show() { _button->setStyleSheet(_button->isEnabled() ? _sheet : DISABLED_SHEET); }

    static constexpr const char* DISABLED_SHEET =
        "background:#3a3a3e; color:#7c7c80; font-weight:bold; padding:8px; border:1px solid #4a4a50;";
    QPushButton* _button;
    QString _sheet;
};

// The checklist as rich text, its first line, the warning, in bold red.
QString warning_first(const QString& checklist) {
    QStringList lines = checklist.split(u'\n');
    // Escaping comes before the tags are added, so a < in the checklist shows as text while the
    // markup still works: "a<b" becomes "a&lt;b".
    for (QString& line : lines) line = line.toHtmlEscaped();
    // split returns at least one entry even for an empty text, so front() exists.
    lines.front() = "<b style='color:#d32f2f'>" + lines.front() + "</b>";
    return lines.join("<br>");
}

QString explained(const QString& text) {
    return QString::fromStdString(machine::with_code_meaning(text.toStdString()));
}

// No points give an empty path, which wipes the item it is set on; a single point gives a bare
// moveTo, with no line to draw.
QPainterPath polyline_path(const std::vector<geometry::Point>& pts) {
    QPainterPath path;
    if (pts.empty()) return path;
    path.moveTo(pts.front().x, pts.front().y);
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i].x, pts[i].y);
    return path;
}

}  // namespace

JobBox::JobBox(machine::Grbl& grbl, const WindowServices& services, PathPreview& preview, const CutBox& cut,
               CutPlayer& player, QGraphicsPathItem* trace_item)
    : QGroupBox("Secenje"),
      _grbl(grbl),
      _services(services),
      _preview(preview),
      _cut(cut),
      _player(player),
      _trace_item(trace_item) {
    auto* col = new QVBoxLayout(this);
    col->addWidget(_build_strip());
    b_continue = new QPushButton("⏭ Nastavi od pozicija");
    b_continue->setToolTip(
        "Secenjeto prodolzuva od tockata na patot najbliska do pozicijata na zicata (ili na plejerot).");
    col->addWidget(b_continue);
    connect(b_continue, &QPushButton::clicked, this, &JobBox::continue_job);

    // Adding the player to the layout makes this box its Qt parent.
    col->addWidget(&_player);

    _position_wait = new QTimer(this);
    _position_wait->setSingleShot(true);
    _position_wait->setInterval(POSITION_WAIT_MS);
    connect(_position_wait, &QTimer::timeout, this, &JobBox::_refuse_without_position);
}

// The widgets are created without a parent; the layouts give them to the strip, and the strip goes
// to the box when the constructor adds it.
QWidget* JobBox::_build_strip() {
    strip = new QWidget;
    auto* col = new QVBoxLayout(strip);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    b_start = new QPushButton("▶ Start");
    b_pause = new QPushButton(PAUSE_TEXT);
    b_stop = new QPushButton("■ STOP");
    ButtonLook::apply(b_start, "background:#2e7d32; color:white; font-weight:bold; padding:8px;");
    ButtonLook::apply(b_pause, "padding:8px;");
    ButtonLook::apply(b_stop, "background:#c62828; color:white; font-weight:bold; padding:8px;");
    row->addWidget(b_start);
    row->addWidget(b_pause);
    row->addWidget(b_stop);
    col->addLayout(row);
    connect(b_start, &QPushButton::clicked, this, &JobBox::start_job);
    connect(b_pause, &QPushButton::clicked, this, &JobBox::toggle_pause);
    connect(b_stop, &QPushButton::clicked, this, &JobBox::stop_job);
    auto* bar_row = new QHBoxLayout;
    progress = new QProgressBar;
    progress->setValue(0);
    lbl_remaining = new QLabel;
    lbl_remaining->setToolTip("Preostanato vreme na secenjeto so brzinata sto ja javuva kontrolerot");
    bar_row->addWidget(progress, 1);
    bar_row->addWidget(lbl_remaining);
    col->addLayout(bar_row);
    feed_bar = new FeedOverrideBar(_grbl);
    col->addWidget(feed_bar);
    // A changed override alters the time left at once, without waiting for the next reported
    // position.
    connect(feed_bar, &FeedOverrideBar::percent_changed, this, &JobBox::_show_remaining);
    return strip;
}

void JobBox::_reset_progress() {
    // The last job left its own line count as the maximum.
    progress->setMaximum(100);
    progress->setValue(0);
}

// True when a job may be sent right now. The re-plan comes first, because the path check after it
// and the G-code made later both read the fresh plan.
bool JobBox::_ready_to_start() {
    // A cancelled plan starts nothing.
    if (!_preview.update_preview() || !_linked_with_path()) return false;
    // False here can mean "not yet": when the position arrives, note_work_position calls start_job
    // again and every check runs anew from the re-plan on.
    if (!work_pos) {
        _await_work_position();
        return false;
    }
    if (!_machine_idle()) return false;
    const geometry::CutSettings cut = _cut.cut_settings();
    // An empty text means there is no distance to warn about, and the checklist is then shown
    // plain; otherwise its first line is made to stand out.
    const QString away = machine::away_from_start(cut.start_x, cut.start_y, work_pos->x, work_pos->y);
    const QString checklist = machine::job_checklist(cut.start_x, cut.start_y, away);
    return _confirmed(away.isEmpty() ? checklist : warning_first(checklist));
}

// Stops at the first failed check, so the operator gets one message per refusal. A start calls the
// two halves itself, to fit the wait for a position between them.
bool JobBox::_machine_ready() { return _linked_with_path() && _machine_idle(); }

bool JobBox::_linked_with_path() {
    if (!_grbl.connected()) {
        _services.dialogs().warning(&_services.window, "Masinata ne e povrzana.");
        return false;
    }
    if (_preview.segs.empty()) {
        _services.dialogs().information(&_services.window, "Nema sto da se sece. Otvori crtez.");
        return false;
    }
    return true;
}

bool JobBox::_machine_idle() {
    const QString state = _grbl.state();
    // Just this exact state passes; Run, Hold or Alarm, for example, are refused with a hint for
    // that state.
    if (state == QLatin1String("Idle")) return true;
    _services.dialogs().warning(&_services.window,
                                QString("Masinata ne e podgotvena (sostojba: %1).\n")
                                        .arg(QString::fromStdString(machine::state_name(state.toStdString()))) +
                                    machine::window_ready_hint(state));
    return false;
}

// No is the default: a stray Enter must not set a hot wire moving.
bool JobBox::_confirmed(const QString& checklist) {
    const auto answer =
        _services.dialogs().question(&_services.window, checklist, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void JobBox::_await_work_position() {
    _grbl.realtime(QByteArray(1, machine::RT_STATUS));
    // The timer must run before update_controls, which reads it to keep Start disabled during the
    // wait.
    _position_wait->start();
    update_controls();
}

// A single-shot timer is already inactive when it fires, so update_controls can enable Start again
// before the warning opens.
void JobBox::_refuse_without_position() {
    update_controls();
    _services.dialogs().warning(&_services.window, NO_POSITION_TEXT);
}

void JobBox::start_job() {
    // A further call during the wait is ignored, so one wait leads to one start.
    if (_position_wait->isActive() || !_ready_to_start()) return;
    const QStringList lines = to_lines(_preview.make_gcode());
    _run_job(lines, QString("Pocnuva secenje (%1 linii G-kod)...").arg(lines.size()));
}

void JobBox::continue_job() {
    // The re-plan resets the player: its point and the path it played are taken first.
    const std::optional<geometry::PathPoint> held = _player.paused_point();
    // A copy, since the comparison in _continue_point needs the path as it was before the re-plan.
    // Without a held point there is nothing to compare and it stays empty.
    const geometry::CutPath played = held ? _preview.segs : geometry::CutPath{};
    // A missing position ends this without a message; update_controls already keeps the button
    // disabled until one is known.
    if (!_preview.update_preview() || !_machine_ready() || !work_pos) return;
    const geometry::PathPoint at = _continue_point(held, played);
    // How far the wire is from the point where the cut goes on, shown to the operator before
    // anything moves.
    const double approach = geometry::dist(*work_pos, at.p);
    // fraction runs from 0 to 1 along the path, so 0.25 is shown as 25 percent.
    if (!_confirmed(machine::continue_checklist(at.p.x, at.p.y, at.fraction * 100.0, approach))) return;
    const QStringList lines = to_lines(geometry::tail_gcode(_preview.segs, at, _cut.cut_settings()));
    _run_job(lines, QString("Prodolzuva secenje od X%1 Y%2 (%3 linii G-kod)...")
                        .arg(at.p.x, 0, 'f', 3)
                        .arg(at.p.y, 0, 'f', 3)
                        .arg(lines.size()));
}

// The player's own point keeps its pass where the path runs over itself.
geometry::PathPoint JobBox::_continue_point(const std::optional<geometry::PathPoint>& held,
                                            const geometry::CutPath& played) const {
    if (held && played == _preview.segs) return *held;
    // The dereferences rely on continue_job, which has already made sure that the path is not
    // empty and that work_pos is set.
    return *geometry::nearest_path_point(_preview.segs, held ? held->p : *work_pos);
}

void JobBox::note_work_position(double x, double y) {
    work_pos = geometry::Point{x, y};
    if (!_position_wait->isActive()) return;
    // The wait must end before start_job is called, or its own check for a running wait would turn
    // the call away. work_pos is set by now, so this second attempt does not wait again.
    _position_wait->stop();
    update_controls();
    start_job();
}

// Common to a fresh and a continued cut. All state is set before the lines go to the link, so a
// report that comes during that call already finds job_running true and the new trace in place.
void JobBox::_run_job(const QStringList& lines, const QString& log_line) {
    _player.pv_reset();
    clear_trace();
    // The path begins where the wire stands, so the approach to the first programmed point belongs
    // to the trace and to the time. Trace and clock must get the same path: _show_remaining passes
    // the trace's segment index to the clock.
    const JobPath path = job_path(work_pos.value_or(geometry::Point{}), lines);
    _job_trace.start(path);
    _clock.start(path, _preview.motion_settings());
    progress->setMaximum(int(lines.size()));
    progress->setValue(0);
    job_running = true;
    paused = false;
    b_pause->setText(PAUSE_TEXT);
    // Undone in the two places that clear job_running: on_job_finished and _stop_job_to_close.
    _preview.hold_plan(true);
    _grbl.start_job(lines);
    _show_remaining();
    _services.log(log_line);
    emit needs_update_ui();
}

// The button names what the next press will do, so its text changes together with the flag.
void JobBox::toggle_pause() {
    if (!job_running) return;
    if (paused) {
        _grbl.resume();
        b_pause->setText(PAUSE_TEXT);
    } else {
        _grbl.pause();
        b_pause->setText(RESUME_TEXT);
    }
    paused = !paused;
}

void JobBox::stop_job() {
    // Read before the call, which may already lead to the job's end. A running job is logged by
    // on_job_finished; a STOP pressed with no job would otherwise leave no entry.
    const bool was_running = job_running;
    _grbl.stop_job();
    if (!was_running) _services.log("STOP");
}

void JobBox::on_progress(int done, int total) {
    // A line reported after the job's end, still queued, must not fill the bar again.
    if (!job_running) return;
    progress->setMaximum(total);
    progress->setValue(done);
    // With done at 5 the trace may reach the end of the fourth line, because the fifth is written
    // but not yet acknowledged.
    _job_trace.lines_sent(done);
}

void JobBox::on_job_finished(bool ok, const QString& reported) {
    // A job stopped by closing the window ends without a message box.
    if (!job_running) return;
    const QString msg = explained(reported);
    // Cleared first: _show_remaining empties its label and the window's controls switch over
    // because of it, all before the message box opens.
    job_running = false;
    paused = false;
    _show_remaining();
    _preview.hold_plan(false);
    b_pause->setText(PAUSE_TEXT);
    _services.log(msg);
    emit needs_update_ui();
    if (ok) {
        // Fills the bar even when the last progress report fell short of the total.
        progress->setValue(progress->maximum());
        _services.dialogs().information(&_services.window, msg);
    } else {
        _services.dialogs().warning(&_services.window, msg);
    }
    // The bar has been seen with the message; after it, a stopped or failed job leaves no
    // share behind to be taken for the next one's.
    if (!job_running) _reset_progress();
}

bool JobBox::_stop_job_to_close() {
    const auto answer =
        _services.dialogs().question(&_services.window, "Secenjeto e vo tek. Da se zastane i da se izleze?",
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    _grbl.stop_job();
    job_running = false;
    paused = false;
    // Released here, because on_job_finished returns early once job_running is false.
    _preview.hold_plan(false);
    return true;
}

void JobBox::add_trace_point(double x, double y) {
    // follow moves the wire's segment and point, which _show_remaining reads, so it has to come
    // first. It returns an empty trace until a line that moves has been acknowledged.
    std::vector<geometry::Point> along = _job_trace.follow({x, y});
    _show_remaining();
    // A wire standing still gives the same points again, and the item is not redrawn.
    if (along == trace) return;
    trace = std::move(along);
    _trace_item->setPath(polyline_path(trace));
}

void JobBox::clear_trace() {
    trace.clear();
    _trace_item->setPath(QPainterPath());
}

void JobBox::drop_finished_trace() {
    if (!job_running && !trace.empty()) clear_trace();
}

void JobBox::update_controls() {
    const bool con = _grbl.connected();
    const bool path = !_preview.segs.empty();
    if (!con) {
        // After a reconnection the old position may no longer hold, so a start has to get a new
        // one. A start that was waiting is dropped without a warning.
        work_pos.reset();
        _position_wait->stop();
    }
    // Reset on a change of the connection, not on each call, so the bar is left alone by the other
    // updates.
    if (con != _was_connected && !job_running) _reset_progress();
    _was_connected = con;
    b_start->setEnabled(con && !job_running && path && !_position_wait->isActive());
    b_pause->setEnabled(job_running);
    b_stop->setEnabled(con);
    // Stricter than Start, which can ask for a missing position and explains a machine that is not
    // idle.
    b_continue->setEnabled(con && !job_running && path && work_pos && _grbl.state() == QLatin1String("Idle"));
    _player.b_preview->setEnabled(!job_running && path);
    feed_bar->update_controls();
}

void JobBox::_show_remaining() {
    if (!job_running) {
        lbl_remaining->clear();
        return;
    }
    // Measured from where the trace last found the wire, not from the lines sent, which run ahead
    // of it.
    const double minutes =
        _clock.remaining_minutes(_job_trace.wire_segment(), _job_trace.wire_point(), feed_bar->percent());
    lbl_remaining->setText("Preostanuva: ~" + fmt_time(minutes));
}
