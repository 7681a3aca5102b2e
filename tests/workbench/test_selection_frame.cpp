// The selection frame on a shown window: handle drags by real mouse events on the canvas, the
// dimension bar, the fixed turns of the Edit menu and the box, and the mirrors.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <QWidgetAction>
#include <cmath>
#include <memory>

#include "canvas.h"
#include "main_window.h"
#include "preview_answers.h"
#include "transform_ops.h"

namespace {

using geometry::Box;
using geometry::CutObject;

constexpr double EPS = 1e-6;

CutObject rect(const std::string& name, double w, double h, double x, double y, double rot = 0) {
    CutObject o(name, {{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}});
    o.x = x;
    o.y = y;
    o.rot = rot;
    return o;
}

// An L, so that a mirror shows in its contours.
CutObject ell(double x, double y) {
    CutObject o("L", {{{0, 0}, {60, 0}, {60, 10}, {10, 10}, {10, 40}, {0, 40}, {0, 0}}});
    o.x = x;
    o.y = y;
    return o;
}

Box world_box(const CutObject& o) { return *frame_ops::objects_box({&o}); }

// Box of the object and its size, as (x, y, w, h).
QRectF placed(const CutObject& o) {
    const Box b = world_box(o);
    return {b.min_x, b.min_y, b.max_x - b.min_x, b.max_y - b.min_y};
}

bool near(const QRectF& a, const QRectF& b, double eps = 1e-6) {
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps &&
           std::abs(a.height() - b.height()) < eps;
}

QString describe(const QRectF& r) {
    return QString("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A move with the left button held and the given modifiers (QTest moves carry none).
void drag_move(QWidget* w, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QMouseEvent ev(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &ev);
}

}  // namespace

class TestSelectionFrame : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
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

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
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
    void cleanup() { w.reset(); }

    void frame_follows_the_selection();
    void dimension_bar_layout();
    void dimension_bar_names_and_shows_the_selection();
    void resize_drags_data();
    void resize_drags();
    void drag_scales_a_group_about_the_fixed_edge();
    void press_and_release_is_one_step_and_replans();
    void rotation_drags_data();
    void rotation_drags();
    void rotation_drag_keeps_the_group_inside_at_release();
    void dimension_bar_edits_several_data();
    void dimension_bar_edits_several();
    void dimension_bar_edits_one_through_the_box();
    void fixed_turns_data();
    void fixed_turns();
    void mirrors_act_on_the_current_object();
    void mirrored_object_keeps_its_frame_and_drags();
    void job_hides_the_frame();
    void dragged_outline_is_drawn_where_it_lies();
};

void TestSelectionFrame::frame_follows_the_selection() {
    box().add_object(rect("A", 100, 50, 100, 100));
    QTRY_VERIFY(frame_on({100, 100, 100, 50}));
    box().add_object(rect("B", 40, 80, 250, 40));
    QTRY_VERIFY(frame_on({250, 40, 40, 80}));
    select({0, 1});
    QTRY_VERIFY(frame_on({100, 40, 190, 110}));
    // Dragging B moves both selected objects, and the frame along.
    QTest::mousePress(vp(), Qt::LeftButton, {}, px({270, 60}));
    drag_move(vp(), px({280, 50}));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, px({280, 50}));
    QVERIFY(near(placed(obj(1)), {260, 30, 40, 80}));
    QTRY_VERIFY(frame_on({110, 30, 190, 110}));
    box().clear_selection();
    QTRY_VERIFY(!w->handles[0]->isVisible());
    for (QGraphicsItem* h : w->handles) QVERIFY(!h->isVisible());
}

void TestSelectionFrame::dimension_bar_layout() {
    // The bar ends the toolbar: a separator, the label, four labelled fields and "Proporcii".
    const QList<QAction*> actions = w->tb->actions();
    QVERIFY(actions.size() > 12);
    QStringList texts;
    for (QAction* a : actions.mid(actions.size() - 12)) {
        QWidget* wdg = w->tb->widgetForAction(a);
        if (a->isSeparator()) texts << "|";
        if (auto* l = qobject_cast<QLabel*>(wdg)) texts << l->text();
        if (qobject_cast<QDoubleSpinBox*>(wdg)) texts << "#";
        if (auto* c = qobject_cast<QCheckBox*>(wdg)) texts << c->text();
    }
    QCOMPARE(texts, (QStringList{"|", "  Izbrano: -  ", "  X: ", "#", "  Y: ", "#", "  Sirina: ", "#",
                                 "  Visina: ", "#", "  ", "Proporcii"}));
    QCOMPARE(w->dim_bar->dim_label, w->tb->widgetForAction(actions[actions.size() - 11]));

    QCOMPARE(w->dim_bar->top_spins.size(), std::size_t(4));
    for (const auto& [key, f] : w->dim_bar->top_spins) {
        QCOMPARE(f->minimum(), key->minimum());
        QCOMPARE(f->maximum(), key->maximum());
        QCOMPARE(f->decimals(), 2);
        QCOMPARE(f->singleStep(), 1.0);
        QCOMPARE(f->suffix(), QString(" mm"));
        QVERIFY(f->minimumWidth() >= 105);
        QVERIFY(!f->keyboardTracking());
        QVERIFY(!f->isEnabled());
    }
    QCOMPARE(w->dim_bar->top_spins[2].first, box().sp_w);
    QCOMPARE(top_spin(box().sp_x)->minimum(), -10000.0);
    QCOMPARE(top_spin(box().sp_h)->minimum(), 0.01);
    QCOMPARE(w->dim_bar->top_lock->toolTip(), QString("Zadrzi proporcii pri menuvanje na sirina / visina"));

    // "Proporcii" and "Zadrzi proporcii" are one setting.
    QVERIFY(w->dim_bar->top_lock->isChecked());
    w->dim_bar->top_lock->click();
    QVERIFY(!box().cb_lock->isChecked());
    box().cb_lock->click();
    QVERIFY(w->dim_bar->top_lock->isChecked());
}

void TestSelectionFrame::dimension_bar_names_and_shows_the_selection() {
    QLabel* label = w->dim_bar->dim_label;
    box().add_object(rect("kvadrat", 100, 50, 100, 100, 0));
    QTRY_COMPARE(label->text(), QString("  kvadrat  "));
    QCOMPARE(top_spin(box().sp_w)->value(), 100.0);
    QVERIFY(top_spin(box().sp_w)->isEnabled());
    box().add_object(rect(std::string(27, 'a') + "bc", 50, 30, 300, 60));
    QTRY_COMPARE(label->text(), "  " + QString(26, 'a') + "...  ");
    box().add_object(rect(std::string(28, 'z'), 5, 5, 0, 0));
    QTRY_COMPARE(label->text(), "  " + QString(28, 'z') + "  ");
    select({0, 1});
    QTRY_COMPARE(label->text(), QString("  2 objekti  "));
    const double want[] = {100, 60, 250, 90};  // the common box, not the current object
    for (std::size_t i = 0; i < 4; ++i) QCOMPARE(w->dim_bar->top_spins[i].second->value(), want[i]);
    box().clear_selection();
    QTRY_COMPARE(label->text(), QString("  Izbrano: -  "));
    for (const auto& [key, f] : w->dim_bar->top_spins) QVERIFY(!f->isEnabled());
}

void TestSelectionFrame::resize_drags_data() {
    QTest::addColumn<double>("rot");
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QRectF>("result");  // x, y, width, height on the work area
    QTest::addColumn<QPointF>("scale");  // sx, sy

    // A 100 x 50 object at (100, 100); its upper-right corner is at (200, 150).
    QTest::newRow("corner, proportions kept: the larger factor")
        << 0.0 << 4 << QPointF(250, 200) << true << QRectF(100, 100, 200, 100) << QPointF(2, 2);
    QTest::newRow("corner, free") << 0.0 << 4 << QPointF(250, 200) << false << QRectF(100, 100, 150, 100)
                                  << QPointF(1.5, 2);
    QTest::newRow("lower-left corner keeps the upper right")
        << 0.0 << 0 << QPointF(50, 75) << true << QRectF(50, 75, 150, 75) << QPointF(1.5, 1.5);
    QTest::newRow("right side stretches, even with proportions")
        << 0.0 << 3 << QPointF(250, 180) << true << QRectF(100, 100, 150, 50) << QPointF(1.5, 1);
    QTest::newRow("top side") << 0.0 << 5 << QPointF(10, 180) << true << QRectF(100, 100, 100, 80) << QPointF(1, 1.6);
    QTest::newRow("right side past the left edge does not mirror")
        << 0.0 << 3 << QPointF(40, 120) << false << QRectF(100, 100, 60, 50) << QPointF(0.6, 1);
    QTest::newRow("right side within 1 mm of the left edge")
        << 0.0 << 3 << QPointF(100.5, 120) << false << QRectF(100, 100, 1, 50) << QPointF(0.01, 1);
    // Turned by 90°, the object shows 50 wide and 100 tall; its own y axis lies along X.
    QTest::newRow("turned object widens through sy")
        << 90.0 << 3 << QPointF(200, 120) << false << QRectF(100, 100, 100, 100) << QPointF(1, 2);
}

void TestSelectionFrame::resize_drags() {
    QFETCH(double, rot);
    QFETCH(int, handle);
    QFETCH(QPointF, to);
    QFETCH(bool, lock);
    QFETCH(QRectF, result);
    QFETCH(QPointF, scale);

    box().add_object(rect("A", 100, 50, 100, 100, rot));
    box().cb_lock->setChecked(lock);
    const QRectF before = placed(obj(0));
    QTRY_VERIFY(frame_on(before));
    const std::size_t steps0 = steps();

    drag(handle, to);
    QVERIFY2(near(placed(obj(0)), result), qPrintable(describe(placed(obj(0)))));
    QCOMPARE(obj(0).sx, scale.x());
    QCOMPARE(obj(0).sy, scale.y());
    QCOMPARE(w->statusBar()->currentMessage(),
             QString("Golemina: %1 x %2 mm").arg(result.width(), 0, 'f', 1).arg(result.height(), 0, 'f', 1));
    QVERIFY(std::holds_alternative<std::monostate>(w->frame->_hdrag));
    QTRY_VERIFY(frame_on(result));
    QCOMPARE(box().sp_w->value(), result.width());
    QCOMPARE(steps(), steps0 + 1);

    w->edits->undo();
    QVERIFY(near(placed(obj(0)), before));
}

void TestSelectionFrame::drag_scales_a_group_about_the_fixed_edge() {
    box().add_object(rect("A", 100, 50, 100, 100));
    box().add_object(rect("B", 50, 50, 250, 150));
    select({0, 1});
    QTRY_VERIFY(frame_on({100, 100, 200, 100}));
    box().cb_lock->setChecked(false);
    // Lower-left corner, from (100, 100) to (0, 50): the upper right (300, 200) stays.
    drag(0, {0, 50});
    QVERIFY2(near(placed(obj(0)), {0, 50, 150, 75}), qPrintable(describe(placed(obj(0)))));
    QVERIFY2(near(placed(obj(1)), {225, 125, 75, 75}), qPrintable(describe(placed(obj(1)))));
    QCOMPARE(w->statusBar()->currentMessage(), QString("Golemina: 300.0 x 150.0 mm"));
    QTRY_VERIFY(frame_on({0, 50, 300, 150}));
}

void TestSelectionFrame::press_and_release_is_one_step_and_replans() {
    box().add_object(rect("A", 100, 50, 100, 100));
    QTRY_VERIFY(frame_on({100, 100, 100, 50}));
    QTRY_VERIFY(!w->preview->preview_timer->isActive());
    const std::size_t steps0 = steps();
    for (int handle : {4, RotHandle::IDX}) {
        QTest::mousePress(vp(), Qt::LeftButton, {}, grip(handle));
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, grip(handle));
        QVERIFY(w->preview->preview_timer->isActive());
        QTRY_VERIFY(!w->preview->preview_timer->isActive());
    }
    QCOMPARE(steps(), steps0 + 2);
    QVERIFY(near(placed(obj(0)), {100, 100, 100, 50}));

    // Moves outside a drag are ignored; the re-plan waits for the release.
    w->frame->handle_move(4, {400, 400}, false);
    QVERIFY(near(placed(obj(0)), {100, 100, 100, 50}));
    drag(4, {250, 200}, {}, false);
    QVERIFY(!w->preview->preview_timer->isActive());
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, px({250, 200}));
    QVERIFY(w->preview->preview_timer->isActive());
}

void TestSelectionFrame::rotation_drags_data() {
    QTest::addColumn<QPointF>("to");  // from the centre of the selection
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("rot");

    // The press is straight above the centre, at 90°; 3-4-5 puts the pointer at 36.87°.
    QTest::newRow("whole degrees") << QPointF(40, 30) << false << "Rotacija: -53°" << -53.0;
    QTest::newRow("Shift: 15° steps") << QPointF(40, 30) << true << "Rotacija: -60°" << -60.0;
    // -135° minus 90° is -225°, the same turn as +135°.
    QTest::newRow("Shift, lower left") << QPointF(-50, -50) << true << "Rotacija: 135°" << 135.0;
}

void TestSelectionFrame::rotation_drags() {
    QFETCH(QPointF, to);
    QFETCH(bool, shift);
    QFETCH(QString, status);
    QFETCH(double, rot);

    box().add_object(rect("A", 100, 50, 150, 100));
    QTRY_VERIFY(frame_on({150, 100, 100, 50}));
    const QPointF centre(200, 125);
    const std::size_t steps0 = steps();
    drag(RotHandle::IDX, centre + to, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(w->statusBar()->currentMessage(), status);
    QCOMPARE(obj(0).rot, rot);
    QCOMPARE(obj(0).sx, 1.0);
    // One object turns about its own centre.
    const QPointF c = placed(obj(0)).center();
    QVERIFY2(std::hypot(c.x() - centre.x(), c.y() - centre.y()) < 1e-9, qPrintable(describe(placed(obj(0)))));
    QCOMPARE(steps(), steps0 + 1);
    w->edits->undo();
    QCOMPARE(obj(0).rot, 0.0);
}

void TestSelectionFrame::rotation_drag_keeps_the_group_inside_at_release() {
    // Two objects at the lower-left corner of the work area, turned together by 90°.
    box().add_object(rect("A", 60, 20, 0, 0));
    box().add_object(rect("B", 20, 20, 80, 0));
    select({0, 1});
    QTRY_VERIFY(frame_on({0, 0, 100, 20}));
    const QPointF centre(50, 10);
    drag(RotHandle::IDX, centre + QPointF(-30, 0), Qt::ShiftModifier, false);
    QCOMPARE(w->statusBar()->currentMessage(), QString("Rotacija: 90°"));
    // Mid-drag the group sticks out below the work area: A's centre (30, 10) went to (50, -10).
    QVERIFY2(near(placed(obj(0)), {40, -40, 20, 60}), qPrintable(describe(placed(obj(0)))));
    QVERIFY2(near(placed(obj(1)), {40, 40, 20, 20}), qPrintable(describe(placed(obj(1)))));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, px(centre + QPointF(-30, 0)));
    QVERIFY2(near(placed(obj(0)), {40, 0, 20, 60}), qPrintable(describe(placed(obj(0)))));
    QVERIFY2(near(placed(obj(1)), {40, 80, 20, 20}), qPrintable(describe(placed(obj(1)))));
    QCOMPARE(obj(0).rot, 90.0);
    QCOMPARE(obj(1).rot, 90.0);
}

void TestSelectionFrame::dimension_bar_edits_several_data() {
    QTest::addColumn<int>("field");  // 0 X, 1 Y, 2 width, 3 height
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QRectF>("a");
    QTest::addColumn<QRectF>("b");

    // A: 100 x 50 at (100, 100); B: 30 x 100 turned by 90°, showing 100 x 30 at (200, 100).
    // Together 200 x 50 from (100, 100).
    QTest::newRow("width, proportions kept")
        << 2 << 300.0 << true << QRectF(100, 100, 150, 75) << QRectF(250, 100, 150, 45);
    QTest::newRow("width, free") << 2 << 300.0 << false << QRectF(100, 100, 150, 50) << QRectF(250, 100, 150, 30);
    QTest::newRow("height, free") << 3 << 100.0 << false << QRectF(100, 100, 100, 100) << QRectF(200, 100, 100, 60);
    QTest::newRow("X") << 0 << 0.0 << true << QRectF(0, 100, 100, 50) << QRectF(100, 100, 100, 30);
    QTest::newRow("Y") << 1 << 20.0 << true << QRectF(100, 20, 100, 50) << QRectF(200, 20, 100, 30);
}

void TestSelectionFrame::dimension_bar_edits_several() {
    QFETCH(int, field);
    QFETCH(double, value);
    QFETCH(bool, lock);
    QFETCH(QRectF, a);
    QFETCH(QRectF, b);

    box().add_object(rect("A", 100, 50, 100, 100));
    CutObject turned = rect("B", 30, 100, 200, 100, 90);  // its own axes lie across the work area's
    box().add_object(turned);
    QVERIFY(near(placed(obj(1)), {200, 100, 100, 30}));
    box().cb_lock->setChecked(lock);
    select({0, 1});
    QTRY_COMPARE(w->dim_bar->dim_label->text(), QString("  2 objekti  "));
    const std::size_t steps0 = steps();

    w->dim_bar->top_spins[static_cast<std::size_t>(field)].second->setValue(value);
    QVERIFY2(near(placed(obj(0)), a), qPrintable(describe(placed(obj(0)))));
    QVERIFY2(near(placed(obj(1)), b), qPrintable(describe(placed(obj(1)))));
    QCOMPARE(steps(), steps0 + 1);
    const QRectF all = a.united(b);
    QTRY_VERIFY(frame_on(all));
    const double shown[] = {all.x(), all.y(), all.width(), all.height()};
    for (std::size_t i = 0; i < 4; ++i) QCOMPARE(w->dim_bar->top_spins[i].second->value(), shown[i]);
}

void TestSelectionFrame::dimension_bar_edits_one_through_the_box() {
    box().add_object(rect("A", 100, 50, 100, 100));
    QTRY_COMPARE(w->dim_bar->dim_label->text(), QString("  A  "));
    const std::size_t steps0 = steps();
    top_spin(box().sp_w)->setValue(200);
    QVERIFY(near(placed(obj(0)), {100, 100, 200, 100}));
    QCOMPARE(box().sp_w->value(), 200.0);
    top_spin(box().sp_x)->setValue(20);
    QCOMPARE(obj(0).x, 20.0);
    QCOMPARE(steps(), steps0);
    QTRY_VERIFY(frame_on({20, 100, 200, 100}));
    QCOMPARE(top_spin(box().sp_h)->value(), 100.0);
}

void TestSelectionFrame::fixed_turns_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QPointF>("at");  // where the group of A (100 x 50) and B (50 x 50) starts
    QTest::addColumn<QRectF>("a");
    QTest::addColumn<QRectF>("b");
    QTest::addColumn<double>("a_rot");
    QTest::addColumn<double>("b_rot");  // B starts turned by 180°

    // The group's box is (100, 100) to (250, 150), its centre (175, 125).
    QTest::newRow("menu, left") << "a_rot_left" << QPointF(100, 100) << QRectF(150, 50, 50, 100)
                                << QRectF(150, 150, 50, 50) << 90.0 << -90.0;
    QTest::newRow("button, right") << "b_rot_right" << QPointF(100, 100) << QRectF(150, 100, 50, 100)
                                   << QRectF(150, 50, 50, 50) << -90.0 << 90.0;
    QTest::newRow("menu, 180") << "a_rot_180" << QPointF(100, 100) << QRectF(150, 100, 100, 50)
                               << QRectF(100, 100, 50, 50) << -180.0 << 0.0;
    QTest::newRow("button, left") << "b_rot_left" << QPointF(100, 100) << QRectF(150, 50, 50, 100)
                                  << QRectF(150, 150, 50, 50) << 90.0 << -90.0;
    // At the corner of the work area the turned group moves back inside: B would reach 50 mm
    // below y = 0.
    QTest::newRow("at the corner, kept inside")
        << "a_rot_right" << QPointF(0, 0) << QRectF(50, 50, 50, 100) << QRectF(50, 0, 50, 50) << -90.0 << 90.0;
}

void TestSelectionFrame::fixed_turns() {
    QFETCH(QString, command);
    QFETCH(QPointF, at);
    QFETCH(QRectF, a);
    QFETCH(QRectF, b);
    QFETCH(double, a_rot);
    QFETCH(double, b_rot);

    box().add_object(rect("A", 100, 50, at.x(), at.y()));
    box().add_object(rect("B", 50, 50, at.x() + 100, at.y(), 180));
    select({0, 1});
    const std::size_t steps0 = steps();
    const std::map<QString, std::function<void()>> commands{
        {"a_rot_left", [&] { w->a_rot_left->trigger(); }},    {"a_rot_right", [&] { w->a_rot_right->trigger(); }},
        {"a_rot_180", [&] { w->a_rot_180->trigger(); }},      {"b_rot_left", [&] { box().b_rot_left->click(); }},
        {"b_rot_right", [&] { box().b_rot_right->click(); }},
    };
    commands.at(command)();
    QVERIFY2(near(placed(obj(0)), a), qPrintable(describe(placed(obj(0)))));
    QVERIFY2(near(placed(obj(1)), b), qPrintable(describe(placed(obj(1)))));
    QCOMPARE(obj(0).rot, a_rot);
    QCOMPARE(obj(1).rot, b_rot);
    QCOMPARE(steps(), steps0 + 1);
    QVERIFY(w->preview->preview_timer->isActive());
    QTRY_VERIFY(frame_on(a.united(b)));

    // Nothing selected: nothing turns and nothing is recorded.
    box().clear_selection();
    w->a_rot_left->trigger();
    QCOMPARE(obj(0).rot, a_rot);
    QCOMPARE(steps(), steps0 + 1);
}

void TestSelectionFrame::mirrors_act_on_the_current_object() {
    for (double x : {0.0, 100.0, 200.0}) box().add_object(ell(x, 50));
    QVERIFY(box().b_mirror_h->isEnabled());
    select({1, 2, 0});
    const std::size_t steps0 = steps();
    box().b_mirror_h->click();
    QCOMPARE(obj(0).sx, -1.0);
    QCOMPARE(obj(1).sx, 1.0);
    QCOMPARE(obj(2).sx, 1.0);
    box().b_mirror_v->click();
    QCOMPARE(obj(0).sy, -1.0);
    QCOMPARE(obj(1).sy, 1.0);
    QCOMPARE(steps(), steps0 + 2);
    // Mirrored both ways, the L's foot runs along the top and its stem stands at the right.
    const geometry::Polys world = obj(0).world();
    QVERIFY(std::any_of(world[0].begin(), world[0].end(),
                        [](const geometry::Point& p) { return std::abs(p.x - 50) < EPS && std::abs(p.y - 80) < EPS; }));
    QVERIFY(near(placed(obj(0)), {0, 50, 60, 40}));
    w->edits->undo();
    QCOMPARE(obj(0).sy, 1.0);
    QCOMPARE(obj(0).sx, -1.0);

    box().clear_selection();
    QTRY_VERIFY(!box().b_mirror_h->isEnabled());
    for (QPushButton* b : {box().b_mirror_v, box().b_rot_left, box().b_rot_right, box().b_rot_180})
        QVERIFY(!b->isEnabled());
}

void TestSelectionFrame::mirrored_object_keeps_its_frame_and_drags() {
    box().add_object(ell(100, 100));
    QTRY_VERIFY(frame_on({100, 100, 60, 40}));
    box().b_mirror_h->click();
    QVERIFY(w->preview->preview_timer->isActive());
    QVERIFY(near(placed(obj(0)), {100, 100, 60, 40}));
    QVERIFY(frame_on({100, 100, 60, 40}));
    // The mirror stays a mirror when stretched by its right side.
    drag(3, {220, 120});
    QVERIFY2(near(placed(obj(0)), {100, 100, 120, 40}), qPrintable(describe(placed(obj(0)))));
    QCOMPARE(obj(0).sx, -2.0);
    QTRY_VERIFY(frame_on({100, 100, 120, 40}));
}

void TestSelectionFrame::job_hides_the_frame() {
    box().add_object(rect("A", 100, 50, 100, 100));
    QTRY_VERIFY(frame_on({100, 100, 100, 50}));
    w->job->job_running = true;
    w->update_ui();
    for (QGraphicsItem* h : w->handles) QVERIFY(!h->isVisible());
    // No handle lies under the pointer, so no drag starts; the bar still works.
    QTest::mousePress(vp(), Qt::LeftButton, {}, px({200, 150}));
    QVERIFY(std::holds_alternative<std::monostate>(w->frame->_hdrag));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, px({200, 150}));
    select({0});
    QTRY_VERIFY(top_spin(box().sp_x)->isEnabled());
    top_spin(box().sp_x)->setValue(50);
    QCOMPARE(obj(0).x, 50.0);
    w->job->job_running = false;
    w->update_ui();
    QVERIFY(frame_on({50, 100, 100, 50}));
}

void TestSelectionFrame::dragged_outline_is_drawn_where_it_lies() {
    // A saw of 100 teeth, 0.2 mm apart and 0.3 mm tall, on a 20 x 20 mm block; stretched to
    // twice its width and seen at 20 px/mm its points lie 10 px apart on the screen but only
    // 0.5 mm apart on the work area.
    geometry::Polyline saw{{0, -20}, {20, -20}};
    for (int i = 100; i >= 0; --i) saw.push_back({0.2 * i, i % 2 ? 0.3 : 0.0});
    saw.push_back(saw.front());
    box().add_object(CutObject("pila", {saw}));
    obj(0).x = 100;
    obj(0).y = 100;
    box().items[0]->rebuild();
    box().sync_props();
    QTRY_VERIFY(frame_on({100, 100, 20, 20.3}));
    drag(3, {140, 110});
    QVERIFY(near(placed(obj(0)), {100, 100, 40, 20.3}));
    w->canvas->resetTransform();
    w->canvas->scale(20, -20);
    w->canvas->centerOn(120, 115);
    const QImage shot = w->canvas->viewport()->grab().toImage();
    const geometry::Polys outline = obj(0).world();
    int seen = 0;
    int unlit = 0;
    for (const geometry::Point& p : outline.front()) {
        const QPoint at = w->canvas->mapFromScene(QPointF(p.x, p.y));
        if (!shot.rect().adjusted(1, 1, -1, -1).contains(at)) continue;
        ++seen;
        bool lit = false;
        for (int dy = -1; dy <= 1 && !lit; ++dy)
            for (int dx = -1; dx <= 1 && !lit; ++dx) {
                const QColor c = shot.pixelColor(at + QPoint(dx, dy));
                lit = c.red() > 150 && c.green() > 150 && c.blue() < 120;  // the selected yellow
            }
        if (!lit) ++unlit;
    }
    QCOMPARE(seen, int(outline.front().size()));
    QCOMPARE(unlit, 0);
}

QTEST_MAIN(TestSelectionFrame)
#include "test_selection_frame.moc"
