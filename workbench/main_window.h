// The one main window: the frame (menus, toolbar, canvas, console, status bar) and the parts it is
// made of, each a class of its own. The window builds the parts, lends them what they share
// (WindowServices) and wires their signals and the menu actions to the operations they declare.
#pragma once

#include <QMainWindow>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app_settings.h"
#include "cut_object.h"
#include "cut_settings.h"
#include "dialogs.h"
#include "grbl.h"
#include "job_control.h"
#include "machine_panel.h"
#include "objects_panel.h"
#include "path_preview.h"
#include "undo_history.h"
#include "window_services.h"

class Canvas;
class QAction;
class QGraphicsItem;
class QGraphicsPathItem;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QShortcut;
class QToolBar;
class QWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT
 public:
    MainWindow();

    // Appends a line to the machine console; error lines also open it and show in the status bar.
    void log(const QString& text);
    void about();
    // Opens drawings and images chosen in the file dialog, one new object and undo step each.
    void open_files();
    // Centres a new object on the work area.
    void place_new(geometry::CutObject& obj) const;
    // The machine and job controls follow the connection, the job and the planned path.
    void update_ui();

    QSettings settings{"Volmarin", "Volmarin"};
    // File choosers and message boxes; tests put their own answers here.
    std::unique_ptr<Dialogs> dialogs = std::make_unique<Dialogs>();

    // ---- the frame
    Canvas* canvas = nullptr;
    std::vector<QGraphicsItem*> handles;  // eight Handles, then the RotHandle
    QGraphicsPathItem* cut_item = nullptr;
    QGraphicsPathItem* lead_item = nullptr;
    QGraphicsPathItem* start_item = nullptr;
    QGraphicsPathItem* machine_item = nullptr;
    QGraphicsPathItem* trace_item = nullptr;
    QGraphicsPathItem* done_item = nullptr;
    QGraphicsPathItem* wire_item = nullptr;
    QToolBar* tb = nullptr;
    QMenu* m_recent = nullptr;
    QWidget* cons_w = nullptr;
    QPlainTextEdit* console = nullptr;

    // File menu
    QAction* a_new = nullptr;
    QAction* a_open_project = nullptr;
    QAction* a_save = nullptr;
    QAction* a_save_as = nullptr;
    QAction* a_open_files = nullptr;
    QAction* a_text = nullptr;
    QAction* a_shape = nullptr;
    QAction* a_export = nullptr;
    QAction* a_quit = nullptr;
    // View menu
    QAction* a_fit = nullptr;
    QAction* a_console = nullptr;
    // Edit menu
    QAction* a_undo = nullptr;
    QAction* a_cut = nullptr;
    QAction* a_copy = nullptr;
    QAction* a_paste = nullptr;
    QAction* a_duplicate = nullptr;
    QAction* a_select_all = nullptr;
    QAction* a_delete = nullptr;
    QAction* a_rot_right = nullptr;
    QAction* a_rot_left = nullptr;
    QAction* a_rot_180 = nullptr;
    // Help menu
    QAction* a_about = nullptr;
    // Delete key while the canvas has focus
    QShortcut* del_shortcut = nullptr;

    // ---- the parts
    // The link's signals reach the parts queued; the closer cuts them before the link goes,
    // so that its last reports never land on a window being torn down.
    struct GrblCloser {
        void operator()(machine::Grbl* link) const;
    };
    std::unique_ptr<machine::Grbl, GrblCloser> grbl{new machine::Grbl};
    UndoHistory history;
    // The four boxes of the side panel, top to bottom as laid out; the panel owns them.
    ObjectsBox* objects = nullptr;  // "Objekti"
    CutBox* cut = nullptr;          // "Postavki za secenje"
    MachineBox* machine = nullptr;  // "Masina (GRBL)"
    JobBox* job = nullptr;          // "Secenje"
    std::unique_ptr<PathPreview> preview;
    std::unique_ptr<AppSettings> app_settings;

    // ---- projects, undo and the clipboard (project.cpp, edit_ops.cpp)
    using Snapshot = UndoHistory::Snapshot;
    int paste_count = 0;   // pastes of the clipboard's objects since the last copy
    QString project_path;  // empty for a new project
    std::string saved_fp;  // fingerprint at the last new, open or save

    nlohmann::ordered_json _project_dict() const;
    std::string _fingerprint() const;
    bool is_dirty() const;
    // Asks about unsaved changes; false means the caller must not go on.
    bool maybe_save();
    void _clear_objects();
    void new_project();
    void open_project(const QString& path = {});
    bool save_project();
    bool save_project_as();
    bool _write_project(const QString& path);
    QStringList _recent() const;
    void _add_recent(const QString& path);
    void _forget_recent(const QString& path);
    void _rebuild_recent();
    void _update_title();
    void _connect_project_actions();

    void undo();
    void select_all();
    bool copy_selected();
    void cut_selected();
    void paste();
    void _paste_objects(Snapshot objects, double offset);
    void duplicate_selected();
    void _connect_edit_actions();

 protected:
    void closeEvent(QCloseEvent* event) override;

 private:
    void _build_parts();
    void _wire_parts();
    void _build_ui();
    void _build_file_menu();
    void _build_view_menu();
    void _build_edit_menu();
    void _build_help_menu();
    void _build_toolbar();
    void _build_canvas();
    QWidget* _build_console();
    QWidget* _build_side_panel();
    void _wire_objects_box();
    void _wire_cut_box();
    void _wire_preview();
    void _wire_machine_and_job();
    void _wire_link();
    void _show_coords(double x, double y);

    WindowServices _services{*this, settings, dialogs, [this](const QString& text) { log(text); }};
    // Context of the connections from the scene to the objects box: it goes before the child
    // widgets, so a scene emptied while the window is destroyed calls nothing.
    QObject _view_links;
};
