// Undo history of whole-document snapshots, the clipboard, duplicate and select all.
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QGraphicsScene>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <exception>
#include <optional>

#include "canvas.h"
#include "main_window.h"
#include "object_record.h"

namespace {

constexpr char CLIP_MIME[] = "application/x-volmarin";
constexpr int EDIT_MESSAGE_MS = 3000;
constexpr double PASTE_STEP = 10.0;  // mm up and to the right per paste

// The payload: a JSON array of object records in pure ASCII.
QByteArray clip_payload(const UndoHistory::Snapshot& objects)
{
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const geometry::CutObject& o : objects)
        records.push_back(workbench::obj_to_dict(o));
    const std::string text = records.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The objects of a payload, or empty when it is not a JSON array of object records.
std::optional<UndoHistory::Snapshot> read_payload(const QByteArray& bytes)
{
    const auto doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!doc.is_array())
        return std::nullopt;
    UndoHistory::Snapshot objects;
    try {
        for (const auto& record : doc)
            objects.push_back(workbench::obj_from_dict(record));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return objects;
}

}  // namespace

void MainWindow::undo()
{
    if (history.empty()) {
        statusBar()->showMessage("Nema sto da se vrati.", EDIT_MESSAGE_MS);
        return;
    }
    Snapshot restored = history.take_newest();
    const std::vector<ObjItem*> all = objects->items;
    for (ObjItem* item : all)
        objects->_remove_item(item);
    for (geometry::CutObject& o : restored)
        objects->_add_object(std::move(o));
    objects->clear_selection();
    objects->_update_undo_button();
    objects->sync_props();
    preview->schedule_preview();
    statusBar()->showMessage("Vrateno.", EDIT_MESSAGE_MS);
}

void MainWindow::select_all()
{
    for (ObjItem* item : objects->items)
        item->setSelected(true);
}

bool MainWindow::copy_selected()
{
    Snapshot copied;
    QStringList names;
    for (const ObjItem* item : objects->items)
        if (item->isSelected()) {
            copied.push_back(item->obj);
            names << QString::fromStdString(item->obj.name);
        }
    if (copied.empty())
        return false;
    auto* data = new QMimeData;
    data->setData(CLIP_MIME, clip_payload(copied));
    data->setText(names.join(", "));
    QApplication::clipboard()->setMimeData(data);
    paste_count = 0;
    statusBar()->showMessage(QString("Kopirani %1 objekti.").arg(copied.size()), EDIT_MESSAGE_MS);
    return true;
}

void MainWindow::cut_selected()
{
    if (copy_selected())
        objects->delete_selected();
}

void MainWindow::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(CLIP_MIME)) {
        statusBar()->showMessage("Nema kopirani objekti.", EDIT_MESSAGE_MS);
        return;
    }
    std::optional<Snapshot> pasted = read_payload(data->data(CLIP_MIME));
    if (!pasted || pasted->empty())
        return;  // not ours after all: nothing to say
    ++paste_count;
    _paste_objects(std::move(*pasted), PASTE_STEP * paste_count);
}

void MainWindow::_paste_objects(Snapshot pasted, double offset)
{
    objects->push_undo();
    const std::size_t n = pasted.size();
    for (geometry::CutObject& o : pasted) {
        o.x += offset;
        o.y += offset;
        objects->_add_object(std::move(o));
    }
    objects->clear_selection();
    const std::vector<ObjItem*>& items = objects->items;
    for (std::size_t i = items.size() - n; i < items.size(); ++i)
        items[i]->setSelected(true);
    objects->sync_props();
    preview->schedule_preview();
}

void MainWindow::duplicate_selected()
{
    Snapshot copies;
    for (const ObjItem* item : objects->items)
        if (item->isSelected())
            copies.push_back(item->obj);
    if (!copies.empty())
        _paste_objects(std::move(copies), PASTE_STEP);
}

void MainWindow::_connect_edit_actions()
{
    const std::pair<QAction*, void (MainWindow::*)()> entries[] = {
        {a_undo, &MainWindow::undo},
        {a_cut, &MainWindow::cut_selected},
        {a_paste, &MainWindow::paste},
        {a_duplicate, &MainWindow::duplicate_selected},
        {a_select_all, &MainWindow::select_all},
    };
    for (const auto& [action, op] : entries) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, op);
    }
    a_copy->setEnabled(true);
    connect(a_copy, &QAction::triggered, this, [this] { copy_selected(); });

    connect(objects->b_undo, &QPushButton::clicked, this, &MainWindow::undo);
    connect(objects->b_duplicate, &QPushButton::clicked, this, &MainWindow::duplicate_selected);
    // "Dupliraj" needs a current object like the other property buttons.
    objects->enable_with_current(objects->b_duplicate);
}
