// The one main window: it owns the document and everything that lives for the run.
#pragma once

#include <QMainWindow>
#include <QSettings>
#include <QString>
#include <memory>
#include <vector>

#include "dialogs.h"
#include "polyline.h"
#include "scene_items.h"

class Canvas;
class QAction;
class QGraphicsItem;
class QLineEdit;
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

    // ---- document and run state
    QSettings settings{"Volmarin", "Volmarin"};
    std::vector<ObjItem*> items;  // document order; the scene owns the items
    bool job_running = false;
    bool paused = false;
    bool _updating = false;  // set while the window writes widget values itself
    std::vector<geometry::Point> trace;
    QString start_code;
    QString end_code;

    // ---- widgets other parts of the window reach by name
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
    QLineEdit* cmd = nullptr;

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

    // File choosers and message boxes; tests put their own answers here.
    std::unique_ptr<Dialogs> dialogs = std::make_unique<Dialogs>();

    // Operations that one area of the window defines and the others call. Each is defined in
    // the unit named beside it.
    void schedule_preview();                  // cut_settings.cpp
    void sync_props();                        // objects_panel.cpp
    void _add_object(geometry::CutObject obj);  // objects_panel.cpp
    void _remove_item(ObjItem* item);         // objects_panel.cpp
    ObjItem* selected_item() const;           // objects_panel.cpp
    void push_undo();                         // edit_ops.cpp
    void update_ui();                         // job_control.cpp
    void _update_title();                     // project.cpp

    // ---- objects panel and cut settings (objects_panel.cpp, cut_settings.cpp, gcode_dialog.cpp)

    // ---- machine panel and job control (machine_panel.cpp, job_control.cpp)

    // ---- projects, undo, clipboard and settings (project.cpp, edit_ops.cpp, app_settings.cpp)

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void _build_file_menu();
    void _build_view_menu();
    void _build_edit_menu();
    void _build_help_menu();
    void _build_toolbar();
    void _build_canvas();
    QWidget* _build_console();
    QWidget* _build_side_panel();
    void _show_coords(double x, double y);
};
