/*
 * Adds texts and shapes to the scene, edits a text in place and splits an object into parts that
 * take its place. A new object goes from its dialog through the contour maker to place_and_add. A
 * split goes from split_selected to split_parts_of, which lists the parts in the base coordinates
 * of the object, and on to replace_by_parts, which carries them into the scene with the object's
 * own transform. Editing and splitting do everything that can be cancelled or refused first, then
 * record one undo step, change the scene and refresh the properties and the preview.
 */
#include "text_commands.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <utility>

#include "cut_job.h"
#include "cut_settings.h"
#include "geos.h"
#include "json_reader.h"
#include "kerf.h"
#include "objects_panel.h"
#include "path_preview.h"
#include "shapes.h"
#include "text_parts.h"
#include "text_tool.h"
#include "window_services.h"

namespace {

using geometry::CutObject;
using geometry::Polys;
using nlohmann::ordered_json;

const char* const LAST_TEXT = "last_text";
const char* const NOT_A_TEXT =
    "Ovoj objekt ne e tekst, pa nema redovi / zborovi / bukvi.\n"
    "Probaj 'Podeli -> Na delovi (posebni parcinja)'.";
const char* const ONE_PART = "Objektot ima samo eden del, nema sto da se podeli.";
const char* const BEAM_GOES =
    "Pri delenje postamentot se otstranuva. Za greda pod sekoj del, vkluci ja so 'Uredi tekst' ili "
    "'Poredi + postament'.";

Polys moved(Polys polys, double dx, double dy) {
    for (geometry::Polyline& p : polys)
        for (geometry::Point& q : p) q = {q.x + dx, q.y + dy};
    return polys;
}

// A missing record, a missing "base" or one that is not a boolean counts as no base, so a damaged
// record does not throw here.
bool has_base(const CutObject& o) {
    if (!o.text || !o.text->is_object()) return false;
    const auto it = o.text->find("base");
    return it != o.text->end() && it->is_boolean() && it->get<bool>();
}

std::vector<SplitPart> text_parts(const ordered_json& record, std::string_view kind) {
    // The frame is the box of the whole text, not of each part, so the parts keep their distances
    // from each other. With the frame's corner at (2, -3), the point (12, 0) becomes (10, 3).
    const geometry::Box frame = geometry::bbox(sources::make_text_polys(record));
    std::vector<SplitPart> out;
    for (sources::TextPart& part : sources::split_parts(record, kind))
        out.push_back({sources::_text_name(part.record), std::move(part.record),
                       moved(std::move(part.polys), -frame.min_x, -frame.min_y)});
    return out;
}

geometry::Point origin_of(const CutObject& o) { return o.parts_origin.value_or(geometry::Point{}); }

// Every piece of the closed contours (outer ring, then its holes), then every open line alone.
std::vector<SplitPart> piece_parts(const CutObject& o) {
    Polys closed;
    Polys open;
    // The condition picks which of the two lists receives the contour.
    for (const geometry::Polyline& p : o.base) (geometry::is_closed(p) ? closed : open).push_back(p);
    std::vector<SplitPart> out;
    const geometry::geos::Context ctx;
    for (geometry::Piece& piece : geometry::_build_pieces(ctx, closed)) {
        Polys polys{std::move(piece.outer)};
        polys.insert(polys.end(), piece.holes.begin(), piece.holes.end());
        // The empty name makes replace_by_parts number the piece, and without a text record it can
        // no longer be edited as text.
        out.push_back({{}, std::nullopt, std::move(polys)});
    }
    for (geometry::Polyline& p : open) out.push_back({{}, std::nullopt, {std::move(p)}});
    return out;
}

// The remembered parts whole, where they stand in the joined object.
std::vector<SplitPart> remembered_whole(const CutObject& o) {
    // The caller must have checked that there are parts. Their world contours include the origin
    // of the joined object, which is subtracted to return to its base coordinates.
    const geometry::Point at = origin_of(o);
    std::vector<SplitPart> out;
    for (const CutObject& c : *o.parts) out.push_back({c.name, c.text, moved(c.world(), -at.x, -at.y)});
    return out;
}

QString qstr(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// A text is split directly. A joined object is split part by part through recursion, so texts
// inside nested joins are reached too. An object with neither gives an empty list.
std::vector<SplitPart> _split_list(const CutObject& o, std::string_view kind) {
    if (o.text) return text_parts(*o.text, kind);
    std::vector<SplitPart> out;
    if (!o.has_parts()) return out;
    const geometry::Point at = origin_of(o);
    for (const CutObject& c : *o.parts) {
        std::vector<SplitPart> sub = _split_list(c, kind);
        // A part that cannot be divided further, such as a plain shape, stays whole; without this
        // it would vanish from the result.
        if (sub.empty()) sub.push_back({c.name, c.text, c.base});
        for (SplitPart& part : sub) {
            // The sub-parts come in the base coordinates of c, and each level of the recursion
            // lifts them by one transform. If c merely shifts by (30, 40) and the origin is (25,
            // 40), the point (1, 1) goes to (31, 41) and then to (6, 1).
            part.polys = moved(c.base_to_world(part.polys), -at.x, -at.y);
            out.push_back(std::move(part));
        }
    }
    return out;
}

TextCommands::TextCommands(const WindowServices& services, ObjectsBox& objects, const CutBox& cut, PathPreview& preview)
    : _services(services), _objects(objects), _cut(cut), _preview(preview) {}

std::optional<ordered_json> TextCommands::last_text() const {
    const QString stored = _services.settings.value(LAST_TEXT).toString();
    if (stored.isEmpty()) return std::nullopt;
    try {
        ordered_json record = workbench::parse_json_bounded(stored.toStdString());
        // Valid JSON that is not an object, such as a bare number, falls through to the empty
        // result.
        if (record.is_object()) return record;
    } catch (const std::exception&) {
        // an unreadable record is no record: the dialog opens with the defaults
    }
    return std::nullopt;
}

void TextCommands::place_and_add(CutObject obj) {
    const geometry::CutSettings area = _cut.cut_settings();
    geometry::place_new(obj, area.area_w, area.area_h);
    _objects.add_object(std::move(obj));
}

void TextCommands::add_text() {
    const std::optional<TextAnswer> answer =
        _services.dialogs().text_dialog(&_services.window, last_text(), read_drawing);
    // A cancelled dialog or a text without contours adds nothing and leaves the remembered text as
    // it was.
    if (!answer || answer->polys.empty()) return;
    // By default dump throws on invalid UTF-8; the replace handler writes a substitute character
    // instead. This affects the stored copy alone, since the object gets the record as the dialog
    // returned it.
    const std::string json = answer->params.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    _services.settings.setValue(LAST_TEXT, qstr(json));
    CutObject obj(sources::_text_name(answer->params), answer->polys);
    obj.text = answer->params;
    place_and_add(std::move(obj));
}

void TextCommands::add_shape() {
    const std::optional<ordered_json> p = _services.dialogs().shape_dialog(&_services.window);
    if (!p) return;
    // A shape gets no text record, so edit_text ignores it.
    place_and_add(CutObject(sources::shape_name(*p), sources::make_shape_polys(*p)));
}

void TextCommands::edit_text(ObjItem* item) {
    if (!item || !item->obj.text) return;
    const std::optional<TextAnswer> answer =
        _services.dialogs().text_dialog(&_services.window, item->obj.text, read_drawing);
    if (!answer || answer->polys.empty()) return;
    // Recorded after the last early return and before the first change, so a cancelled edit leaves
    // no empty undo step.
    _objects.push_undo();
    CutObject& o = item->obj;
    // The contours pass through the constructor of a temporary object, the same way as those of a
    // newly added text.
    o.base = CutObject({}, answer->polys).base;
    o.text = answer->params;
    o.name = sources::_text_name(answer->params);
    // Mirroring survives an edit, scaling does not; the place and the turn stay.
    o.sx = o.sx > 0 ? 1.0 : -1.0;
    // Keeps the sign alone: -1.7 becomes -1.0 and 0.5 becomes 1.0.
    o.sy = o.sy > 0 ? 1.0 : -1.0;
    item->rebuild();
    // The rows of the list must stand in the same order as items, because the index of the item is
    // used as its row number. QListWidget returns null for a row outside its range.
    const auto it = std::find(_objects.items.begin(), _objects.items.end(), item);
    if (QListWidgetItem* row = _objects.obj_list->item(static_cast<int>(it - _objects.items.begin())))
        row->setText(qstr(o.name));
    _objects.sync_props();
    _preview.schedule_preview();
}

QAction* TextCommands::split_action(std::string_view kind) const {
    const auto entry = std::find_if(SPLIT_ENTRIES.begin(), SPLIT_ENTRIES.end(),
                                    [kind](const SplitEntry& e) { return e.kind == kind; });
    if (entry == SPLIT_ENTRIES.end() || !_objects.b_split->menu()) return nullptr;
    // The action is found by its visible text, so the menu must be built with the same texts as
    // SPLIT_ENTRIES. An unknown kind, a missing menu or an unmatched text gives null.
    for (QAction* a : _objects.b_split->menu()->actions())
        if (a->text() == QString::fromUtf8(entry->text)) return a;
    return nullptr;
}

void TextCommands::_update_split_menu() {
    const ObjItem* cur = _objects.selected_item();
    const bool text_kinds = cur && (cur->obj.text || cur->obj.has_parts());
    // Splitting into pieces works on any contours and stays enabled even without a selection,
    // where split_selected simply returns. The other kinds need a text or remembered parts.
    for (const SplitEntry& e : SPLIT_ENTRIES)
        if (QAction* a = split_action(e.kind)) a->setEnabled(e.kind == "pieces" || text_kinds);
}

// The parts to split into, or empty when a box already said why there is nothing to split.
std::optional<std::vector<SplitPart>> TextCommands::split_parts_of(const CutObject& o, std::string_view kind) {
    std::vector<SplitPart> parts;
    if (kind == "pieces") {
        parts = piece_parts(o);
        // A joined object whose contours form a single connected piece can still come apart into
        // the parts it remembers.
        if (parts.size() < 2 && o.has_parts()) parts = remembered_whole(o);
    } else if (!o.text && !o.has_parts()) {
        _services.dialogs().information(&_services.window, NOT_A_TEXT);
        return std::nullopt;
    } else {
        parts = _split_list(o, kind);
    }
    // Checked after the fallback above; a single part would merely replace the object by itself.
    if (parts.size() < 2) {
        _services.dialogs().information(&_services.window, ONE_PART);
        return std::nullopt;
    }
    return parts;
}

void TextCommands::split_selected(std::string_view kind) {
    ObjItem* item = _objects.selected_item();
    if (!item) return;
    std::optional<std::vector<SplitPart>> parts;
    try {
        // The parts are worked out before the scene or the undo list is touched, so an error here
        // costs nothing but a warning.
        parts = split_parts_of(item->obj, kind);
    } catch (const std::exception& ex) {
        _services.dialogs().warning(&_services.window, "Ne mozam da go podelam objektot:\n" + qstr(item->obj.name) +
                                                           "\n\n" + QString::fromUtf8(ex.what()));
        return;
    }
    if (!parts) return;
    // For a joined object the note is logged without looking whether any of its parts has a base.
    if (kind != "pieces" && (has_base(item->obj) || item->obj.has_parts())) _services.log(BEAM_GOES);
    replace_by_parts(item, *parts);
}

void TextCommands::replace_by_parts(ObjItem* item, const std::vector<SplitPart>& parts) {
    const CutObject o = item->obj;  // the item goes before its parts come
    _objects.push_undo();
    _objects._remove_item(item);
    // Leaves the new parts as the whole selection at the end.
    _objects.clear_selection();
    std::vector<ObjItem*> added;
    for (std::size_t n = 1; n <= parts.size(); ++n) {
        const SplitPart& part = parts[n - 1];
        // The box is measured after the transform of the old object, and its lower corner becomes
        // the place of the piece. A part that spans (12, 5) to (20, 9) in the scene gets x = 12
        // and y = 5, and so stays where it was.
        const geometry::Box at = geometry::bbox(o.base_to_world(part.polys));
        // The number is the position among all parts: an unnamed third part of "Ramka" becomes
        // "Ramka (3)", even when the first two have names.
        CutObject piece(part.name.empty() ? o.name + " (" + std::to_string(n) + ")" : part.name, part.polys);
        piece.sx = o.sx;
        piece.sy = o.sy;
        piece.rot = o.rot;
        piece.text = part.text;
        piece.x = at.min_x;
        piece.y = at.min_y;
        _objects._add_object(std::move(piece));
        // Relies on _add_object appending the new item at the end of items.
        added.push_back(_objects.items.back());
    }
    for (ObjItem* a : added) a->setSelected(true);
    _services.log(qstr(o.name) + " e podelen na " + QString::number(parts.size()) + " delovi.");
    _objects.sync_props();
    _preview.schedule_preview();
}
