/*
 * Ties the document in the window, its objects and cut settings, to a project file. New and open
 * go through maybe_save first, then replace the content, call mark_saved and only afterwards
 * refresh the title, because the title asks is_dirty. Both ways of saving end in _write_project,
 * which moves the project path and the saved state forward only once the write has succeeded. The
 * recent list is kept as JSON text in the settings, and the submenu is rebuilt from that text
 * after a change.
 */
#include "project.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "app_support.h"
#include "canvas.h"
#include "cut_settings.h"
#include "objects_panel.h"
#include "path_preview.h"
#include "project_file.h"
#include "undo_history.h"
#include "window_services.h"

namespace {

constexpr int SAVED_MESSAGE_MS = 5000;
constexpr char NEW_PROJECT[] = "nov proekt";
constexpr char DEFAULT_NAME[] = "proekt";
constexpr char OPENING[] = "Se otvora proektot...";

// The size is passed along because a string_view need not end in a null character.
QString from_view(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const QString& project_filter() {
    static const QString filter = from_view(workbench::PROJECT_FILTER);
    return filter;
}

// Built from UTF-16, since on Windows a narrow string would be read in the system's code page and
// letters outside it would be lost.
std::filesystem::path fs_path(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

std::vector<std::string> to_std(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

}  // namespace

ProjectState::ProjectState(const WindowServices& services, ObjectsBox& objects, CutBox& cut, UndoHistory& history,
                           PathPreview& preview, Canvas& canvas)
    : _services(services), _objects(objects), _cut(cut), _history(history), _preview(preview), _canvas(canvas) {
    // The window is the menu's parent, so Qt deletes the menu together with it.
    m_recent = new QMenu("Posledni proekti", &services.window);
    m_recent->menuAction()->setEnabled(false);
    _rebuild_recent();
}

nlohmann::ordered_json ProjectState::_project_dict() const {
    return workbench::project_dict(_objects._snapshot(), _cut._cut_dict());
}

std::string ProjectState::_fingerprint() const { return workbench::fingerprint(_project_dict()); }

// Object by object against the saved ones, stopping at the first that differs: the record of
// a large document takes long to build.
bool ProjectState::is_dirty() const {
    if (workbench::fingerprint(_cut._cut_dict()) != saved_cut) return true;
    const std::vector<ObjItem*>& items = _objects.items;
    // Besides catching added or removed objects, this keeps saved_objects[i] in range below. The
    // comparison goes by position, so the same objects in another order count as a change.
    if (items.size() != saved_objects.size()) return true;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!workbench::same_record(items[i]->obj, saved_objects[i])) return true;
    return false;
}

void ProjectState::mark_saved() {
    // These two values are all that is_dirty compares against, so they must be taken together. The
    // title is not touched here; callers refresh it afterwards.
    saved_objects = _objects._snapshot();
    saved_cut = workbench::fingerprint(_cut._cut_dict());
}

void ProjectState::_update_title() {
    const QString name = project_path.isEmpty() ? QString(NEW_PROJECT) : QFileInfo(project_path).fileName();
    // The three-argument form of arg fills the places in one pass, so a file name that itself
    // contains "%3" is shown as it is.
    _services.window.setWindowTitle(QString("%1 - %2%3").arg(APP_NAME, name, is_dirty() ? " *" : ""));
}

bool ProjectState::maybe_save() {
    // A project never saved and still without objects has nothing worth asking about.
    if (!is_dirty() || (_objects.items.empty() && project_path.isEmpty())) return true;
    const auto answer =
        _services.dialogs().question(&_services.window, "Da se zacuvaat promenite vo proektot?",
                                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // The save's own result decides: a dismissed file dialog or a failed write gives false, and
    // the caller stops with the changes still in the window.
    if (answer == QMessageBox::Save) return save_project();
    return answer == QMessageBox::Discard;
}

void ProjectState::_clear_objects() {
    _objects._remove_all();
    // Undo steps belong to the objects just removed; left in place, they could bring them back
    // into the next project.
    _history.clear();
    _objects._update_undo_button();
}

// The cut settings are not reset: mark_saved records them as they are, so the new project starts
// unchanged with the settings of the one before.
void ProjectState::new_project() {
    if (!maybe_save()) return;
    _clear_objects();
    project_path.clear();
    mark_saved();
    _objects.sync_props();
    _preview.schedule_preview();
    _update_title();
}

void ProjectState::open_project(const QString& chosen) {
    if (!maybe_save()) return;
    QString path = chosen;
    if (path.isEmpty())
        path = _services.dialogs().open_file(&_services.window, "Otvori proekt",
                                             _services.settings.value("project_dir", QString()).toString(),
                                             project_filter());
    if (path.isEmpty()) return;

    std::optional<workbench::Project> project;
    try {
        // The task holds its own copy of the path and uses nothing of this object. The document is
        // still whole at this point, so a failed or cancelled read costs nothing.
        project = _services.background.run<workbench::Project>(
            OPENING, [file = fs_path(path)] { return workbench::read_project(file); });
    } catch (const std::exception& ex) {
        _services.dialogs().warning(
            &_services.window,
            QString("Ne mozam da go otvoram proektot:\n%1\n\n%2").arg(path, QString::fromUtf8(ex.what())));
        // A project that could not be read leaves the recent list, so its entry is not offered
        // again.
        _forget_recent(path);
        return;
    }
    if (!project) return;  // cancelled: the document stays as it was

    _clear_objects();
    _cut._apply_cut(project->cut);
    // Counted before the move below, after which the vector's content is no longer defined.
    const std::size_t count = project->objects.size();
    _objects._add_objects(std::move(project->objects));

    project_path = path;
    // Taken after the cut record went through the widgets, so a record lacking keys or holding
    // values the fields clamp still counts as unchanged.
    mark_saved();
    _services.settings.setValue("project_dir", QFileInfo(path).absolutePath());
    _add_recent(path);
    _objects.sync_props();
    _preview.schedule_preview();
    _update_title();
    _canvas.fit_area();
    _services.log(QString("Otvoren proekt: %1  (%2 objekti)").arg(path).arg(count));
}

bool ProjectState::save_project() { return project_path.isEmpty() ? save_project_as() : _write_project(project_path); }

bool ProjectState::save_project_as() {
    const QString start = !project_path.isEmpty() ? project_path
                                                  : QDir(_services.settings.value("project_dir", QString()).toString())
                                                        .filePath(DEFAULT_NAME + from_view(workbench::PROJECT_EXT));
    const QString chosen = _services.dialogs().save_file(&_services.window, "Zacuvaj proekt", start, project_filter());
    if (chosen.isEmpty()) return false;
    // The extension is settled before the write, so the file, the title and the recent list all
    // get the same final path.
    return _write_project(QString::fromStdString(workbench::with_project_ext(chosen.toStdString())));
}

bool ProjectState::_write_project(const QString& path) {
    const nlohmann::ordered_json record = _project_dict();
    try {
        workbench::write_project_atomic(fs_path(path), workbench::project_text(record));
    } catch (const std::exception& ex) {
        _services.dialogs().warning(
            &_services.window,
            QString("Ne mozam da go zacuvam proektot:\n%1\n\n%2").arg(path, QString::fromUtf8(ex.what())));
        // The project path and saved state are still the old ones here, so the document stays
        // marked as changed and maybe_save passes the false on.
        return false;
    }
    project_path = path;
    mark_saved();
    _services.settings.setValue("project_dir", QFileInfo(path).absolutePath());
    _add_recent(path);
    _update_title();
    _services.show_status("Zacuvano: " + path, SAVED_MESSAGE_MS);
    return true;
}

QStringList ProjectState::_recent() const {
    QStringList out;
    // A setting never written reads as "[]", which parses to an empty list.
    const QString stored = _services.settings.value("recent_projects", QString("[]")).toString();
    for (const std::string& p : workbench::parse_recent(stored.toStdString())) out << QString::fromStdString(p);
    return out;
}

// The list is read from the settings, changed and stored back each time; no second copy is kept
// that could drift from it.
void ProjectState::_add_recent(const QString& path) {
    const auto list = workbench::add_recent(to_std(_recent()), path.toStdString());
    _services.settings.setValue("recent_projects", QString::fromStdString(workbench::recent_json(list)));
    _rebuild_recent();
}

void ProjectState::_forget_recent(const QString& path) {
    const auto list = workbench::forget_recent(to_std(_recent()), path.toStdString());
    _services.settings.setValue("recent_projects", QString::fromStdString(workbench::recent_json(list)));
    _rebuild_recent();
}

void ProjectState::_rebuild_recent() {
    // The entries go later, not now: the list is rebuilt from inside an entry's own handler.
    for (QAction* old : m_recent->actions()) {
        // The entry leaves the menu at once; only its destruction waits for the event loop.
        m_recent->removeAction(old);
        old->deleteLater();
    }
    const QStringList list = _recent();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The handler below keeps its own copy of the path, so it does not depend on the list,
        // which ends with this call.
        const QString path = list[i];
        QAction* a = m_recent->addAction(
            QString::fromStdString(workbench::recent_menu_text(static_cast<std::size_t>(i) + 1, path.toStdString())));
        a->setToolTip(path);
        a->setStatusTip(path);
        // Goes through open_project like the dialog does, with the same question about unsaved
        // changes.
        connect(a, &QAction::triggered, this, [this, path] { open_project(path); });
    }
    m_recent->menuAction()->setEnabled(!list.isEmpty());
}
