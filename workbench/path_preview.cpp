#include "path_preview.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <utility>

#include "cut_job.h"
#include "cut_settings.h"
#include "gcode.h"
#include "objects_panel.h"
#include "output_file.h"
#include "window_services.h"

namespace {

constexpr int PREVIEW_DELAY_MS = 60;
constexpr int TITLE_DELAY_MS = 700;
constexpr double START_MARK_R = 3.0;
constexpr int SAVED_MESSAGE_MS = 8000;

constexpr char EMPTY_PLAN[] = "Otvori SVG ili DXF crtez za da pocnes.";
constexpr char PLANNING[] = "Se planira patekata...";
constexpr char PLAN_CANCELLED[] = "Planiranjeto e otkazano. Patekata ke se isplanira pri slednata promena.";
constexpr char LEGEND[] =
    "<span style='color:#ef5350'>━ rez po formata</span> &nbsp; "
    "<span style='color:#ffa726'>╍ vlez / vrakjanje</span>";
constexpr char OUTSIDE_WARNING[] = "<br><b style='color:#ff5252'>⚠ Del od patot e nadvor od rabotnata povrsina!</b>";

QTimer* single_shot(QObject* parent, int ms) {
    auto* t = new QTimer(parent);
    t->setSingleShot(true);
    t->setInterval(ms);
    return t;
}

void add_segment(QPainterPath& path, const geometry::Polyline& pts) {
    if (pts.empty()) return;
    path.moveTo(pts.front().x, pts.front().y);
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i].x, pts[i].y);
}

// The points of the segments of one kind ("cut") or of the others, for reserving a path.
std::size_t point_count(const geometry::CutPath& segs, bool cut) {
    std::size_t n = 0;
    for (const geometry::Segment& s : segs)
        if ((s.kind == geometry::SegKind::cut) == cut) n += s.pts.size();
    return n;
}

// Every "cut" segment, or every "lead" and "return" segment, as one painter path.
QPainterPath kind_path(const geometry::CutPath& segs, bool cut) {
    QPainterPath path;
    path.reserve(static_cast<int>(point_count(segs, cut)));
    for (const geometry::Segment& s : segs)
        if ((s.kind == geometry::SegKind::cut) == cut) add_segment(path, s.pts);
    return path;
}

// "Dolzina na rez", "Proceneto vreme" and the legend, then the warning when the path leaves
// the work area.
QString plan_info(const geometry::CutPath& segs, const geometry::CutSettings& cut,
                  const geometry::MotionSettings& motion) {
    const geometry::PlanSummary sum = geometry::summarize(segs, cut, motion);
    QString info = QString("Dolzina na rez: %1 mm<br>Proceneto vreme: ~%2<br>%3")
                       .arg(QString::fromStdString(geometry::whole_mm(sum.length)), fmt_time(sum.minutes), LEGEND);
    if (sum.outside_area) info += OUTSIDE_WARNING;
    return info;
}

// What a re-plan gives the window: all of it made on the worker, from copies.
struct PlannedPath {
    geometry::CutPath segs;
    QPainterPath cut_path;
    QPainterPath lead_path;
    QString info;
    std::vector<std::string> log_lines;  // kerf failures, for the console
};

PlannedPath plan_preview(const std::vector<geometry::CutObject>& objects, const geometry::CutSettings& cut,
                         const geometry::MotionSettings& motion) {
    PlannedPath out;
    const auto log_line = [&out](const std::string& line) { out.log_lines.push_back(line); };
    out.segs = geometry::plan_cut(geometry::cut_contours(objects, cut.kerf, log_line), cut);
    out.cut_path = kind_path(out.segs, true);
    out.lead_path = kind_path(out.segs, false);
    out.info = out.segs.empty() ? QString(EMPTY_PLAN) : plan_info(out.segs, cut, motion);
    return out;
}

}  // namespace

PathPreview::PathPreview(const WindowServices& services, const ObjectsBox& objects, CutBox& cut,
                         const Overlays& overlays)
    : _services(services), _objects(objects), _cut(cut), _overlays(overlays) {
    preview_timer = single_shot(this, PREVIEW_DELAY_MS);
    connect(preview_timer, &QTimer::timeout, this, &PathPreview::update_preview);
    title_timer = single_shot(this, TITLE_DELAY_MS);
    connect(&services.background, &BackgroundWork::idle, this, [this] {
        if (std::exchange(_replan_when_idle, false)) preview_timer->start();
    });
}

// The job starts on a fresh plan: a re-plan still pending is that plan's. One asked for during
// the job runs after it, and the finished job's trace stays until the next edit.
void PathPreview::hold_plan(bool held) {
    _held = held;
    if (held) preview_timer->stop();
    if (!held && _stale) {
        _stale = false;
        preview_timer->start();
    }
}

void PathPreview::schedule_preview() {
    if (_held) {
        _stale = true;
        return;
    }
    emit replan_scheduled();
    preview_timer->start();
}

bool PathPreview::update_preview() {
    if (_held) {
        _stale = true;
        return true;
    }
    if (_services.background.busy()) {
        _replan_when_idle = true;
        return false;
    }
    title_timer->start();

    const geometry::CutSettings cut = _cut.cut_settings();
    QPainterPath mark;
    mark.addEllipse(QPointF(cut.start_x, cut.start_y), START_MARK_R, START_MARK_R);
    _overlays.start_item->setPath(mark);

    std::optional<PlannedPath> plan = _services.background.run<PlannedPath>(
        PLANNING,
        [objects = _objects._snapshot(), cut, motion = _motion] { return plan_preview(objects, cut, motion); });
    if (!plan) {
        _drop_plan();
        return false;
    }
    for (const std::string& line : plan->log_lines) _services.log(QString::fromStdString(line));
    segs = std::move(plan->segs);
    _overlays.cut_item->setPath(plan->cut_path);
    _overlays.lead_item->setPath(plan->lead_path);
    _cut.show_info(plan->info);
    emit planned();
    return true;
}

void PathPreview::set_motion_settings(const geometry::MotionSettings& motion) {
    _motion = motion;
    _show_info();
}

// Only a plan's own figures change; an empty or cancelled plan keeps what it says.
void PathPreview::_show_info() {
    if (!segs.empty()) _cut.show_info(plan_info(segs, _cut.cut_settings(), _motion));
}

// The path of before belongs to other objects or settings: nothing may cut or export it.
void PathPreview::_drop_plan() {
    segs.clear();
    _overlays.cut_item->setPath(QPainterPath());
    _overlays.lead_item->setPath(QPainterPath());
    _cut.show_info(PLAN_CANCELLED);
    emit planned();
}

std::vector<std::string> PathPreview::make_gcode() const { return geometry::cut_gcode(segs, _cut.cut_settings()); }

void PathPreview::export_gcode() {
    if (!update_preview()) return;
    QWidget* parent = &_services.window;
    if (segs.empty()) {
        _services.dialogs().information(parent, "Nema sto da se izveze.");
        return;
    }
    QString path =
        _services.dialogs().save_file(parent, "Izvezi G-kod", _offered_file(), "G-kod (*.nc *.gcode *.ngc *.txt)");
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".nc";
    _write_gcode(path);
}

QString PathPreview::_offered_file() const {
    const QString dir = _services.settings.value("last_dir", QString()).toString();
    QString name = project_path ? QFileInfo(project_path()).completeBaseName() : QString();
    if (name.isEmpty() && !_objects.items.empty()) name = QString::fromStdString(_objects.items.front()->obj.name);
    // A name is offered as a file name, never as a path of its own.
    name.replace(u'/', u'_').replace(u'\\', u'_');
    if (name.trimmed().isEmpty()) return dir;
    return dir.isEmpty() ? name + ".nc" : QDir(dir).filePath(name + ".nc");
}

void PathPreview::_write_gcode(const QString& path) {
    QWidget* parent = &_services.window;
    QString reason;
    try {
        geometry::write_output_file(std::filesystem::path(path.toStdU16String()),
                                    geometry::gcode_file_text(make_gcode()));
    } catch (const std::exception& ex) {
        reason = QString::fromUtf8(ex.what());
    }
    if (!reason.isEmpty()) {
        _services.dialogs().warning(parent, QString("Ne mozam da go zacuvam G-kodot:\n%1\n\n%2").arg(path, reason));
        return;
    }
    const QString saved = "G-kodot e zacuvan: " + path;
    _services.log(saved);
    _services.show_status(saved, SAVED_MESSAGE_MS);
}
