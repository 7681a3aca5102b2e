// The one main window: it owns the document and everything that lives for the run.
#pragma once

#include <QMainWindow>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cut_object.h"
#include "cut_settings.h"
#include "objects_panel.h"
#include "undo_history.h"
#include "dialogs.h"
#include "planner.h"
#include "polyline.h"
#include "scene_items.h"
#include "grbl.h"

class Canvas;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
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
    bool job_running = false;
    bool paused = false;
    std::vector<geometry::Point> trace;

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
    void update_ui();                         // job_control.cpp
    void _update_title();                     // project.cpp

    // ---- objects panel and cut settings (objects_panel.cpp, cut_settings.cpp, gcode_dialog.cpp)
    geometry::CutPath segs;           // the last planned path
    QTimer* preview_timer = nullptr;  // single shot, 60 ms: update_preview
    QTimer* title_timer = nullptr;    // single shot, 700 ms: _update_title

    CutBox* cut = nullptr;  // "Postavki za secenje"

    UndoHistory history;
    ObjectsBox* objects = nullptr;  // "Objekti"
    // Context of the connections from the scene and the list to the window: it goes before
    // the child widgets, so a scene emptied while the window is destroyed calls nothing here.
    QObject _view_links;

    // Opens drawings and images chosen in the file dialog, one new object and undo step each.
    void open_files();
    // Centres a new object on the work area.
    void place_new(geometry::CutObject& obj) const;

    void _build_timers();
    void clear_trace();
    void update_preview();
    std::vector<std::string> make_gcode() const;
    void export_gcode();


    // ---- machine panel and job control (machine_panel.cpp, job_control.cpp)
    // The link's signals reach the window queued; the closer cuts them before the link goes,
    // so that its last reports never land on a window being torn down.
    struct GrblCloser {
        void operator()(machine::Grbl* link) const;
    };
    std::unique_ptr<machine::Grbl, GrblCloser> grbl;

    QComboBox* cb_port = nullptr;
    QComboBox* cb_baud = nullptr;
    QPushButton* b_connect = nullptr;
    QWidget* sim_row = nullptr;
    QComboBox* cb_sim = nullptr;
    QLabel* lbl_status = nullptr;
    std::vector<QPushButton*> jog_buttons;  // Y+, X-, X+, Y-
    QPushButton* b_gozero = nullptr;
    QComboBox* cb_step = nullptr;
    QDoubleSpinBox* sp_jogf = nullptr;
    QPushButton* b_home = nullptr;
    QPushButton* b_unlock = nullptr;
    QPushButton* b_setzero = nullptr;
    // Usable only while connected and no job runs.
    std::vector<QWidget*> machine_widgets;

    QPushButton* b_start = nullptr;
    QPushButton* b_pause = nullptr;
    QPushButton* b_stop = nullptr;
    QProgressBar* progress = nullptr;

    void _connect_link();
    QGroupBox* _build_machine_box();
    QPushButton* _jog_btn(const QString& text, int dx, int dy);
    void refresh_ports();
    void toggle_connect();
    void on_status(const QString& state, double x, double y);
    void _update_sim_row();
    void _show_disconnected();  // marker hidden, status "Nepovrzano"
    void jog(int dx, int dy);
    void go_zero();
    void send_manual();

    QGroupBox* _build_job_box();
    void start_job();
    void toggle_pause();
    void stop_job();
    void on_progress(int done, int total);
    void on_job_finished(bool ok, const QString& msg);
    // Asked when the window closes during a job: true when the operator agreed to stop it.
    bool _stop_job_to_close();


    // ---- projects, undo, clipboard and settings (project.cpp, edit_ops.cpp, app_settings.cpp)
    // Deep copies of every object in document order; nothing else (no cut settings).
    using Snapshot = UndoHistory::Snapshot;
    int paste_count = 0;              // pastes of the clipboard's objects since the last copy
    QString project_path;             // empty for a new project
    std::string saved_fp;             // fingerprint at the last new, open or save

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
    void _connect_project_actions();

    void undo();
    void select_all();
    bool copy_selected();
    void cut_selected();
    void paste();
    void _paste_objects(Snapshot objects, double offset);
    void duplicate_selected();
    void _connect_edit_actions();

    void _load_settings();
    void _save_settings();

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
    void _wire_objects_box();
    void _wire_cut_box();
    void _show_coords(double x, double y);
};
