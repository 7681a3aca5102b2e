// The project file of the window: new, open and save, the unsaved-changes mark in the title, the
// question before changes would be lost, and the recent-projects submenu.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>

#include "undo_history.h"

class Canvas;
class CutBox;
class ObjectsBox;
class PathPreview;
class QMenu;
class WindowServices;

class ProjectState : public QObject {
    Q_OBJECT
 public:
    // A project is the objects and the cut settings; opening one empties the undo history.
    ProjectState(const WindowServices& services, ObjectsBox& objects, CutBox& cut, UndoHistory& history,
                 PathPreview& preview, Canvas& canvas);

    nlohmann::ordered_json _project_dict() const;
    std::string _fingerprint() const;
    // The document differs from the saved one; cheap enough for every re-plan of a large one.
    bool is_dirty() const;
    // The document as it is now counts as saved.
    void mark_saved();
    // Asks about unsaved changes; false means the caller must not go on.
    bool maybe_save();
    void _clear_objects();
    void new_project();
    // Without a path, asks for one.
    void open_project(const QString& path = {});
    bool save_project();
    bool save_project_as();
    bool _write_project(const QString& path);
    QStringList _recent() const;
    void _add_recent(const QString& path);
    void _forget_recent(const QString& path);
    void _rebuild_recent();
    void _update_title();

    QString project_path;  // empty for a new project
    // The objects and the cut settings' fingerprint at the last new, open or save.
    UndoHistory::Snapshot saved_objects;
    std::string saved_cut;
    // "Posledni proekti"; the window places it in the File menu.
    QMenu* m_recent = nullptr;

 private:
    const WindowServices& _services;
    ObjectsBox& _objects;
    CutBox& _cut;
    UndoHistory& _history;
    PathPreview& _preview;
    Canvas& _canvas;
};
