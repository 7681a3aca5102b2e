/*
 * Builds the graphics items of the work area and links them to their data. An ObjItem draws its
 * object's local contours and stands at the object's position; a mouse drag runs the other way,
 * through itemChange() into the object and on to on_moved. The handles keep no drag state: they
 * pass presses, moves and releases to one HandleOwner. Code that changes an object directly must
 * call rebuild() for its item to follow.
 */
#include "scene_items.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

// The overlays take 20 to 31, between these two, so paths cover the objects and the handles stay
// on top of both.
constexpr double OBJ_Z = 10;
constexpr double HANDLE_Z = 50;

QPen unselected_pen() { return cosmetic_pen(QColor("#4fc3f7"), 1.5); }
QPen selected_pen() { return cosmetic_pen(QColor("#ffeb3b"), 2.5); }
QPen handle_pen() { return cosmetic_pen(QColor("#202020"), 1.0); }

// A circle of radius r round the origin and a cross of two lines from -arm to arm.
QPainterPath marker_path(double r, double arm) {
    // The sizes are in item units, so a marker grows with the zoom while its cosmetic line keeps
    // its width. Being centred on the origin, it is placed by setPos() alone.
    QPainterPath p;
    p.addEllipse(QPointF(0, 0), r, r);
    p.moveTo(-arm, 0);
    p.lineTo(arm, 0);
    p.moveTo(0, -arm);
    p.lineTo(0, arm);
    return p;
}

QGraphicsPathItem* add_overlay(QGraphicsScene& scene, const QPen& pen, double z, const QPainterPath& path = {},
                               bool visible = true) {
    auto* item = scene.addPath(path, pen, Qt::NoBrush);
    item->setZValue(z);
    // Overlays lie above the objects; without this they would take the clicks meant for the
    // objects under them.
    item->setAcceptedMouseButtons(Qt::NoButton);
    item->setVisible(visible);
    return item;
}

// An overlay that shows a path of straight lines (the planned path, the traces).
QGraphicsPathItem* add_path_overlay(QGraphicsScene& scene, const QPen& pen, double z) {
    auto* item = new PolylinePathItem;
    // The path stays while objects are dragged (no re-plan before the release): each repaint
    // of the drag copies it from the cache.
    item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    item->setPen(pen);
    item->setBrush(Qt::NoBrush);
    item->setZValue(z);
    item->setAcceptedMouseButtons(Qt::NoButton);
    scene.addItem(item);
    return item;
}

// The polyline's points that lie farther than `min_px` device pixels from the last point kept
// under `to_device`; the first and the last point always stay.
QPolygonF thinned_for_device(const QPolygonF& line, const QTransform& to_device, double min_px) {
    // With fewer than three points there is nothing between the ends to drop.
    if (line.size() < 3) return line;
    QPolygonF out;
    out.reserve(line.size());
    out.append(line.front());
    QPointF last = to_device.map(line.front());
    const double min_sq = min_px * min_px;
    for (qsizetype i = 1; i + 1 < line.size(); ++i) {
        const QPointF d = to_device.map(line[i]);
        const QPointF step = d - last;
        // The distance is taken from the last point kept, not from the previous point, so small
        // steps add up. With min_px 0.5 and points 0.2 px apart, those at 0.2 and 0.4 are dropped
        // and the one at 0.6 is kept. Comparing squares (0.36 against 0.25) saves a root per
        // point.
        if (QPointF::dotProduct(step, step) > min_sq) {
            out.append(line[i]);
            last = d;
        }
    }
    out.append(line.back());
    return out;
}

// Both kinds of handle hand their left-button drags to the owner; other presses pass on.
void forward_press(HandleOwner* owner, int idx, QGraphicsSceneMouseEvent* event) {
    // An ignored press goes on to the items below and leaves the handle without the mouse grab.
    // Accepting it below is what brings the following moves and the release to this handle.
    if (!owner || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    owner->handle_press(idx, event->scenePos());
    event->accept();
}

void forward_move(HandleOwner* owner, int idx, QGraphicsSceneMouseEvent* event) {
    if (owner) owner->handle_move(idx, event->scenePos(), event->modifiers() & Qt::ShiftModifier);
}

// No index is passed, so the owner has to know from the press which drag is ending.
void forward_release(HandleOwner* owner) {
    if (owner) owner->handle_release();
}

}  // namespace

QPen cosmetic_pen(const QColor& color, double width, Qt::PenStyle style) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setStyle(style);
    pen.setCosmetic(true);
    return pen;
}

QPainterPath contours_path(const geometry::Polys& polys) {
    QPainterPath path;
    for (const auto& line : polys) {
        // front() needs a point. A contour of one point passes, but gives a lone moveTo that draws
        // nothing.
        if (line.empty()) continue;
        path.moveTo(line.front().x, line.front().y);
        for (std::size_t i = 1; i < line.size(); ++i) path.lineTo(line[i].x, line[i].y);
    }
    return path;
}

// ---- ObjItem

ObjItem::ObjItem(geometry::CutObject obj_, Callback on_moved_, Callback on_double_)
    : obj(std::move(obj_)), on_moved(std::move(on_moved_)), on_double(std::move(on_double_)) {
    // Without ItemSendsGeometryChanges Qt would not report position changes to itemChange(), and
    // obj.x and obj.y would go stale during a drag.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setZValue(OBJ_Z);
    setBrush(Qt::NoBrush);
    setPen(unselected_pen());
    rebuild();
}

void ObjItem::rebuild() {
    setPath(contours_path(obj.local()));
    // setPos() calls itemChange() before it returns. The flag keeps that call from writing the
    // position back and from reporting a move the user did not make.
    _block = true;
    setPos(obj.x, obj.y);
    _block = false;
}

QVariant ObjItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    // Runs for each step of a drag, not just at its end, so on_moved should be quick. The object
    // is updated first, so the callback already sees the new position.
    if (change == ItemPositionHasChanged && !_block) {
        const QPointF p = value.toPointF();
        obj.x = p.x();
        obj.y = p.y();
        if (on_moved) on_moved(this);
    } else if (change == ItemSelectedHasChanged) {
        setPen(value.toBool() ? selected_pen() : unselected_pen());
    }
    return QGraphicsPathItem::itemChange(change, value);
}

void ObjItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // With a callback the base handler is left out entirely, as the callback takes the double
    // click over.
    if (on_double) {
        on_double(this);
        return;
    }
    QGraphicsPathItem::mouseDoubleClickEvent(event);
}

// ---- PolylinePathItem

QRectF PolylinePathItem::boundingRect() const {
    // A square cap reaches a pen width out from a line's end, corner to corner.
    const double m = pen().style() == Qt::NoPen ? 0.0 : pen().widthF();
    // For straight lines the control points are the vertices themselves, so their box is the exact
    // extent and no curve has to be measured.
    return path().controlPointRect().adjusted(-m, -m, m, m);
}

void PolylinePathItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    constexpr double MIN_STEP_PX = 0.5;
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    // Item to device pixels, with the zoom included: the thinning depends on it, so zooming in
    // brings the finer points back.
    const QTransform to_device = painter->combinedTransform();
    const double m = pen().widthF() + 1;
    // The path's points say nothing of the stroke's width, so the area is grown by it: a pen 2.5
    // wide gives 3.5 px on each side.
    const QRectF device = QRectF(0, 0, painter->device()->width(), painter->device()->height()).adjusted(-m, -m, m, m);
    std::vector<QLineF> segments;
    for (const QPolygonF& line : path().toSubpathPolygons()) {
        if (!to_device.mapRect(line.boundingRect()).intersects(device)) continue;
        const QPolygonF t = thinned_for_device(line, to_device, MIN_STEP_PX);
        // n points give n - 1 segments, and a lone point gives none. The segments of all subpaths
        // go into one list, drawn by a single call.
        for (qsizetype i = 1; i < t.size(); ++i) segments.emplace_back(t[i - 1], t[i]);
    }
    if (!segments.empty()) painter->drawLines(segments.data(), static_cast<int>(segments.size()));
}

// ---- Handle

const std::array<Qt::CursorShape, 8> Handle::CURSORS{Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeFDiagCursor,
                                                     Qt::SizeHorCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor,
                                                     Qt::SizeFDiagCursor, Qt::SizeHorCursor};

// The square is centred on the item's origin, so setPos() puts its middle on the frame's spot.
Handle::Handle(int idx_, HandleOwner* owner_) : QGraphicsRectItem(-5, -5, 10, 10), idx(idx_), owner(owner_) {
    setFlag(ItemIgnoresTransformations);
    setBrush(QColor("#ffeb3b"));
    setPen(handle_pen());
    setZValue(HANDLE_Z);
    // The cursors follow the order of SPOTS: index 0 is the lower left corner and gets the rising
    // diagonal. at() throws for an index outside 0..7.
    setCursor(CURSORS.at(idx));
    setToolTip(
        "Vleci za golemina. Aglite gi cuvaat proporciite\n"
        "(ako e vkluceno 'Zadrzi proporcii'), stranite rastegnuvaat.");
    hide();
}

void Handle::mousePressEvent(QGraphicsSceneMouseEvent* event) { forward_press(owner, idx, event); }

void Handle::mouseMoveEvent(QGraphicsSceneMouseEvent* event) { forward_move(owner, idx, event); }

void Handle::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { forward_release(owner); }

// ---- RotHandle

RotHandle::RotHandle(HandleOwner* owner_) : owner(owner_) {
    // Screen pixels, y downwards: the stalk rises from the frame to the circle.
    QPainterPath p;
    // The stalk starts at the upper edge of the 10 px resize square on the same spot and ends at
    // -22, the bottom of the circle (-36 + 14).
    p.moveTo(0, -5);
    p.lineTo(0, -22);
    p.addEllipse(QRectF(-7, -36, 14, 14));
    setPath(p);
    setFlag(ItemIgnoresTransformations);
    setBrush(QColor("#4caf50"));
    setPen(handle_pen());
    setZValue(HANDLE_Z);
    setCursor(Qt::OpenHandCursor);
    setToolTip(
        "Vleci za rotacija na izbranite objekti (zaedno, okolu nivniot centar).\n"
        "So Shift: skokovi po 15°.");
    hide();
}

QPainterPath RotHandle::shape() const {
    // Only the circle, 2 px wider than drawn; the stalk cannot be grabbed.
    QPainterPath p;
    // Same centre as the drawn circle, (0, -29), with radius 9 instead of 7.
    p.addEllipse(QRectF(-9, -38, 18, 18));
    return p;
}

QRectF RotHandle::boundingRect() const {
    const double m = pen().widthF() / 2;
    // Qt needs the shape to lie within the bounds. With the 1 px pen the drawing spans -7.5..7.5
    // across and -36.5..-4.5 down; the picking circle widens that to -9..9 and -38..-4.5.
    return path().boundingRect().adjusted(-m, -m, m, m).united(shape().boundingRect());
}

void RotHandle::mousePressEvent(QGraphicsSceneMouseEvent* event) { forward_press(owner, IDX, event); }

void RotHandle::mouseMoveEvent(QGraphicsSceneMouseEvent* event) { forward_move(owner, IDX, event); }

void RotHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { forward_release(owner); }

std::vector<QGraphicsItem*> create_handles(QGraphicsScene& scene, HandleOwner* owner) {
    std::vector<QGraphicsItem*> handles;
    // The position in the list equals the handle's index, and the rotation handle comes last at
    // RotHandle::IDX; callers that place handles by position rely on this. The scene takes
    // ownership, while the owner is a bare pointer that must outlive the handles' mouse events.
    for (int i = 0; i < static_cast<int>(Handle::SPOTS.size()); ++i) handles.push_back(new Handle(i, owner));
    handles.push_back(new RotHandle(owner));
    for (auto* h : handles) scene.addItem(h);
    return handles;
}

OverlayItems create_overlay_items(QGraphicsScene& scene) {
    OverlayItems o;
    o.cut_item = add_path_overlay(scene, cosmetic_pen(QColor("#ef5350"), 1.2), 20);
    o.lead_item = add_path_overlay(scene, cosmetic_pen(QColor("#ffa726"), 1.2, Qt::DashLine), 21);
    o.start_item = add_overlay(scene, cosmetic_pen(QColor("#66bb6a"), 2), 22);
    o.trace_item = add_path_overlay(scene, cosmetic_pen(QColor("#e040fb"), 2.5), 24);
    o.done_item = add_path_overlay(scene, cosmetic_pen(QColor("#00e676"), 2.5), 25);
    // The two markers start hidden, since they have no meaningful position yet; the path overlays
    // start visible but empty.
    o.machine_item = add_overlay(scene, cosmetic_pen(QColor("#ff1744"), 2), 30, marker_path(3, 7), false);
    o.wire_item = add_overlay(scene, cosmetic_pen(QColor("#ffd740"), 2.5), 31, marker_path(4, 10), false);
    return o;
}
