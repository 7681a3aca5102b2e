// The one main window: the frame (menus, toolbar, canvas, console, status bar) and the parts it is
// made of, each a class of its own. The window builds the parts, lends them what they share
// (WindowServices) and wires their signals and the menu actions to the operations they declare.
#pragma once

#include <QMainWindow>
#include <QObject>
#include <QSettings>
#include <QString>
#include <memory>
#include <vector>

#include "app_settings.h"
#include "background_work.h"
#include "compose.h"
#include "cut_object.h"
#include "cut_settings.h"
#include "dialogs.h"
#include "dim_bar.h"
#include "edit_ops.h"
#include "file_import.h"
#include "grbl.h"
#include "job_control.h"
#include "machine_panel.h"
#include "objects_panel.h"
#include "path_preview.h"
#include "project.h"
#include "selection_frame.h"
#include "text_commands.h"
#include "undo_history.h"
#include "window_services.h"

class Canvas;
class CutPlayer;
class QAction;
class QGraphicsItem;
class QGraphicsPathItem;
class QPlainTextEdit;
class QShortcut;
class QToolBar;
class ToolbarWrap;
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
    ToolbarWrap* toolbar_wrap = nullptr;  // the dimension bar beside tb, or below it when narrow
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
    // "+" and "-" (with Ctrl a step of 10 %) while the canvas has focus: the feed override
    struct FeedKey {
        QShortcut* shortcut;
        machine::FeedOverride step;
    };
    std::vector<FeedKey> feed_keys;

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
    CutPlayer* player = nullptr;    // the cut player, laid out in the job box
    std::unique_ptr<PathPreview> preview;
    std::unique_ptr<ProjectState> project;
    std::unique_ptr<EditOps> edits;
    std::unique_ptr<AppSettings> app_settings;
    std::unique_ptr<DimBar> dim_bar;
    std::unique_ptr<SelectionFrame> frame;
    std::unique_ptr<ComposeOps> compose;
    std::unique_ptr<TextCommands> texts;
    std::unique_ptr<FileImport> imports;
    // Imports and plans off this thread. It goes before the parts, waiting for its workers,
    // which hold copies of their inputs and touch no part.
    BackgroundWork background{*this};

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
    void _build_feed_keys();
    QWidget* _build_console();
    QWidget* _build_side_panel();
    void _wire_objects_box();
    void _wire_cut_box();
    void _wire_preview();
    void _wire_machine_and_job();
    void _wire_project();
    void _wire_edits();
    void _wire_frame();
    void _wire_compose();
    void _wire_texts();
    void _wire_link();
    void _show_coords(double x, double y);
    void _lock_edits(bool locked);

    WindowServices _services{*this, settings, dialogs, background, [this](const QString& text) { log(text); }};
    // Context of the connections from the scene to the objects box: it goes before the child
    // widgets, so a scene emptied while the window is destroyed calls nothing.
    QObject _view_links;
};
