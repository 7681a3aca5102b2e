// What the work-area scene shows: object outlines, the selection handles and the overlays.
#pragma once

#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QPen>
#include <array>
#include <functional>
#include <vector>

#include "cut_object.h"

class QGraphicsScene;

// A pen whose width is in screen pixels at every zoom.
QPen cosmetic_pen(const QColor& color, double width = 1.0, Qt::PenStyle style = Qt::SolidLine);

// The painter path of polylines: one open subpath per contour (closed ones repeat their
// first point, so no explicit close is added).
QPainterPath contours_path(const geometry::Polys& polys);

// A path item of straight polylines, drawn with its pen and no brush and never with the
// style's selection box. One wide pen over a path of tens of thousands of segments strokes
// far slower than many short lines, so the subpaths are drawn as their line segments, a subpath
// outside the device is left out, and a point within half a pixel of the last one drawn is
// skipped. Its bounds come from the path's points, not from a stroke of the whole path.
class PolylinePathItem : public QGraphicsPathItem {
 public:
    using QGraphicsPathItem::QGraphicsPathItem;

    QRectF boundingRect() const override;

 protected:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

// One cut object on the work area; the item owns the object it shows.
class ObjItem : public PolylinePathItem {
 public:
    using Callback = std::function<void(ObjItem*)>;

    ObjItem(geometry::CutObject obj, Callback on_moved, Callback on_double = {});

    // Path from the object's local contours, position from its (x, y).
    void rebuild();

    geometry::CutObject obj;
    Callback on_moved;
    Callback on_double;  // empty: a double click gets the default handling

 protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

 private:
    bool _block = false;  // set while the item moves itself
};

// Receives the drags of the selection frame's handles. Resize handles pass their index 0..7,
// the rotation handle RotHandle::IDX; positions are scene millimetres.
class HandleOwner {
 public:
    virtual ~HandleOwner() = default;
    virtual void handle_press(int idx, const QPointF& scene_pos) = 0;
    virtual void handle_move(int idx, const QPointF& scene_pos, bool shift) = 0;
    virtual void handle_release() = 0;
};

// One of the eight resize handles: a 10 px square that keeps its size at every zoom.
class Handle : public QGraphicsRectItem {
 public:
    // (u, v) on the selection's box: fractions of its width from the left and height from the bottom.
    static constexpr std::array<QPointF, 8> SPOTS{
        {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}}};
    static const std::array<Qt::CursorShape, 8> CURSORS;

    Handle(int idx, HandleOwner* owner);

    const int idx;
    HandleOwner* const owner;  // may be null: the handle then ignores the mouse

 protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

// The rotation handle: a stalk and a circle above the selection frame, grabbed by the circle only.
class RotHandle : public QGraphicsPathItem {
 public:
    static constexpr int IDX = 8;

    explicit RotHandle(HandleOwner* owner);

    QPainterPath shape() const override;
    // What is drawn (stalk and circle) and what is picked: the base class would take the
    // picking circle alone and leave the stalk undrawn when the circle is out of view.
    QRectF boundingRect() const override;

    HandleOwner* const owner;  // may be null: the handle then ignores the mouse

 protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

// Creates the eight resize handles followed by the rotation handle, hidden, in the scene.
std::vector<QGraphicsItem*> create_handles(QGraphicsScene& scene, HandleOwner* owner);

// The path overlays drawn over the objects; the scene owns them.
struct OverlayItems {
    QGraphicsPathItem* cut_item = nullptr;
    QGraphicsPathItem* lead_item = nullptr;
    QGraphicsPathItem* start_item = nullptr;
    QGraphicsPathItem* trace_item = nullptr;
    QGraphicsPathItem* done_item = nullptr;
    QGraphicsPathItem* machine_item = nullptr;
    QGraphicsPathItem* wire_item = nullptr;
};

// Creates the seven overlays with their pens, stacking and initial shapes, in the scene.
OverlayItems create_overlay_items(QGraphicsScene& scene);
