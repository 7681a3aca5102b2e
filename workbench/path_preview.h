// The re-plan that follows every edit of the objects or the cut settings: the path drawn over
// the work area, its length and time in the cut box, its G-code and the G-code export. The plan
// itself is made off the window's thread, from copies of the objects and settings.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "motion_time.h"
#include "planner.h"

class CutBox;
class ObjectsBox;
class QGraphicsPathItem;
class QTimer;
class WindowServices;

class PathPreview : public QObject {
    Q_OBJECT
 public:
    // The overlays the preview draws; the scene owns them.
    struct Overlays {
        QGraphicsPathItem* cut_item = nullptr;
        QGraphicsPathItem* lead_item = nullptr;
        QGraphicsPathItem* start_item = nullptr;
    };

    PathPreview(const WindowServices& services, const ObjectsBox& objects, CutBox& cut, const Overlays& overlays);

    // (Re)starts the re-plan timer, so a burst of edits is planned once, 60 ms after the last.
    void schedule_preview();
    // Plans the path now from the current objects and settings, off the window's thread, and
    // shows it. False when no fresh plan came: the operator cancelled it (the path is dropped
    // until the next re-plan), or another long step is still running (the re-plan follows it).
    bool update_preview();
    // The G-code lines of the planned path with the current settings.
    std::vector<std::string> make_gcode() const;
    // Re-plans, then writes the path's G-code to a file the operator chooses.
    void export_gcode();
    // While held (during a job), the plan stays the job's: re-plans wait for the release.
    void hold_plan(bool held);
    // The controller's motion settings, or GRBL's defaults with none connected: the estimate
    // of the plan shown is made again with them.
    void set_motion_settings(const geometry::MotionSettings& motion);
    // The settings the estimate is made with: a job's remaining time is made with the same.
    const geometry::MotionSettings& motion_settings() const { return _motion; }

    // The open project's path, empty for a new one: the export offers its name.
    std::function<QString()> project_path;

    geometry::CutPath segs;           // the last planned path
    QTimer* preview_timer = nullptr;  // single shot, 60 ms: update_preview
    QTimer* title_timer = nullptr;    // single shot, 700 ms, restarted by every re-plan

 signals:
    // A re-plan was scheduled: the trace of a job that has ended goes.
    void replan_scheduled();
    // A re-plan has run: the controls that need a path follow it.
    void planned();

 private:
    void _show_info();
    void _drop_plan();
    // The file the export offers: the project's or else the first object's name, as ".nc".
    QString _offered_file() const;
    void _write_gcode(const QString& path);

    const WindowServices& _services;
    const ObjectsBox& _objects;
    CutBox& _cut;
    Overlays _overlays;
    geometry::MotionSettings _motion;
    bool _held = false;
    bool _stale = false;             // a re-plan was asked for while held
    bool _replan_when_idle = false;  // a re-plan was asked for while another step ran
};
