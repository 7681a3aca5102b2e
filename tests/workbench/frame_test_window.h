// The window the selection frame's tests drive: shown, at a scale of 2 px/mm so that half
// millimetres fall on pixels, with mouse drags of the frame's handles and what the frame shows.
#pragma once

#include <QDoubleSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <string>

#include "canvas.h"
#include "main_window.h"
#include "preview_answers.h"
#include "transform_ops.h"

namespace frame_test {

using geometry::Box;
using geometry::CutObject;

inline constexpr double EPS = 1e-6;

inline CutObject rect(const std::string& name, double w, double h, double x, double y, double rot = 0) {
    CutObject o(name, {{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}});
    o.x = x;
    o.y = y;
    o.rot = rot;
    return o;
}

// An L, so that a mirror shows in its contours.
inline CutObject ell(double x, double y) {
    CutObject o("L", {{{0, 0}, {60, 0}, {60, 10}, {10, 10}, {10, 40}, {0, 40}, {0, 0}}});
    o.x = x;
    o.y = y;
    return o;
}

inline Box world_box(const CutObject& o) { return *frame_ops::objects_box({&o}); }

// Box of the object and its size, as (x, y, w, h).
inline QRectF placed(const CutObject& o) {
    const Box b = world_box(o);
    return {b.min_x, b.min_y, b.max_x - b.min_x, b.max_y - b.min_y};
}

inline bool near(const QRectF& a, const QRectF& b, double eps = 1e-6) {
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps &&
           std::abs(a.height() - b.height()) < eps;
}

inline QString describe(const QRectF& r) {
    return QString("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A move with the left button held and the given modifiers (QTest moves carry none).
inline void drag_move(QWidget* w, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QMouseEvent ev(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &ev);
}

// The helpers of a test class that holds a shown window.
class FrameFixture {
 protected:
    std::unique_ptr<MainWindow> w;

    ObjectsBox& box() { return *w->objects; }
    CutObject& obj(int i) { return box().items[static_cast<std::size_t>(i)]->obj; }
    std::size_t steps() const { return w->history.undo_stack.size(); }
    QWidget* vp() const { return w->canvas->viewport(); }

    // The pixel over a scene point; the view's scale of 2 px/mm puts half millimetres on pixels.
    QPoint px(QPointF scene_pt) const {
        const QPoint p = w->canvas->mapFromScene(scene_pt);
        [&] { QCOMPARE(w->canvas->mapToScene(p), scene_pt); }();
        return p;
    }

    void select(std::initializer_list<int> rows) {
        box().clear_selection();
        for (int r : rows) box().items[static_cast<std::size_t>(r)]->setSelected(true);
    }

    // The frame is recomputed once the current event is over.
    bool frame_on(const QRectF& r) const {
        const QPointF want[] = {r.topLeft(),
                                {r.center().x(), r.top()},
                                r.topRight(),
                                {r.right(), r.center().y()},
                                r.bottomRight(),
                                {r.center().x(), r.bottom()},
                                r.bottomLeft(),
                                {r.left(), r.center().y()},
                                {r.center().x(), r.bottom()}};
        for (std::size_t i = 0; i < 9; ++i) {
            const QPointF d = w->handles[i]->pos() - want[i];
            if (!w->handles[i]->isVisible() || std::hypot(d.x(), d.y()) > EPS) return false;
        }
        return true;
    }

    // Where to press on handle i: the square's centre, or the rotation handle's circle.
    QPoint grip(int i) const {
        const QPoint at = w->canvas->mapFromScene(w->handles[static_cast<std::size_t>(i)]->pos());
        return i == RotHandle::IDX ? at + QPoint(0, -29) : at;
    }

    void drag(int handle, QPointF to, Qt::KeyboardModifiers mods = {}, bool release = true) {
        const QPoint from = grip(handle);
        QTest::mousePress(vp(), Qt::LeftButton, {}, from);
        QVERIFY(!std::holds_alternative<std::monostate>(w->frame->_hdrag));
        drag_move(vp(), px(to), mods);
        if (release) QTest::mouseRelease(vp(), Qt::LeftButton, {}, px(to));
    }

    QDoubleSpinBox* top_spin(QDoubleSpinBox* key) const {
        for (const auto& [k, f] : w->dim_bar->top_spins)
            if (k == key) return f;
        return nullptr;
    }

    // A fresh shown window with nothing in it.
    void open_window() {
        w = std::make_unique<MainWindow>();
        w->dialogs = std::make_unique<Answers>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A wheel step ends the fitted view, so that only this test sets the scale.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp(), &wheel);
        w->canvas->resetTransform();
        w->canvas->scale(2, -2);
        w->canvas->centerOn(200, 150);
    }
};

}  // namespace frame_test
