// The project file of the window: new, open, save, the unsaved-changes mark in the title,
// the question before changes would be lost, and the recent-projects submenu.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMenu>
#include <QStatusBar>
#include <exception>
#include <filesystem>

#include "app_support.h"
#include "canvas.h"
#include "cut_settings.h"
#include "main_window.h"
#include "project_file.h"

namespace {

constexpr int SAVED_MESSAGE_MS = 5000;
constexpr char NEW_PROJECT[] = "nov proekt";
constexpr char DEFAULT_NAME[] = "proekt";

QString from_view(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const QString& project_filter()
{
    static const QString filter = from_view(workbench::PROJECT_FILTER);
    return filter;
}

std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

std::vector<std::string> to_std(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

}  // namespace

nlohmann::ordered_json MainWindow::_project_dict() const
{
    return workbench::project_dict(objects->_snapshot(), cut->_cut_dict());
}

std::string MainWindow::_fingerprint() const
{
    return workbench::fingerprint(_project_dict());
}

bool MainWindow::is_dirty() const
{
    return _fingerprint() != saved_fp;
}

void MainWindow::_update_title()
{
    const QString name = project_path.isEmpty() ? QString(NEW_PROJECT) : QFileInfo(project_path).fileName();
    setWindowTitle(QString("%1 - %2%3").arg(APP_NAME, name, is_dirty() ? " *" : ""));
}

bool MainWindow::maybe_save()
{
    // A project never saved and still without objects has nothing worth asking about.
    if (!is_dirty() || (objects->items.empty() && project_path.isEmpty()))
        return true;
    const auto answer = dialogs->question(this, "Da se zacuvaat promenite vo proektot?",
                                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                          QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return save_project();
    return answer == QMessageBox::Discard;
}

void MainWindow::_clear_objects()
{
    const std::vector<ObjItem*> all = objects->items;
    for (ObjItem* item : all)
        objects->_remove_item(item);
    history.clear();
    objects->_update_undo_button();
}

void MainWindow::new_project()
{
    if (!maybe_save())
        return;
    _clear_objects();
    project_path.clear();
    saved_fp = _fingerprint();
    objects->sync_props();
    preview->schedule_preview();
    _update_title();
}

void MainWindow::open_project(const QString& chosen)
{
    if (!maybe_save())
        return;
    QString path = chosen;
    if (path.isEmpty())
        path = dialogs->open_file(this, "Otvori proekt", settings.value("project_dir", QString()).toString(),
                                  project_filter());
    if (path.isEmpty())
        return;

    workbench::Project project;
    try {
        project = workbench::read_project(fs_path(path));
    } catch (const std::exception& ex) {
        dialogs->warning(this, QString("Ne mozam da go otvoram proektot:\n%1\n\n%2").arg(path, QString::fromUtf8(ex.what())));
        _forget_recent(path);
        return;
    }

    _clear_objects();
    cut->_apply_cut(project.cut);
    const std::size_t count = project.objects.size();
    for (geometry::CutObject& obj : project.objects)
        objects->_add_object(std::move(obj));
    canvas->scene()->clearSelection();

    project_path = path;
    // Taken after the cut record went through the widgets, so a record lacking keys or holding
    // values the fields clamp still counts as unchanged.
    saved_fp = _fingerprint();
    settings.setValue("project_dir", QFileInfo(path).absolutePath());
    _add_recent(path);
    objects->sync_props();
    preview->schedule_preview();
    _update_title();
    canvas->fit_area();
    log(QString("Otvoren proekt: %1  (%2 objekti)").arg(path).arg(count));
}

bool MainWindow::save_project()
{
    return project_path.isEmpty() ? save_project_as() : _write_project(project_path);
}

bool MainWindow::save_project_as()
{
    const QString start = !project_path.isEmpty()
                              ? project_path
                              : QDir(settings.value("project_dir", QString()).toString())
                                    .filePath(DEFAULT_NAME + from_view(workbench::PROJECT_EXT));
    const QString chosen = dialogs->save_file(this, "Zacuvaj proekt", start, project_filter());
    if (chosen.isEmpty())
        return false;
    return _write_project(QString::fromStdString(workbench::with_project_ext(chosen.toStdString())));
}

bool MainWindow::_write_project(const QString& path)
{
    const nlohmann::ordered_json record = _project_dict();
    try {
        workbench::write_project_atomic(fs_path(path), workbench::project_text(record));
    } catch (const std::exception& ex) {
        dialogs->warning(this, QString("Ne mozam da go zacuvam proektot:\n%1\n\n%2").arg(path, QString::fromUtf8(ex.what())));
        return false;
    }
    project_path = path;
    saved_fp = workbench::fingerprint(record);
    settings.setValue("project_dir", QFileInfo(path).absolutePath());
    _add_recent(path);
    _update_title();
    statusBar()->showMessage("Zacuvano: " + path, SAVED_MESSAGE_MS);
    return true;
}

QStringList MainWindow::_recent() const
{
    QStringList out;
    const QString stored = settings.value("recent_projects", QString("[]")).toString();
    for (const std::string& p : workbench::parse_recent(stored.toStdString()))
        out << QString::fromStdString(p);
    return out;
}

void MainWindow::_add_recent(const QString& path)
{
    const auto list = workbench::add_recent(to_std(_recent()), path.toStdString());
    settings.setValue("recent_projects", QString::fromStdString(workbench::recent_json(list)));
    _rebuild_recent();
}

void MainWindow::_forget_recent(const QString& path)
{
    const auto list = workbench::forget_recent(to_std(_recent()), path.toStdString());
    settings.setValue("recent_projects", QString::fromStdString(workbench::recent_json(list)));
    _rebuild_recent();
}

void MainWindow::_rebuild_recent()
{
    // The entries go later, not now: the list is rebuilt from inside an entry's own handler.
    for (QAction* old : m_recent->actions()) {
        m_recent->removeAction(old);
        old->deleteLater();
    }
    const QStringList list = _recent();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString path = list[i];
        QAction* a = m_recent->addAction(
            QString::fromStdString(workbench::recent_menu_text(static_cast<std::size_t>(i) + 1, path.toStdString())));
        a->setToolTip(path);
        a->setStatusTip(path);
        connect(a, &QAction::triggered, this, [this, path] { open_project(path); });
    }
    m_recent->menuAction()->setEnabled(!list.isEmpty());
}

void MainWindow::_connect_project_actions()
{
    for (QAction* a : {a_new, a_open_project, a_save, a_save_as})
        a->setEnabled(true);
    connect(a_new, &QAction::triggered, this, &MainWindow::new_project);
    connect(a_open_project, &QAction::triggered, this, [this] { open_project(); });
    connect(a_save, &QAction::triggered, this, &MainWindow::save_project);
    connect(a_save_as, &QAction::triggered, this, &MainWindow::save_project_as);
    _rebuild_recent();
}
