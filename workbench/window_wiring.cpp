// How the window's parts reach each other: the menu actions and buttons wired to the operations
// the parts declare, the parts' signals and the machine link's reports.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <utility>

#include "canvas.h"
#include "cut_job.h"
#include "cut_player.h"
#include "feed_override_bar.h"
#include "main_window.h"

// Run this once, after the parts are built: the functions reach into them at once, and a second
// run would connect the signals twice, so that one click acts twice. Qt calls the receivers of a
// signal in the order they were connected, so the order of these calls counts where two of them
// wire the same signal, as _wire_frame and _wire_texts do with props_synced.
void MainWindow::_wire_parts() {
    _wire_objects_box();
    _wire_cut_box();
    _wire_preview();
    _wire_machine_and_job();
    _wire_link();
    _wire_project();
    _wire_edits();
    _wire_frame();
    _wire_compose();
    _wire_texts();
}

void MainWindow::_wire_objects_box() {
    // The context object is _view_links and not the objects box, so the connection ends when
    // _view_links is destroyed; a selection change the scene emits after that no longer reaches
    // on_scene_selection.
    connect(canvas->scene(), &QGraphicsScene::selectionChanged, &_view_links,
            [this] { objects->on_scene_selection(); });
    connect(objects, &ObjectsBox::changed, preview.get(), &PathPreview::schedule_preview);
    connect(objects->b_open, &QPushButton::clicked, this, &MainWindow::open_files);
    a_open_files->setEnabled(true);
    connect(a_open_files, &QAction::triggered, this, &MainWindow::open_files);
    a_delete->setEnabled(true);
    connect(a_delete, &QAction::triggered, objects, &ObjectsBox::delete_selected);
    del_shortcut->setEnabled(true);
    connect(del_shortcut, &QShortcut::activated, objects, &ObjectsBox::delete_selected);
}

void MainWindow::_wire_cut_box() {
    connect(cut, &CutBox::plan_changed, preview.get(), &PathPreview::schedule_preview);
    connect(cut, &CutBox::area_changed, canvas, &Canvas::set_area);
}

void MainWindow::_wire_preview() {
    connect(preview.get(), &PathPreview::replan_scheduled, job, &JobBox::drop_finished_trace);
    // Every re-plan clears the player before the controls follow the new path.
    connect(preview.get(), &PathPreview::planned, player, &CutPlayer::pv_reset);
    connect(preview.get(), &PathPreview::planned, this, &MainWindow::update_ui);
    // A callback rather than a copied path, so the preview gets the project's path as it is when
    // it asks.
    preview->project_path = [this] { return project->project_path; };
    a_export->setEnabled(true);
    connect(a_export, &QAction::triggered, preview.get(), &PathPreview::export_gcode);
    // Must follow the connects above, so that the signals of the first plan already reach the job
    // box, the player and update_ui.
    preview->schedule_preview();  // the first plan draws the start marker and the empty-plan hint
}

void MainWindow::_wire_machine_and_job() {
    connect(machine, &MachineBox::needs_update_ui, this, &MainWindow::update_ui);
    connect(job, &JobBox::needs_update_ui, this, &MainWindow::update_ui);
    for (const FeedKey& k : feed_keys)
        connect(k.shortcut, &QShortcut::activated, job->feed_bar, [this, step = k.step] { job->feed_bar->step(step); });
    machine->watch_jog_keys(canvas);
}

// Everything the link reports arrives queued on this thread, even what it emits from here.
void MainWindow::_wire_link() {
    // A queued slot runs later from the event loop, on copies of the arguments. The link may have
    // moved on by then, so a report tells its state at the time of emission, not the present one.
    const auto queued = Qt::QueuedConnection;
    connect(grbl.get(), &machine::Grbl::log, this, &MainWindow::log, queued);
    // The job box notes the position before the machine box's report refreshes the controls.
    connect(
        grbl.get(), &machine::Grbl::status, job,
        [this](const QString&, double x, double y) { job->note_work_position(x, y); }, queued);
    connect(grbl.get(), &machine::Grbl::status, machine, &MachineBox::on_status, queued);
    connect(grbl.get(), &machine::Grbl::progress, job, &JobBox::on_progress, queued);
    connect(grbl.get(), &machine::Grbl::feed_override_changed, job->feed_bar, &FeedOverrideBar::show_reported, queued);
    connect(grbl.get(), &machine::Grbl::job_finished, job, &JobBox::on_job_finished, queued);
    connect(
        grbl.get(), &machine::Grbl::connection_changed, this, [this](bool) { update_ui(); }, queued);
    // The estimate follows the controller connected, and GRBL's defaults without one.
    connect(grbl.get(), &machine::Grbl::motion_settings, preview.get(), &PathPreview::set_motion_settings, queued);
    connect(
        grbl.get(), &machine::Grbl::connection_changed, preview.get(),
        [this](bool connected) {
            // Connecting sends nothing from here; the values come with motion_settings. Both
            // connections queue to the same receiver, so settings reported before a disconnect are
            // applied before this reset and cannot undo it.
            if (!connected) preview->set_motion_settings({});
        },
        queued);
}

void MainWindow::_wire_project() {
    for (QAction* a : {a_new, a_open_project, a_save, a_save_as}) a->setEnabled(true);
    connect(a_new, &QAction::triggered, project.get(), &ProjectState::new_project);
    connect(a_open_project, &QAction::triggered, project.get(), [this] { project->open_project(); });
    connect(a_save, &QAction::triggered, project.get(), &ProjectState::save_project);
    connect(a_save_as, &QAction::triggered, project.get(), &ProjectState::save_project_as);
    connect(preview->title_timer, &QTimer::timeout, project.get(), &ProjectState::_update_title);
}

void MainWindow::_wire_edits() {
    // Operations without arguments or result share this table. A new row that changes objects also
    // belongs in the list in _lock_edits, or its action stays available while a job runs.
    const std::pair<QAction*, void (EditOps::*)()> entries[] = {
        {a_undo, &EditOps::undo},
        {a_cut, &EditOps::cut_selected},
        {a_paste, &EditOps::paste},
        {a_duplicate, &EditOps::duplicate_selected},
        {a_select_all, &EditOps::select_all},
    };
    for (const auto& [action, op] : entries) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, edits.get(), op);
    }
    a_copy->setEnabled(true);
    connect(a_copy, &QAction::triggered, edits.get(), [this] { edits->copy_selected(); });
    connect(objects->b_undo, &QPushButton::clicked, edits.get(), &EditOps::undo);
    connect(objects->b_duplicate, &QPushButton::clicked, edits.get(), &EditOps::duplicate_selected);
    // "Dupliraj" needs a current object like the other property buttons.
    objects->enable_with_current(objects->b_duplicate);
}

void MainWindow::_wire_frame() {
    // The zero timer puts update_handles off until control is back in the event loop, when the
    // code that emitted props_synced and its other receivers have finished. With the frame as
    // context, the call is dropped if the frame is destroyed first.
    connect(objects, &ObjectsBox::props_synced, frame.get(),
            [this] { QTimer::singleShot(0, frame.get(), &SelectionFrame::update_handles); });
    connect(objects, &ObjectsBox::other_item_moved, frame.get(), &SelectionFrame::update_handles);
    // Angles count counter-clockwise, as in _rotate_obj, so a turn to the right is -90.
    const std::pair<QAction*, double> turns[] = {{a_rot_right, -90}, {a_rot_left, 90}, {a_rot_180, 180}};
    for (const auto& [action, angle] : turns) {
        action->setEnabled(true);
        // The angle is captured by value because the table is local and gone by the time the
        // action fires.
        connect(action, &QAction::triggered, frame.get(), [this, angle] { frame->rotate_selected(angle); });
    }
    const std::pair<QPushButton*, double> buttons[] = {
        {objects->b_rot_right, -90}, {objects->b_rot_left, 90}, {objects->b_rot_180, 180}};
    for (const auto& [button, angle] : buttons) {
        objects->enable_with_current(button);
        connect(button, &QPushButton::clicked, frame.get(), [this, angle] { frame->rotate_selected(angle); });
    }
    for (QPushButton* b : {objects->b_mirror_h, objects->b_mirror_v}) {
        objects->enable_with_current(b);
        const bool vertical = b == objects->b_mirror_v;
        connect(b, &QPushButton::clicked, frame.get(), [this, vertical] { frame->mirror_selected(vertical); });
    }
}

void MainWindow::_wire_compose() {
    objects->enable_with_several(objects->b_weld);
    connect(objects->b_weld, &QPushButton::clicked, compose.get(), &ComposeOps::weld_selected);
    objects->enable_with_several(objects->b_compose);
    connect(objects->b_compose, &QPushButton::clicked, compose.get(), &ComposeOps::compose_selected);
}

void MainWindow::_wire_texts() {
    for (QAction* a : {a_text, a_shape}) a->setEnabled(true);
    connect(a_text, &QAction::triggered, texts.get(), &TextCommands::add_text);
    connect(a_shape, &QAction::triggered, texts.get(), &TextCommands::add_shape);
    objects->b_add_text->setEnabled(true);
    connect(objects->b_add_text, &QPushButton::clicked, texts.get(), &TextCommands::add_text);
    // The text dialog reads the drawings it inserts as the open command reads files.
    texts->read_drawing = [this](const std::string& path, const sources::TraceFn& trace) {
        return imports->read_contours(path, trace);
    };
    // "Uredi tekst..." needs a current object with a text record.
    connect(objects, &ObjectsBox::props_synced, objects->b_edit_text, [this] {
        const ObjItem* cur = objects->selected_item();
        // Without a current object cur is null and the button goes grey; otherwise only the
        // presence of the record counts, not what it holds.
        objects->b_edit_text->setEnabled(cur && cur->obj.text);
    });
    connect(objects->b_edit_text, &QPushButton::clicked, texts.get(),
            [this] { texts->edit_text(objects->selected_item()); });
    objects->on_double_click = [this](ObjItem* item) { texts->edit_text(item); };
    objects->enable_with_current(objects->b_split);
    // The entries are brought up to date just before the menu opens, so they need not follow each
    // change of selection.
    connect(objects->b_split->menu(), &QMenu::aboutToShow, texts.get(), &TextCommands::_update_split_menu);
    // The captured kind is a view of a string literal from SPLIT_ENTRIES, which lives as long as
    // the program, so the lambda may keep it.
    for (const SplitEntry& e : SPLIT_ENTRIES)
        connect(texts->split_action(e.kind), &QAction::triggered, texts.get(),
                [this, kind = e.kind] { texts->split_selected(kind); });
}

// Runs after each plan, on requests of the machine and job boxes and on connection changes. It
// derives the controls from the present state and toggles nothing, so extra calls do no harm.
void MainWindow::update_ui() {
    machine->update_controls();
    job->update_controls();
    frame->update_handles();
    _lock_edits(job->job_running);
}

// While a job runs, nothing that changes the objects or the cut settings is at hand: the machine
// follows the path it was given, and the canvas keeps showing that path.
void MainWindow::_lock_edits(bool locked) {
    // Copy, select all, saving and export are left out, as they do not change the objects or the
    // cut settings. Unlocking enables the whole list without looking at the selection, so an
    // action with a condition of its own does not fit here.
    for (QAction* a : {a_new, a_open_project, a_open_files, a_text, a_shape, a_undo, a_cut, a_paste, a_duplicate,
                       a_delete, a_rot_right, a_rot_left, a_rot_180})
        a->setEnabled(!locked);
    // The shortcut is wired to delete_selected separately from a_delete, so disabling the action
    // alone would leave the key working.
    del_shortcut->setEnabled(!locked);
    // Qt disables the widgets inside a box along with it, and on unlocking leaves disabled those
    // that were disabled on their own. The buttons that need a current object therefore keep their
    // state through a job.
    objects->setEnabled(!locked);
    cut->setEnabled(!locked);
    // A view that is not interactive passes no mouse or key input to the scene, so items cannot be
    // selected or dragged, while drawing goes on.
    canvas->setInteractive(!locked);
    dim_bar->set_locked(locked);
}

void MainWindow::open_files() { imports->open_files(); }
