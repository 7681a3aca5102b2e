/*
 * Turns handle drags and the rotate and mirror commands into changes of the selected objects. A
 * press saves an undo step and puts the starting state into _hdrag; each move computes the objects
 * afresh from that start, so rounding does not build up over a drag; the release clears _hdrag and
 * schedules the preview. Changed objects have their items rebuilt before the properties are
 * synced. Rotations end with a shift of the whole group by _keep_inside(), which resizing and
 * mirroring do not use.
 */
#include "selection_frame.h"

#include <QCheckBox>
#include <QGraphicsItem>
#include <cmath>
#include <numbers>

#include "dim_bar.h"
#include "job_control.h"
#include "objects_panel.h"
#include "path_preview.h"
#include "window_services.h"

namespace {

const QPointF ROT_SPOT{0.5, 1.0};  // the middle of the upper edge

// The pointers lead into the items, so the list is good only while the items live.
std::vector<const geometry::CutObject*> objects_of(const std::vector<ObjItem*>& items) {
    std::vector<const geometry::CutObject*> out;
    out.reserve(items.size());
    for (const ObjItem* item : items) out.push_back(&item->obj);
    return out;
}

// For a box from 10 to 30 across and 0 to 40 up, (0.5, 1) gives (20, 40).
QPointF spot_on(const geometry::Box& b, const QPointF& uv) {
    return {b.min_x + uv.x() * (b.max_x - b.min_x), b.min_y + uv.y() * (b.max_y - b.min_y)};
}

double pointer_angle(const geometry::Point& centre, const QPointF& pos) {
    return std::atan2(pos.y() - centre.y, pos.x() - centre.x);
}

}  // namespace

SelectionFrame::SelectionFrame(const WindowServices& services, ObjectsBox& objects, PathPreview& preview,
                               const JobBox& job, DimBar& dim, const std::vector<QGraphicsItem*>& handles)
    : _services(services), _objects(objects), _preview(preview), _job(job), _dim(dim), _handles(handles) {}

std::optional<SelectionFrame::SelBox> SelectionFrame::_sel_bbox() const {
    std::vector<ObjItem*> sel = _objects.selected_items();
    if (sel.empty()) return std::nullopt;
    const std::optional<geometry::Box> box = frame_ops::objects_box(objects_of(sel));
    // A selection can still have no box; callers treat that like an empty selection.
    if (!box) return std::nullopt;
    return SelBox{*box, std::move(sel)};
}

void SelectionFrame::update_handles() {
    const std::optional<SelBox> sel = _sel_bbox();
    // A running job hides the handles, but the box and items below still go to the dimension bar.
    const bool visible = sel && !_job.job_running;
    for (std::size_t i = 0; i < _handles.size(); ++i) {
        QGraphicsItem* h = _handles[i];
        h->setVisible(visible);
        if (!visible) continue;
        // Handles past the eight spots are the rotation handle. It shares the upper middle spot
        // with a resize handle and is drawn above it.
        h->setPos(spot_on(sel->box, i < Handle::SPOTS.size() ? Handle::SPOTS[i] : ROT_SPOT));
    }
    _dim.show_selection(sel ? std::optional(sel->box) : std::nullopt, sel ? sel->items : std::vector<ObjItem*>{});
}

void SelectionFrame::handle_press(int idx, const QPointF& scene_pos) {
    const std::optional<SelBox> sel = _sel_bbox();
    if (!sel) return;
    const geometry::Box& b = sel->box;
    // Refused only when both sides are too small, so a flat line can still be dragged. The checks
    // come before push_undo(), so a refused press leaves no undo step.
    if (b.max_x - b.min_x < frame_ops::MIN_EXTENT && b.max_y - b.min_y < frame_ops::MIN_EXTENT) return;
    _objects.push_undo();
    if (idx == RotHandle::IDX) {
        RotateDrag d;
        d.centre = {(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2};
        d.start_angle = pointer_angle(d.centre, scene_pos);
        for (ObjItem* item : sel->items) d.starts.emplace_back(item, item->obj);
        _hdrag = std::move(d);
        return;
    }
    ResizeDrag d{b, {}};
    // The drag keeps bare item pointers, so the selected items must not be deleted before the
    // release.
    for (ObjItem* item : sel->items) d.starts.emplace_back(item, frame_ops::placement_of(item->obj));
    _hdrag = std::move(d);
}

void SelectionFrame::handle_move(int idx, const QPointF& scene_pos, bool shift) {
    if (const auto* r = std::get_if<ResizeDrag>(&_hdrag)) {
        // SPOTS is indexed without a check in _move_resize(), so other indices are stopped here.
        if (idx >= 0 && idx < static_cast<int>(Handle::SPOTS.size())) _move_resize(*r, idx, scene_pos);
    } else if (const auto* t = std::get_if<RotateDrag>(&_hdrag)) {
        _move_rotate(*t, scene_pos, shift);
    }
}

void SelectionFrame::_move_resize(const ResizeDrag& d, int idx, const QPointF& pos) {
    const QPointF uv = Handle::SPOTS[static_cast<std::size_t>(idx)];
    const frame_ops::Resize r =
        frame_ops::resize_for(d.box, {uv.x(), uv.y()}, {pos.x(), pos.y()}, _objects.cb_lock->isChecked());
    for (const auto& [item, start] : d.starts) {
        frame_ops::scale_about(item->obj, start, r.fixed, r.fx, r.fy);
        item->rebuild();
    }
    _objects.sync_props();
    // The size comes from the box at the press: 40 mm wide with a factor of 1.5 shows 60.0.
    const double w = (d.box.max_x - d.box.min_x) * r.fx;
    const double h = (d.box.max_y - d.box.min_y) * r.fy;
    _services.show_status(QString("Golemina: %1 x %2 mm").arg(w, 0, 'f', 1).arg(h, 0, 'f', 1), 0);
}

void SelectionFrame::_move_rotate(const RotateDrag& d, const QPointF& pos, bool shift) {
    // Subtracting the angle at the press keeps the objects from jumping when grabbed. The angle
    // wraps at 180 degrees: from 170 to -170 gives -340, the same turn as 20.
    const double raw = (pointer_angle(d.centre, pos) - d.start_angle) * 180.0 / std::numbers::pi;
    const double angle = frame_ops::rounded_turn(raw, shift);
    for (const auto& [item, start] : d.starts) {
        frame_ops::_rotate_obj(item->obj, start, angle, d.centre.x, d.centre.y);
        item->rebuild();
    }
    _objects.sync_props();
    _services.show_status(QString("Rotacija: %1°").arg(frame_ops::wrap_degrees(angle), 0, 'f', 0), 0);
}

void SelectionFrame::handle_release() {
    if (const auto* t = std::get_if<RotateDrag>(&_hdrag)) {
        std::vector<ObjItem*> dragged;
        for (const auto& [item, start] : t->starts) dragged.push_back(item);
        // Done at the release only, so the objects turn about a fixed centre during the drag.
        _keep_inside(dragged);
    }
    // t points into _hdrag, so the reset must follow its last use.
    _hdrag = std::monostate{};
    _objects.sync_props();
    _preview.schedule_preview();
}

void SelectionFrame::rotate_selected(double angle) {
    const std::optional<SelBox> sel = _sel_bbox();
    if (!sel) return;
    _objects.push_undo();
    const double cx = (sel->box.min_x + sel->box.max_x) / 2;
    const double cy = (sel->box.min_y + sel->box.max_y) / 2;
    for (ObjItem* item : sel->items) {
        // A copy, because _rotate_obj() takes the start while it changes the object itself.
        const geometry::CutObject start = item->obj;
        frame_ops::_rotate_obj(item->obj, start, angle, cx, cy);
        item->rebuild();
    }
    _keep_inside(sel->items);
    _objects.sync_props();
    _preview.schedule_preview();
}

void SelectionFrame::_keep_inside(const std::vector<ObjItem*>& items) {
    const std::optional<geometry::Box> box = frame_ops::objects_box(objects_of(items));
    if (!box) return;
    // One shift for the common box, given to each item, keeps the objects' places relative to each
    // other.
    const geometry::Point d = frame_ops::inside_shift(*box);
    if (d.x <= 0 && d.y <= 0) return;
    for (ObjItem* item : items) {
        item->obj.x += d.x;
        item->obj.y += d.y;
        item->rebuild();
    }
}

void SelectionFrame::mirror_selected(bool vertical) {
    ObjItem* cur = _objects.selected_item();
    if (!cur) return;
    _objects.push_undo();
    double& factor = vertical ? cur->obj.sy : cur->obj.sx;
    // Only the sign changes, so the size stays and a second mirror restores the object.
    factor = -factor;
    cur->rebuild();
    _preview.schedule_preview();
}
