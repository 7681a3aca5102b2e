// The selection frame on a shown window: handle drags by real mouse events on the canvas, the
// fixed turns of the Edit menu and the box, the mirrors, and the frame during a job.
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <map>

#include "frame_test_window.h"

using namespace frame_test;
using geometry::CutObject;

class TestSelectionFrame : public QObject, public FrameFixture {
    Q_OBJECT

    QTemporaryDir settings_dir;

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() { open_window(); }
    void cleanup() { w.reset(); }

    void frame_follows_the_selection();
    void resize_drags_data();
    void resize_drags();
    void drag_scales_a_group_about_the_fixed_edge();
    void press_and_release_is_one_step_and_replans();
    void rotation_drags_data();
    void rotation_drags();
    void rotation_drag_keeps_the_group_inside_at_release();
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
    // No handle lies under the pointer, so no drag starts; the bar takes no edit, even when
    // the selection is shown again or a plan comes in meanwhile.
    QTest::mousePress(vp(), Qt::LeftButton, {}, px({200, 150}));
    QVERIFY(std::holds_alternative<std::monostate>(w->frame->_hdrag));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, px({200, 150}));
    select({0});
    w->preview->update_preview();
    QTest::qWait(50);
    QVERIFY(!top_spin(box().sp_x)->isEnabled());
    QVERIFY(!w->dim_bar->top_lock->isEnabled());
    w->job->job_running = false;
    w->update_ui();
    QVERIFY(frame_on({100, 100, 100, 50}));
    QTRY_VERIFY(top_spin(box().sp_x)->isEnabled());
    top_spin(box().sp_x)->setValue(50);
    QCOMPARE(obj(0).x, 50.0);
    QTRY_VERIFY(frame_on({50, 100, 100, 50}));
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
