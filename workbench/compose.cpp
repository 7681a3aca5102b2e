/*
 * Lines up the selected objects on a common baseline, with or without a beam joining them, and
 * welds selected objects into one. Composing first arranges the row, then either moves it back to
 * the selection's old lower left corner or passes it on to be joined. Both ways of joining unite
 * the contours with unite_objects and swap the old objects for the new one in _replace_by_joined.
 * Each command pushes its undo step after its last early return and before its first change, so a
 * cancelled or empty command leaves none.
 */
#include "compose.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "compose_dialog.h"
#include "geos.h"
#include "kerf.h"
#include "objects_panel.h"
#include "path_preview.h"
#include "remembered_parts.h"
#include "text_tool.h"
#include "transform_ops.h"
#include "window_services.h"

namespace {

constexpr int WARNING_MS = 10000;
constexpr int DONE_MS = 5000;
constexpr double UPRIGHT = 1e-09;  // degrees; a text turned less than this stands upright

using geometry::CutObject;
using geometry::Polys;

// The joined contours: the rings of the united area, then the open lines.
struct Joined {
    Polys polys;
    std::size_t pieces = 0;  // polygons of the area
};

// Unites `area` with each object's closed world contours, taken as an area by the even-odd rule
// on their own; the objects' open lines follow unchanged.
Joined unite_objects(const geometry::geos::Context& ctx, geometry::geos::Geom area,
                     const std::vector<ObjItem*>& items) {
    Polys open;
    for (const ObjItem* item : items) {
        Polys closed;
        for (geometry::Polyline& p : item->obj.world())
            (geometry::is_closed(p) ? closed : open).push_back(std::move(p));
        // Each object becomes an area of its own before the union, so overlaps between objects are
        // filled. Two 10 x 10 squares shifted by 5 along one side unite to an area of 150; the
        // even-odd rule over both at once would cut their common 50 out.
        geometry::geos::Geom g = geometry::polys_to_geom(ctx, closed);
        // An object made of open lines alone has no area to add; its lines are already in open.
        if (g.is_empty()) continue;
        area = area.is_empty() ? std::move(g) : area.unite(g);
    }
    Joined j;
    if (!area.is_empty()) {
        j.polys = geometry::geom_to_polys(area);
        // Counts polygons, not contours: a plate with one hole is one piece but gives two rings.
        // Open lines are not counted.
        j.pieces = area.polygons().size();
    }
    j.polys.insert(j.polys.end(), open.begin(), open.end());
    return j;
}

// The names joined by " + ", each without "Tekst: ".
QString joined_names(const std::vector<ObjItem*>& items) {
    QStringList names;
    for (const ObjItem* item : items) names << QString::fromStdString(item->obj.name).remove("Tekst: ");
    return names.join(" + ");
}

// The pointers lead into the items themselves, so the result may be used only while those items
// exist.
std::vector<const CutObject*> objects_of(const std::vector<ObjItem*>& items) {
    std::vector<const CutObject*> out;
    for (const ObjItem* item : items) out.push_back(&item->obj);
    return out;
}

void move_items(const std::vector<ObjItem*>& items, double dx, double dy) {
    for (ObjItem* item : items) {
        item->obj.x += dx;
        item->obj.y += dy;
        item->rebuild();
    }
}

}  // namespace

// Finds the height at which an object stands on the line. For an upright text the contours are
// made again, unscaled, and the distance from their lowest point to the text's baseline is scaled
// by sy and added to o.y: baseline 0, lowest point -3 and sy 2 give o.y + 6, so a descender hangs
// below the line. Everything else stands on its o.y: objects without text, turned or vertically
// mirrored texts, texts with "base" set, and texts that give no contours or throw.
double _baseline(const CutObject& o) {
    if (!o.text || std::abs(o.rot) >= UPRIGHT || o.sy <= 0) return o.y;
    try {
        if (o.text->value("base", false)) return o.y;
        const Polys polys = sources::make_text_polys(*o.text);
        if (polys.empty()) return o.y;
        return o.y + (sources::text_baseline(*o.text) - geometry::bbox(polys).min_y) * o.sy;
    } catch (const std::exception&) {
        return o.y;
    }
}

ComposeOps::ComposeOps(const WindowServices& services, ObjectsBox& objects, PathPreview& preview)
    : _services(services), _objects(objects), _preview(preview) {}

void ComposeOps::compose_selected() {
    const std::vector<ObjItem*> sel = _objects.selected_items();
    if (sel.size() < 2) {
        _services.dialogs().information(&_services.window,
                                        "Izberi gi objektite (pr. 'I', srce, 'you') so Ctrl + klik ili so vlecenje "
                                        "pravoagolnik okolu niv.");
        return;
    }
    const std::optional<ComposeSettings> cs = _services.dialogs().compose(&_services.window, _services.settings);
    if (!cs) return;
    _objects.push_undo();
    // Taken before _line_up moves anything, since the result is put back at this corner.
    const std::optional<geometry::Box> before = frame_ops::objects_box(objects_of(sel));
    const geometry::Point corner = before ? geometry::Point{before->min_x, before->min_y} : geometry::Point{};
    const std::vector<ObjItem*> sorted = _line_up(sel, cs->gap);
    if (cs->base) {
        _join_with_beam(sorted, *cs, corner);
        return;
    }
    // Lining up can shift the lower edge of the group. If the corner was (100, 50) and is now
    // (100, 47), everything moves by (0, 3).
    if (const std::optional<geometry::Box> after = frame_ops::objects_box(objects_of(sorted)))
        move_items(sorted, corner.x - after->min_x, corner.y - after->min_y);
    _objects.sync_props();
    _preview.schedule_preview();
}

std::vector<ObjItem*> ComposeOps::_line_up(std::vector<ObjItem*> sel, double gap) {
    // Objects with the same x keep their order in the selection. The sorted copy is what the
    // caller gets back, leftmost first.
    std::stable_sort(sel.begin(), sel.end(), [](const ObjItem* a, const ObjItem* b) { return a->obj.x < b->obj.x; });
    // The leftmost object sets both the line and the starting point, so it stays where it is and
    // the others come to it.
    const double line = _baseline(sel.front()->obj);
    double pen = sel.front()->obj.x;
    for (ObjItem* item : sel) {
        CutObject& o = item->obj;
        // Shifting y shifts the baseline by the same amount: with the line at 50 and this baseline
        // at 46, the object goes up by 4.
        o.y += line - _baseline(o);
        o.x = pen;
        // An object at 100 with a width of 40 and a gap of 5 puts the next one at 145; a negative
        // gap makes neighbours overlap.
        pen += o.size().x + gap;
        item->rebuild();
    }
    return sel;
}

void ComposeOps::_join_with_beam(const std::vector<ObjItem*>& sorted, const ComposeSettings& cs,
                                 geometry::Point corner) {
    // Relies on _line_up having run: all the objects share one baseline by then, so the first
    // one's will do.
    const double line = _baseline(sorted.front()->obj);
    const std::optional<geometry::Box> box = frame_ops::objects_box(objects_of(sorted));
    // Objects from 100 to 300 with a margin of 10 get a beam from 90 to 310. With the line at 50,
    // a height of 8 and an overlap of 2 it reaches from 42 to 52; the overlap pushes it up into
    // the objects, so that they share area with it and don't merely touch its edge.
    const double x0 = (box ? box->min_x : 0.0) - cs.base_margin;
    const double x1 = (box ? box->max_x : 0.0) + cs.base_margin;
    const double y0 = line - cs.base_h;
    const double y1 = line + cs.base_overlap;
    const geometry::geos::Context ctx;
    // A margin that eats the whole width leaves no beam; the objects are still joined.
    geometry::geos::Geom beam;
    if (x1 > x0) beam = geometry::polys_to_geom(ctx, {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}});
    const Joined j = unite_objects(ctx, std::move(beam), sorted);
    _replace_by_joined(sorted, joined_names(sorted), j.polys, corner);
    if (j.pieces > 1) {
        const QString n = QString::number(j.pieces);
        _services.show_status(
            QString("Vnimanie: rezultatot ima %1 odvoeni parcinja - zgolemi go preklopot so gredata.").arg(n),
            WARNING_MS);
        _services.log(QString("Poreduvanje: %1 odvoeni parcinja (nekoj objekt ne ja dopira gredata).").arg(n));
    } else {
        _services.show_status("Poredeno i spoeno so postament vo edno parce.", DONE_MS);
    }
}

void ComposeOps::_replace_by_joined(const std::vector<ObjItem*>& items, const QString& name,
                                    const geometry::Polys& polys, geometry::Point corner) {
    // The objects are copied out before their items are removed, so nothing after the removal
    // reads an item.
    std::vector<CutObject> consumed;
    for (const ObjItem* item : items) consumed.push_back(item->obj);
    for (ObjItem* item : items) _objects._remove_item(item);
    CutObject joined(name.toStdString(), polys);
    _remember_parts(joined, consumed, polys);
    joined.x = corner.x;
    joined.y = corner.y;
    _objects._add_object(std::move(joined));
}

void ComposeOps::weld_selected() {
    const std::vector<ObjItem*> sel = _objects.selected_items();
    if (sel.size() < 2) {
        _services.dialogs().information(&_services.window,
                                        "Izberi dva ili poveke objekti (Ctrl + klik ili so vlecenje pravoagolnik "
                                        "okolu niv), pa pritisni 'Spoi'.");
        return;
    }
    const geometry::geos::Context ctx;
    const Joined j = unite_objects(ctx, {}, sel);
    // Without any contour there is nothing to put in the objects' place, so they stay as they are.
    if (j.polys.empty()) return;
    _objects.push_undo();
    // The joined contours' own lower left corner serves as the position, which leaves the welded
    // object where its parts were.
    const geometry::Box b = geometry::bbox(j.polys);
    _replace_by_joined(sel, "Spoeno: " + joined_names(sel), j.polys, {b.min_x, b.min_y});
    if (j.pieces > 1) {
        const QString n = QString::number(j.pieces);
        _services.log(QString("Spoeno, no ima %1 odvoeni parcinja - nekoi objekti ne se dopiraat.").arg(n));
        _services.show_status(
            QString("Vnimanie: rezultatot ima %1 odvoeni parcinja (objektite ne se dopiraat).").arg(n), WARNING_MS);
    } else {
        _services.show_status("Spoeno vo edno parce.", DONE_MS);
    }
}
