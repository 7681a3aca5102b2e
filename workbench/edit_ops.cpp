/*
 * Carries out undo, copy, cut, paste and duplicate on the object list. Copy writes the selected
 * objects as JSON records under a private clipboard type, with their names as plain text beside
 * it, and paste reads those records back. Paste and duplicate meet in _paste_objects, which
 * records the undo step, shifts, renames, adds and selects. Undo replaces the whole document by a
 * snapshot from the history, and the edits that change objects here end by scheduling a new
 * preview or leave the work to the objects box.
 */
#include "edit_ops.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QMimeData>
#include <QStringList>
#include <exception>
#include <optional>
#include <string_view>

#include "object_record.h"
#include "objects_panel.h"
#include "path_preview.h"
#include "window_services.h"

namespace {

constexpr char CLIP_MIME[] = "application/x-volmarin";
constexpr int EDIT_MESSAGE_MS = 3000;
constexpr double PASTE_STEP = 10.0;  // mm up and to the right per paste

// The payload: a JSON array of object records in pure ASCII.
QByteArray clip_payload(const UndoHistory::Snapshot& objects) {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const geometry::CutObject& o : objects) records.push_back(workbench::obj_to_dict(o));
    // No indent, non-ASCII escaped, and invalid UTF-8 in a name replaced, where the default
    // handler would throw.
    const std::string text = records.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The objects of a payload, or empty when it is not a JSON array of object records. Read in
// one bounded pass, so a hostile payload nested thousands deep is refused, not recursed into.
std::optional<UndoHistory::Snapshot> read_payload(const QByteArray& bytes) {
    try {
        return workbench::parse_object_records(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

EditOps::EditOps(const WindowServices& services, ObjectsBox& objects, UndoHistory& history, PathPreview& preview)
    : _services(services), _objects(objects), _history(history), _preview(preview) {}

void EditOps::undo() {
    if (_history.empty()) {
        _services.show_status("Nema sto da se vrati.", EDIT_MESSAGE_MS);
        return;
    }
    // Held locally before the document is emptied, then moved in; the button is updated after the
    // history has been read. This method pushes no step of its own.
    UndoHistory::Snapshot restored = _history.take_newest();
    _objects._remove_all();
    _objects._add_objects(std::move(restored));
    _objects._update_undo_button();
    _objects.sync_props();
    _preview.schedule_preview();
    _services.show_status("Vrateno.", EDIT_MESSAGE_MS);
}

void EditOps::select_all() { _objects.select_items(_objects.items); }

bool EditOps::copy_selected() {
    UndoHistory::Snapshot copied;
    QStringList names;
    // Walking the items rather than the selection keeps document order in the copy.
    for (const ObjItem* item : _objects.items)
        if (item->isSelected()) {
            copied.push_back(item->obj);
            names << QString::fromStdString(item->obj.name);
        }
    // With nothing selected the clipboard and paste_count stay as they were, and cut_selected
    // deletes nothing.
    if (copied.empty()) return false;
    auto* data = new QMimeData;
    data->setData(CLIP_MIME, clip_payload(copied));
    data->setText(names.join(", "));
    // The clipboard takes ownership of data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    paste_count = 0;
    _services.show_status(QString("Kopirani %1 objekti.").arg(copied.size()), EDIT_MESSAGE_MS);
    return true;
}

void EditOps::cut_selected() {
    if (copy_selected()) _objects.delete_selected();
}

void EditOps::paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(CLIP_MIME)) {
        _services.show_status("Nema kopirani objekti.", EDIT_MESSAGE_MS);
        return;
    }
    std::optional<UndoHistory::Snapshot> pasted = read_payload(data->data(CLIP_MIME));
    if (!pasted || pasted->empty()) return;  // not ours after all: nothing to say
    // Counted after the payload proved readable, so a refused one uses up no step: the third good
    // paste after a copy lands 30 mm away.
    ++paste_count;
    _paste_objects(std::move(*pasted), PASTE_STEP * paste_count);
}

void EditOps::_paste_objects(UndoHistory::Snapshot objects, double offset) {
    _objects.push_undo();
    // Read before the list is moved from below, after which its size could not be relied on.
    const std::size_t n = objects.size();
    CopyNames names = _objects.copy_names();
    for (geometry::CutObject& o : objects) {
        o.x += offset;
        o.y += offset;
        o.name = names.take(o.name);
    }
    _objects._add_objects(std::move(objects));
    const std::vector<ObjItem*>& items = _objects.items;
    // Relies on _add_objects appending: with 5 items before and 2 pasted, items 5 and 6, counted
    // from 0, get selected.
    _objects.select_items({items.end() - static_cast<std::ptrdiff_t>(n), items.end()});
    _objects.sync_props();
    _preview.schedule_preview();
}

// Leaves the clipboard and paste_count alone. The copies end up selected, so duplicating again
// starts from them and lands 20 mm from the first originals.
void EditOps::duplicate_selected() {
    UndoHistory::Snapshot copies;
    for (const ObjItem* item : _objects.items)
        if (item->isSelected()) copies.push_back(item->obj);
    if (!copies.empty()) _paste_objects(std::move(copies), PASTE_STEP);
}
