/*
 * Draws the work area as the background of a graphics view and turns wheel and mouse input into
 * zooming and panning. The area starts at the scene's origin, inside a much larger scene that
 * gives the hidden scroll bars room to pan. Two pieces of state link the handlers: _pan lives from
 * a pan button's press to its release, and _fitted, set by fit_area and cleared by a zoom or a
 * pan, decides whether a resize fits the view again.
 */
#include "canvas.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "qtcompat.h"
#include "scene_items.h"

namespace {

constexpr double GRID_STEP = 10.0;
// Keeps the line on the far edge when the size falls a hair short of a multiple of the step: a
// width of 599.9999999 still gets its line at 600.
constexpr double GRID_EPS = 1e-6;
// Together with SCENE_SIZE this makes the scene run from -5000 to 10000 on both axes.
constexpr double SCENE_MIN = -5000.0;
constexpr double SCENE_SIZE = 15000.0;

bool is_bold(double coord) { return static_cast<long long>(std::llround(coord)) % 50 == 0; }

bool is_pan_button(Qt::MouseButton b) { return b == Qt::RightButton || b == Qt::MiddleButton; }

}  // namespace

std::vector<GridLine> grid_lines(double w, double h) {
    std::vector<GridLine> lines;
    // Each position is computed from the index, so no rounding error adds up along the area. A 600
    // x 400 area gives 61 vertical and 41 horizontal lines, both edges included.
    for (int i = 0; i * GRID_STEP <= w + GRID_EPS; ++i) {
        const double x = i * GRID_STEP;
        lines.push_back({QLineF(x, 0, x, h), is_bold(x)});
    }
    for (int i = 0; i * GRID_STEP <= h + GRID_EPS; ++i) {
        const double y = i * GRID_STEP;
        lines.push_back({QLineF(0, y, w, y), is_bold(y)});
    }
    return lines;
}

QRectF fit_rect(double w, double h) {
    // For 600 x 400 the margin is 30, giving a rectangle from (-30, -30) that measures 660 x 460.
    const double m = 0.05 * std::max(w, h);
    return QRectF(-m, -m, w + 2 * m, h + 2 * m);
}

double axis_len(double w, double h) { return 0.08 * std::min(w, h); }

Canvas::Canvas(QWidget* parent) : QGraphicsView(parent) {
    auto* scene = new QGraphicsScene(this);
    scene->setSceneRect(SCENE_MIN, SCENE_MIN, SCENE_SIZE, SCENE_SIZE);
    setScene(scene);
    setRenderHint(QPainter::Antialiasing);
    setDragMode(RubberBandDrag);
    setTransformationAnchor(AnchorUnderMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(FullViewportUpdate);
    setMouseTracking(true);
    // Flips Y so that it grows upwards. Later zooming and fitting scale on top of this transform
    // and keep the flip; resetting the transform would lose it.
    scale(1, -1);
}

void Canvas::fit_area() {
    fitInView(fit_rect(area.width(), area.height()), Qt::KeepAspectRatio);
    _fitted = true;
}

void Canvas::set_area(double w, double h) {
    // The zoom stays as it is; showing the whole new area takes a call of fit_area as well.
    area = QSizeF(w, h);
    viewport()->update();
}

void Canvas::drawBackground(QPainter* painter, const QRectF& rect) {
    const double w = area.width();
    const double h = area.height();
    painter->fillRect(rect, QColor(45, 45, 48));
    painter->fillRect(QRectF(0, 0, w, h), QColor(28, 28, 30));

    const QPen fine = cosmetic_pen(QColor("#3c3c42"));
    const QPen bold = cosmetic_pen(QColor("#55555c"));
    for (const auto& g : grid_lines(w, h)) {
        painter->setPen(g.bold ? bold : fine);
        painter->drawLine(g.line);
    }

    painter->setPen(cosmetic_pen(QColor("#9e9e9e"), 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(0, 0, w, h));

    const double a = axis_len(w, h);
    painter->setPen(cosmetic_pen(QColor("#e53935"), 2));
    painter->drawLine(QLineF(0, 0, a, 0));
    painter->setPen(cosmetic_pen(QColor("#43a047"), 2));
    painter->drawLine(QLineF(0, 0, 0, a));
}

void Canvas::wheelEvent(QWheelEvent* event) {
    // The two factors are reciprocal, so one step in and one step out return to the same scale.
    const double f = event->angleDelta().y() > 0 ? ZOOM_STEP : 1.0 / ZOOM_STEP;
    scale(f, f);
    _fitted = false;
    event->accept();
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    if (is_pan_button(event->button())) {
        _pan = qtcompat::position(event).toPoint();
        _fitted = false;
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (is_pan_button(event->button())) {
        mousePressEvent(event);
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    const QPointF s = mapToScene(qtcompat::position(event).toPoint());
    emit mouse_moved(s.x(), s.y());
    if (_pan) {
        const QPoint p = qtcompat::position(event).toPoint();
        const QPoint d = p - *_pan;
        // The scroll bars are hidden but still hold the view's offset. Moving the pointer 10
        // pixels to the right lowers the value by 10, so the drawing follows the pointer; _pan
        // then takes the new position, so the next move adds only its own distance.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        _pan = p;
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    if (_pan && is_pan_button(event->button())) {
        _pan.reset();
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void Canvas::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (_fitted) fit_area();
}
