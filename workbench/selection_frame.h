// The selection frame: eight resize handles and the rotation handle on the box of the selected
// objects, their drags, the turns by fixed angles and the mirrors. Each edit is one undo step;
// a drag records its step at the press, however long it runs.
#pragma once

#include <QObject>
#include <QPointF>
#include <optional>
#include <variant>
#include <vector>

#include "cut_object.h"
#include "polyline.h"
#include "scene_items.h"
#include "transform_ops.h"

class DimBar;
class JobBox;
class ObjectsBox;
class PathPreview;
class QGraphicsItem;
class WindowServices;

class SelectionFrame : public QObject, public HandleOwner {
    Q_OBJECT
 public:
    // `handles` is the window's list (eight Handles, then the RotHandle), filled once they exist
    // with this frame as their owner.
    SelectionFrame(const WindowServices& services, ObjectsBox& objects, PathPreview& preview, const JobBox& job,
                   DimBar& dim, const std::vector<QGraphicsItem*>& handles);

    // Places the handles on the selection's box (hidden without a selection or during a job)
    // and brings the dimension bar up to date.
    void update_handles();

    void handle_press(int idx, const QPointF& scene_pos) override;
    void handle_move(int idx, const QPointF& scene_pos, bool shift) override;
    void handle_release() override;

    // Turns the selection about the centre of its box, counter-clockwise positive.
    void rotate_selected(double angle);
    // Mirrors the current object: top to bottom when vertical, else left to right.
    void mirror_selected(bool vertical);
    // Moves the items' objects together back over the work area's left and bottom edges.
    void _keep_inside(const std::vector<ObjItem*>& items);

    // The box of the selected objects' world contours and the selected items in document order.
    struct SelBox {
        geometry::Box box;
        std::vector<ObjItem*> items;
    };
    std::optional<SelBox> _sel_bbox() const;

    struct ResizeDrag {
        geometry::Box box;
        std::vector<std::pair<ObjItem*, frame_ops::Placement>> starts;
    };
    struct RotateDrag {
        geometry::Point centre;
        double start_angle = 0.0;  // radians, of the pointer about the centre at the press
        std::vector<std::pair<ObjItem*, geometry::CutObject>> starts;
    };
    std::variant<std::monostate, ResizeDrag, RotateDrag> _hdrag;

 private:
    void _move_resize(const ResizeDrag& d, int idx, const QPointF& pos);
    void _move_rotate(const RotateDrag& d, const QPointF& pos, bool shift);

    const WindowServices& _services;
    ObjectsBox& _objects;
    PathPreview& _preview;
    const JobBox& _job;
    DimBar& _dim;
    const std::vector<QGraphicsItem*>& _handles;
};
