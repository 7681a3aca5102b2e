// The work-area view and its scene items, driven by real mouse and wheel events offscreen.
#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "canvas.h"
#include "scene_items.h"

using geometry::CutObject;
using geometry::Polys;

namespace {

// The contour starts at its own origin and the place is kept in x and y. square(40, 300, 200)
// therefore covers 300 to 340 by 200 to 240, with its centre at (320, 220), where the tests click.
CutObject square(double side, double x, double y) {
    CutObject o("kvadrat", Polys{{{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}}});
    o.x = x;
    o.y = y;
    return o;
}

struct Press {
    int idx;
    QPointF pos;
};
struct Move {
    int idx;
    QPointF pos;
    bool shift;
};

// Stands in for the real owner of the handles and keeps the calls in order, so a test can check
// which handle sent them and with what.
class RecordingOwner : public HandleOwner {
 public:
    void handle_press(int idx, const QPointF& p) override { presses.push_back({idx, p}); }
    void handle_move(int idx, const QPointF& p, bool shift) override { moves.push_back({idx, p, shift}); }
    void handle_release() override { ++releases; }

    std::vector<Press> presses;
    std::vector<Move> moves;
    int releases = 0;
};

// One notch of a wheel is 120. The event is sent at the middle of the view, which matters because
// the view zooms around the pointer.
void send_wheel(QWidget* viewport, int dy) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent ev(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &ev);
}

// Whether some pixel within `radius` of p is within `tol` of c on every channel.
bool colour_near(const QImage& img, QPoint p, const QColor& c, int radius = 1, int tol = 30) {
    // With the default radius of 1 this looks at 9 pixels, which allows for the rounding of a
    // scene point to a pixel. Points outside the image are skipped.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (!img.valid(q)) continue;
            const QColor got = img.pixelColor(q);
            if (std::abs(got.red() - c.red()) <= tol && std::abs(got.green() - c.green()) <= tol &&
                std::abs(got.blue() - c.blue()) <= tol)
                return true;
        }
    return false;
}

// A 1 px antialiased line at a pixel boundary shares its colour between two pixels; the red
// it adds over the background, summed across the line, is (line - background) x width.
int ink_across(const QImage& img, QPoint p, bool along_x, const QColor& background) {
    // Adds up five pixels, from 2 before p to 2 after it. For a line of red 85 on a background of
    // 28 the sum is 57, whether one pixel holds all of it or two hold about half each. Use along_x
    // for vertical lines, which are crossed in the X direction.
    int sum = 0;
    for (int d = -2; d <= 2; ++d)
        sum += img.pixelColor(p + (along_x ? QPoint(d, 0) : QPoint(0, d))).red() - background.red();
    return sum;
}

// Press, release, double click, release: what a real double click delivers.
void double_click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // Qt delivers the second press of a double click as a double click event in place of a press,
    // so the sequence has no second mousePress.
    QTest::mousePress(w, button, {}, at);
    QTest::mouseRelease(w, button, {}, at);
    QTest::mouseDClick(w, button, {}, at);
    QTest::mouseRelease(w, button, {}, at);
}

// A move with the left button held and the given modifiers (QTest moves carry none).
void drag_move(QWidget* w, QPoint to, Qt::KeyboardModifiers mods) {
    // For a move, the button that caused the event is none, and the held left button goes into the
    // set of buttons. The items look at that set to tell a drag from a hover.
    QMouseEvent ev(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &ev);
}

// A line counts as vertical when both ends have the same x.
int count_if_bold(const std::vector<GridLine>& lines, bool vertical, bool bold) {
    int n = 0;
    for (const auto& g : lines)
        if ((g.line.x1() == g.line.x2()) == vertical && g.bold == bold) ++n;
    return n;
}

}  // namespace

class TestCanvas : public QObject {
    Q_OBJECT

    std::unique_ptr<Canvas> view;

    // A shown canvas of a fixed size with the default area fitted.
    void show_view(QSize size = {800, 600}) {
        view = std::make_unique<Canvas>();
        view->resize(size);
        view->show();
        // The view is fitted only after it is exposed, when its viewport has its final size. A
        // QVERIFY that fails here leaves this helper but not the calling test.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->fit_area();
    }

    // Gives a whole pixel, so a point sent through here and back can be off by a part of a pixel.
    // Checks in millimetres need that tolerance.
    QPoint px(QPointF scene_pt) const { return view->mapFromScene(scene_pt); }

 private slots:
    void cleanup() { view.reset(); }

    void grid_lines_data();
    void grid_lines();
    void paints_area_grid_border_and_axes();
    void fit_area_shows_the_area_with_margin();
    void fitted_view_follows_resizes_until_zoomed();
    void zoom_steps_data();
    void zoom_steps();
    void wheel_in_then_out_restores_zoom();
    void pan_leaves_selection_alone_data();
    void pan_leaves_selection_alone();
    void quick_second_pan_press_also_pans_data();
    void quick_second_pan_press_also_pans();
    void rebuild_is_not_a_user_move();
    void user_drag_reports_each_position_change();
    void selection_toggles_pen();
    void selected_item_draws_no_selection_box();
    void double_click_calls_back_when_set();
    void rot_handle_picks_circle_not_stalk_data();
    void rot_handle_picks_circle_not_stalk();
    void rot_handle_bounds_hold_stalk_and_grip();
    void handles_forward_left_button_drags();
    void handles_are_hidden_above_everything();
    void view_is_set_up_for_the_work_area();
    void overlay_items_data();
    void overlay_items();
};

void TestCanvas::grid_lines_data() {
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("bold_vertical");
    QTest::addColumn<int>("bold_horizontal");
    QTest::addColumn<double>("last_x");

    // Lines stand every 10 mm with both ends counted: 600 / 10 + 1 = 61 and 400 / 10 + 1 = 41.
    // Each fifth one is bold: 600 / 50 + 1 = 13 and 400 / 50 + 1 = 9.
    QTest::newRow("600x400") << 600.0 << 400.0 << 61 << 41 << 13 << 9 << 600.0;
    QTest::newRow("605x400 stops at 600") << 605.0 << 400.0 << 61 << 41 << 13 << 9 << 600.0;
    // The width misses 600 by less than a millionth of a millimetre. A plain rounding down would
    // lose the last line, so the count needs a small tolerance.
    QTest::newRow("just under 600 still reaches 600") << 599.9999995 << 400.0 << 61 << 41 << 13 << 9 << 600.0;
    // Vertical lines at 0 to 50 make 6, bold at 0 and 50; horizontal ones at 0 to 40 make 5, bold
    // at 0 alone.
    QTest::newRow("55x45") << 55.0 << 45.0 << 6 << 5 << 2 << 1 << 50.0;
    // The line at 0 is there even when no full step fits.
    QTest::newRow("smaller than one step") << 5.0 << 5.0 << 1 << 1 << 1 << 1 << 0.0;
}

void TestCanvas::grid_lines() {
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(int, vertical);
    QFETCH(int, horizontal);
    QFETCH(int, bold_vertical);
    QFETCH(int, bold_horizontal);
    QFETCH(double, last_x);

    // The leading colons are needed: inside the class the plain name means this test slot and
    // hides the function under test.
    const auto lines = ::grid_lines(w, h);
    QCOMPARE(count_if_bold(lines, true, true), bold_vertical);
    QCOMPARE(count_if_bold(lines, true, false), vertical - bold_vertical);
    QCOMPARE(count_if_bold(lines, false, true), bold_horizontal);
    QCOMPARE(count_if_bold(lines, false, false), horizontal - bold_horizontal);
    QCOMPARE(lines.size(), std::size_t(vertical + horizontal));

    // Vertical lines come first and span the height; horizontal ones span the width.
    const QLineF last_v = lines[vertical - 1].line;
    // A width of 605 ends at x = 600, the last multiple of the step, while the line still spans
    // the full height.
    QCOMPARE(last_v, QLineF(last_x, 0, last_x, h));
    QCOMPARE(lines[vertical].line, QLineF(0, 0, w, 0));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QLineF& l = lines[i].line;
        const double coord = int(i) < vertical ? l.x1() : l.y1();
        // The coordinate is rounded before the division, so a tiny floating point error cannot
        // make a 50 mm line look fine.
        QCOMPARE(lines[i].bold, std::llround(coord) % 50 == 0);
    }
}

void TestCanvas::paints_area_grid_border_and_axes() {
    // At this size a millimetre is almost 2 pixels, so neighbouring grid lines lie about 19 pixels
    // apart and a scan of 5 pixels meets no more than one of them.
    show_view({1400, 900});
    // 605 is not a multiple of 10, which separates the border at 605 from the last grid line at
    // 600. With 600 they would be painted over each other.
    view->set_area(605, 400);
    view->fit_area();
    const QImage img = view->viewport()->grab().toImage();
    QVERIFY(!img.isNull());

    const QColor outside(45, 45, 48), inside(28, 28, 30);
    // x = -20 lies in the margin around the area, and (305, 205) in the middle of a grid cell,
    // clear of any line.
    QCOMPARE(img.pixelColor(px({-20, 205})), outside);
    QCOMPARE(img.pixelColor(px({305, 205})), inside);
    // No grid beyond the work area: x = 610 would be the next line.
    QCOMPARE(img.pixelColor(px({610, 205})), outside);
    // Scanning across a line: the ink of its pen colour over the work area, times its width.
    const auto ink = [&](QPointF at, bool along_x) { return ink_across(img, px(at), along_x, inside); };
    // The bold colour has a red of 0x55, that is 85, so the expected ink is 85 - 28 = 57. The
    // tolerance of 4 takes up the rounding of the blended pixels.
    QVERIFY(std::abs(ink({600, 205}, true) - (0x55 - 28)) <= 4);          // last vertical line, bold
    // The fine colour has a red of 0x3c, that is 60, so 60 - 28 = 32 is expected, well apart from
    // the 57 of a bold line.
    QVERIFY(std::abs(ink({310, 205}, true) - (0x3c - 28)) <= 4);          // fine
    QVERIFY(std::abs(ink({305, 250}, false) - (0x55 - 28)) <= 4);         // horizontal, bold
    QVERIFY(std::abs(ink({305, 390}, false) - (0x3c - 28)) <= 4);         // horizontal, fine
    QVERIFY(colour_near(img, px({605, 205}), QColor("#9e9e9e"), 1, 40));  // border at 605
    // Taken at 16 mm, half way along the 32 mm mark, so that neither its end nor the corner at the
    // origin disturbs the colour.
    QVERIFY(colour_near(img, px({16, 0}), QColor("#e53935")));            // X axis mark
    QVERIFY(colour_near(img, px({0, 16}), QColor("#43a047")));            // Y axis mark
    QCOMPARE(axis_len(600, 400), 32.0);
    // Beyond the 32 mm marks the origin lines are plain border again.
    QVERIFY(!colour_near(img, px({60, 0}), QColor("#e53935"), 1, 40));
}

void TestCanvas::fit_area_shows_the_area_with_margin() {
    // In both cases the margin is 5% of the longer side: 600 gives 30 on each side, hence 660 ×
    // 460, and 1000 gives 50, hence 500 × 1100.
    QCOMPARE(fit_rect(600, 400), QRectF(-30, -30, 660, 460));
    QCOMPARE(fit_rect(400, 1000), QRectF(-50, -50, 500, 1100));

    // 900 / 660 is about 1.36 pixels per millimetre and 500 / 460 about 1.09, so the height is
    // what limits the zoom in this view.
    show_view({900, 500});
    // Five notches magnify about 2 times, so the fit has to set the scale anew and not multiply
    // the present one.
    for (int i = 0; i < 5; ++i) send_wheel(view->viewport(), 120);  // fits at any zoom
    view->fit_area();

    const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
    const QRectF want = fit_rect(600, 400);
    QVERIFY2(seen.contains(want), "the whole area with its margin is visible");
    // Height limits in a wide view: it is filled up to fitInView's few pixels of margin.
    const double mm_per_px = seen.height() / view->viewport()->height();
    QVERIFY(seen.height() - want.height() < 6 * mm_per_px);
    QVERIFY(std::abs(seen.center().x() - want.center().x()) < 2 * mm_per_px);
    QVERIFY(std::abs(seen.center().y() - want.center().y()) < 2 * mm_per_px);
    // Y up: the top of the view shows the larger Y.
    QVERIFY(view->mapToScene(QPoint(0, 0)).y() > view->mapToScene(QPoint(0, 400)).y());
}

void TestCanvas::fitted_view_follows_resizes_until_zoomed() {
    // Fitted means that the whole target is visible and that at least one direction has less than
    // 6 pixels to spare. Which one depends on the shape of the view, so either is accepted.
    const auto fitted = [&] {
        const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
        const QRectF want = fit_rect(600, 400);
        const double mm_per_px = seen.height() / view->viewport()->height();
        return seen.contains(want) &&
               (seen.height() - want.height() < 6 * mm_per_px || seen.width() - want.width() < 6 * mm_per_px);
    };
    show_view({600, 400});
    QVERIFY(fitted());
    view->resize(1200, 900);  // e.g. the window manager maximising after the first fit
    // The resize may reach the view through the event loop, so the check is repeated until it
    // holds or times out.
    QTRY_VERIFY(fitted());

    // A single notch by hand ends the automatic fitting, so the resize below must leave the scale
    // alone.
    send_wheel(view->viewport(), 120);
    view->resize(700, 500);
    QTRY_COMPARE(view->width(), 700);
    QVERIFY(!fitted());  // the operator's zoom is kept
}

void TestCanvas::zoom_steps_data() {
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("factor");
    QTest::newRow("forward zooms in") << 120 << 1.15;
    QTest::newRow("back zooms out") << -120 << 1 / 1.15;
    // A wheel event without vertical movement takes the same branch as a backward one: only a
    // delta above 0 zooms in.
    QTest::newRow("no vertical delta zooms out") << 0 << 1 / 1.15;
}

void TestCanvas::zoom_steps() {
    QFETCH(int, delta);
    QFETCH(double, factor);
    show_view();
    const QTransform before = view->transform();
    send_wheel(view->viewport(), delta);
    // The ratio to the earlier scale is compared, as the absolute value depends on the size of the
    // view. For m22 both values are negative, so the ratio is positive again.
    QVERIFY(std::abs(view->transform().m11() / before.m11() - factor) < 1e-12);
    QVERIFY(std::abs(view->transform().m22() / before.m22() - factor) < 1e-12);
    QVERIFY(view->transform().m22() < 0);  // still flipped
}

void TestCanvas::wheel_in_then_out_restores_zoom() {
    show_view();
    const double m11 = view->transform().m11();
    for (int i = 0; i < 3; ++i) send_wheel(view->viewport(), 120);
    // Three notches multiply to 1.15³ = 1.520875. The steps out divide by the same factor, so no
    // drift may remain.
    QVERIFY(std::abs(view->transform().m11() / m11 - std::pow(1.15, 3)) < 1e-12);
    for (int i = 0; i < 3; ++i) send_wheel(view->viewport(), -120);
    QVERIFY(std::abs(view->transform().m11() / m11 - 1) < 1e-12);
    // m22 equals -m11: the same scale in both directions, with Y turned upwards.
    QVERIFY(std::abs(view->transform().m22() / -m11 - 1) < 1e-12);
}

void TestCanvas::pan_leaves_selection_alone_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestCanvas::pan_leaves_selection_alone() {
    QFETCH(Qt::MouseButton, button);
    show_view();
    int moved = 0;
    // The scene takes ownership of the items, which is why they are created with new and never
    // deleted here.
    auto* a = new ObjItem(square(40, 100, 100), [&](ObjItem*) { ++moved; });
    auto* b = new ObjItem(square(40, 300, 200), [&](ObjItem*) { ++moved; });
    view->scene()->addItem(a);
    view->scene()->addItem(b);
    a->setSelected(true);
    QSignalSpy coords(view.get(), &Canvas::mouse_moved);

    // Press on b and drag: b is neither selected nor moved, a stays selected.
    QWidget* vp = view->viewport();
    // The centre of b. The point is kept in scene coordinates, so it can later be asked where on
    // the screen it went.
    const QPointF grabbed(320, 220);
    const QPoint start = px(grabbed);
    QTest::mousePress(vp, button, {}, start);
    QCOMPARE(vp->cursor().shape(), Qt::ClosedHandCursor);
    // Two moves, so the pan has to add up its steps. Only the last position, 40 right and 30 down,
    // decides where the content ends.
    QTest::mouseMove(vp, start + QPoint(25, 10));
    QTest::mouseMove(vp, start + QPoint(40, 30));
    QTest::mouseRelease(vp, button, {}, start + QPoint(40, 30));

    QVERIFY(a->isSelected());
    QVERIFY(!b->isSelected());
    QCOMPARE(moved, 0);
    QCOMPARE(b->pos(), QPointF(300, 200));
    // The grabbed point lies again under the pointer, which holds only if the scrolling is pixel
    // for pixel and independent of the zoom.
    QCOMPARE(px(grabbed), start + QPoint(40, 30));  // the content followed the pointer
    QCOMPARE(vp->cursor().shape(), Qt::ArrowCursor);
    // The press and the release send no coordinates; the two moves do.
    QCOMPARE(coords.count(), 2);  // every move reports the pointer, panning or not

    // Once released, further moves no longer pan.
    QTest::mouseMove(vp, start + QPoint(80, 80));
    QCOMPARE(px(grabbed), start + QPoint(40, 30));

    // A press on empty canvas would clear the selection if the scene saw it.
    const QPoint empty = px({500, 50});
    QTest::mousePress(vp, button, {}, empty);
    QTest::mouseMove(vp, empty + QPoint(-30, 0));
    QTest::mouseRelease(vp, button, {}, empty + QPoint(-30, 0));
    QVERIFY(a->isSelected());
}

void TestCanvas::quick_second_pan_press_also_pans_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestCanvas::quick_second_pan_press_also_pans() {
    // Two quick presses make the second one a double click: it must pan like the first.
    QFETCH(Qt::MouseButton, button);
    show_view();
    int doubles = 0;
    auto* a = new ObjItem(square(40, 100, 100), [](ObjItem*) {});
    // This item has a double click callback, so a pan button that reached it would be counted.
    auto* text = new ObjItem(
        square(40, 300, 200), [](ObjItem*) {}, [&](ObjItem*) { ++doubles; });
    view->scene()->addItem(a);
    view->scene()->addItem(text);
    a->setSelected(true);
    QWidget* vp = view->viewport();

    double_click(vp, px({320, 220}), button);
    QCOMPARE(doubles, 0);
    QVERIFY(a->isSelected());
    QVERIFY(!text->isSelected());
    double_click(vp, px({500, 50}), button);  // empty canvas
    QVERIFY(a->isSelected());

    const QPointF grabbed(500, 50);
    const QPoint start = px(grabbed);
    // Press, release, then a double click with no release yet: the button is held, and the view
    // must already be panning when the move comes.
    QTest::mousePress(vp, button, {}, start);
    QTest::mouseRelease(vp, button, {}, start);
    QTest::mouseDClick(vp, button, {}, start);
    QCOMPARE(vp->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(vp, start + QPoint(30, 20));
    QTest::mouseRelease(vp, button, {}, start + QPoint(30, 20));
    QCOMPARE(px(grabbed), start + QPoint(30, 20));
    QCOMPARE(vp->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(a->isSelected());
}

void TestCanvas::rebuild_is_not_a_user_move() {
    int moved = 0;
    ObjItem item(square(40, 10, 20), [&](ObjItem*) { ++moved; });
    QCOMPARE(item.pos(), QPointF(10, 20));
    item.obj.x = 250;
    // Only sx is doubled, so the path grows from 40 to 80 in width and keeps its height.
    item.obj.sx = 2;
    item.rebuild();
    QCOMPARE(item.pos(), QPointF(250, 20));
    // The path is in the item's own coordinates and starts at 0; the place of the object is in
    // pos(). Putting x into the path as well would move the object twice.
    QCOMPARE(item.path().boundingRect(), QRectF(0, 0, 80, 40));
    // rebuild() changes the position by code. If that were reported as a move by the user, an
    // update of the object could call itself through the callback.
    QCOMPARE(moved, 0);
}

void TestCanvas::user_drag_reports_each_position_change() {
    show_view();
    std::vector<QPointF> seen;
    // The callback reads obj and not pos(), so the comparison below also proves that the object
    // was updated before the call.
    auto* item = new ObjItem(square(40, 100, 100), [&](ObjItem* it) { seen.push_back(QPointF(it->obj.x, it->obj.y)); });
    view->scene()->addItem(item);

    QWidget* vp = view->viewport();
    const QPoint start = px({120, 120});  // inside the square: the enclosed area picks it
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    QVERIFY(item->isSelected());
    QTest::mouseMove(vp, start + QPoint(20, 0));
    QTest::mouseMove(vp, start + QPoint(20, 0));  // no change, no call
    QTest::mouseMove(vp, start + QPoint(20, -30));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, start + QPoint(20, -30));

    // Three moves were sent and the second repeats the position of the first, so two calls are
    // left.
    QCOMPARE(seen.size(), std::size_t(2));
    QCOMPARE(QPointF(item->obj.x, item->obj.y), item->pos());
    QCOMPARE(seen.back(), item->pos());
    // The pointer ended 20 pixels to the right and 30 up. Both coordinates have to grow, as the
    // view has Y upwards.
    QVERIFY(item->obj.x > 100);  // right on screen is +X
    QVERIFY(item->obj.y > 100);  // up on screen is +Y
}

void TestCanvas::selection_toggles_pen() {
    ObjItem item(square(10, 0, 0), [](ObjItem*) {});
    const auto check = [&](const char* colour, double width) {
        QCOMPARE(item.pen().color(), QColor(colour));
        QCOMPARE(item.pen().widthF(), width);
        // A cosmetic pen has its width in pixels, so the outline stays as thick at any zoom.
        QVERIFY(item.pen().isCosmetic());
    };
    check("#4fc3f7", 1.5);
    QCOMPARE(item.brush().style(), Qt::NoBrush);
    QCOMPARE(item.zValue(), 10.0);

    QGraphicsScene scene;  // selection needs a scene
    scene.addItem(&item);
    item.setSelected(true);
    check("#ffeb3b", 2.5);
    item.setSelected(false);
    check("#4fc3f7", 1.5);
    // The item lives on the stack, while a scene deletes the items it still holds when it is
    // destroyed. Without this line the item would be deleted twice.
    scene.removeItem(&item);
}

void TestCanvas::selected_item_draws_no_selection_box() {
    // A circle's bounding box corners lie far from its outline: a dashed selection box would
    // paint them.
    geometry::Polyline circle;
    // 65 points in steps of π / 32 make a full turn, and the last one falls on the first to close
    // the circle. Its centre is (50, 50) and its radius 40.
    for (int i = 0; i <= 64; ++i)
        circle.push_back({50 + 40 * std::cos(i * M_PI / 32), 50 + 40 * std::sin(i * M_PI / 32)});
    QGraphicsScene scene(0, 0, 100, 100);
    auto* item = new ObjItem(CutObject("krug", Polys{circle}), [](ObjItem*) {});
    scene.addItem(item);
    item->setSelected(true);
    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(Qt::black);
    {
        // The scope ends the painter before the pixels are read.
        QPainter p(&img);
        scene.render(&p, QRectF(0, 0, 200, 200), item->sceneBoundingRect());
    }
    int lit_corner_pixels = 0;
    // The circle fills the image with a radius of at most 100 pixels around (100, 100). The pixel
    // (11, 11) is about 126 away from there, so the outline cannot light this corner; only a
    // selection box could.
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            if (img.pixelColor(x, y) != QColor(Qt::black)) ++lit_corner_pixels;
    QCOMPARE(lit_corner_pixels, 0);
    // The outline itself is drawn, in the selected pen's yellow.
    bool yellow = false;
    // The top of the circle touches the middle of the upper edge. A few rows are searched because
    // the exact row depends on the width of the pen in the bounds.
    for (int x = 90; x < 110 && !yellow; ++x)
        for (int y = 0; y < 8 && !yellow; ++y)
            yellow = img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).green() > 200;
    QVERIFY(yellow);
}

void TestCanvas::double_click_calls_back_when_set() {
    show_view();
    int doubles = 0;
    auto* text = new ObjItem(
        square(40, 100, 100), [](ObjItem*) {}, [&](ObjItem*) { ++doubles; });
    auto* plain = new ObjItem(square(40, 300, 100), [](ObjItem*) {});
    view->scene()->addItem(text);
    view->scene()->addItem(plain);

    // The item without a callback takes the double click and must do nothing with it, not even
    // reach the callback of the other item.
    double_click(view->viewport(), px({320, 120}));
    QCOMPARE(doubles, 0);
    double_click(view->viewport(), px({120, 120}));
    QCOMPARE(doubles, 1);
}

void TestCanvas::rot_handle_picks_circle_not_stalk_data() {
    QTest::addColumn<QPoint>("offset");  // screen pixels from the handle's position, y down
    QTest::addColumn<bool>("picked");
    QTest::newRow("centre") << QPoint(0, -29) << true;
    // The circle is drawn with a radius of 7 but picked with 9, so 8 pixels from the centre still
    // counts as a hit.
    QTest::newRow("8 px right of centre") << QPoint(8, -29) << true;
    QTest::newRow("8 px above centre, beyond the drawn edge") << QPoint(0, -37) << true;
    // 6 right and 6 down from the centre is √72, about 8.5, still within the 9.
    QTest::newRow("6 px diagonal") << QPoint(6, -23) << true;
    // A press covers its whole pixel, from the given point one pixel right and down.
    QTest::newRow("10 px right of centre") << QPoint(10, -29) << false;
    // This pixel reaches from 11 to 10 left of the centre, so even its nearer edge is beyond the
    // 9.
    QTest::newRow("11 px left of centre") << QPoint(-11, -29) << false;
    // The picked circle ends 20 above the position, while this pixel covers 19 to 18 above it.
    QTest::newRow("10 px below centre") << QPoint(0, -19) << false;
    QTest::newRow("on the stalk") << QPoint(0, -14) << false;
    QTest::newRow("top of the stalk") << QPoint(0, -18) << false;
    // The position itself must stay free, so that the handle does not take presses meant for what
    // lies at the frame.
    QTest::newRow("at the frame") << QPoint(0, 0) << false;
}

void TestCanvas::rot_handle_picks_circle_not_stalk() {
    QFETCH(QPoint, offset);
    QFETCH(bool, picked);
    show_view();
    RecordingOwner owner;
    auto* rh = new RotHandle(&owner);
    view->scene()->addItem(rh);
    const QPoint at(400, 300);  // on a whole pixel, so offsets are exact
    rh->setPos(view->mapToScene(at));
    rh->show();

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at + offset);
    QCOMPARE(owner.presses.size(), std::size_t(picked ? 1 : 0));
    if (picked) {
        QCOMPARE(owner.presses[0].idx, RotHandle::IDX);
        // Sent by hand because the move has to carry Shift, which the owner receives with the
        // position.
        drag_move(view->viewport(), at + offset + QPoint(30, 0), Qt::ShiftModifier);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at + offset + QPoint(30, 0));
        QCOMPARE(owner.moves.size(), std::size_t(1));
        QCOMPARE(owner.moves[0].idx, RotHandle::IDX);
        QVERIFY(owner.moves[0].pos.x() > owner.presses[0].pos.x());
        QVERIFY(owner.moves[0].shift);
        QCOMPARE(owner.releases, 1);
    }
}

void TestCanvas::rot_handle_bounds_hold_stalk_and_grip() {
    // The view draws and picks an item only where its bounding rectangle reaches.
    RotHandle rh(nullptr);
    const QRectF bounds = rh.boundingRect();
    QVERIFY(bounds.contains(QPointF(0, -5)));  // foot of the stalk
    QVERIFY(bounds.contains(rh.path().boundingRect()));
    QVERIFY(bounds.contains(rh.shape().boundingRect()));
    // The centre is 29 above the position and the radius 9, so the circle spans -38 to -20 in
    // height and -9 to 9 in width.
    QCOMPARE(rh.shape().boundingRect(), QRectF(-9, -38, 18, 18));
}

void TestCanvas::handles_forward_left_button_drags() {
    show_view();
    RecordingOwner owner;
    auto handles = create_handles(*view->scene(), &owner);
    QGraphicsItem* h3 = handles[3];
    h3->setPos(400, 200);
    // Handles are created hidden, and a hidden item receives no mouse events.
    h3->show();
    QWidget* vp = view->viewport();
    // The handle is a square of 10 pixels around its position, so 3 pixels off the centre is still
    // inside.
    const QPoint at = px({400, 200}) + QPoint(3, -3);

    QTest::mousePress(vp, Qt::RightButton, {}, at);  // the view pans, the handle sees nothing
    QTest::mouseRelease(vp, Qt::RightButton, {}, at);
    QVERIFY(owner.presses.empty());
    QCOMPARE(owner.releases, 0);

    // Worked out anew from the scene, since the view handled the right press and may have
    // scrolled.
    const QPoint grab = px({400, 200}) + QPoint(3, -3);
    QTest::mousePress(vp, Qt::LeftButton, {}, grab);
    QTest::mouseMove(vp, grab + QPoint(0, 5));
    // Shift is held only for the release, so the move before it must still be reported without
    // Shift.
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::ShiftModifier, grab + QPoint(0, 5));
    QCOMPARE(owner.presses.size(), std::size_t(1));
    QCOMPARE(owner.presses[0].idx, 3);
    QCOMPARE(owner.moves.size(), std::size_t(1));
    QCOMPARE(owner.moves[0].idx, 3);
    QVERIFY(!owner.moves[0].shift);
    QCOMPARE(owner.releases, 1);
}

void TestCanvas::handles_are_hidden_above_everything() {
    QGraphicsScene scene;
    auto handles = create_handles(scene, nullptr);
    QCOMPARE(handles.size(), std::size_t(9));
    // Listed by index: corners at the even places, sides at the odd ones, and the rotation handle
    // last. Opposite handles share a cursor. Handle 4 is at (1, 1), the upper right corner with Y
    // upwards, so its cursor runs from lower left to upper right.
    const Qt::CursorShape cursors[] = {Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeFDiagCursor,
                                       Qt::SizeHorCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor,
                                       Qt::SizeFDiagCursor, Qt::SizeHorCursor,   Qt::OpenHandCursor};
    for (int i = 0; i < 9; ++i) {
        QGraphicsItem* h = handles[i];
        QVERIFY(!h->isVisible());
        QCOMPARE(h->zValue(), 50.0);
        // Without this flag the handles would grow and shrink with the zoom and be hard to hit
        // when zoomed out.
        QVERIFY(h->flags() & QGraphicsItem::ItemIgnoresTransformations);
        QCOMPARE(h->cursor().shape(), cursors[i]);
        QCOMPARE(h->scene(), &scene);
    }
    const QString resize_tip =
        "Vleci za golemina. Aglite gi cuvaat proporciite\n"
        "(ako e vkluceno 'Zadrzi proporcii'), stranite rastegnuvaat.";
    const QString rotate_tip =
        "Vleci za rotacija na izbranite objekti (zaedno, okolu nivniot "
        "centar).\nSo Shift: skokovi po 15°.";
    for (int i = 0; i < 9; ++i) {
        // The resize handles and the rotation handle are of different types; this common base
        // gives access to the pen and brush of both.
        auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(handles[i]);
        QVERIFY(shape);
        QCOMPARE(shape->toolTip(), i < 8 ? resize_tip : rotate_tip);
        QCOMPARE(shape->pen().color(), QColor("#202020"));
        QCOMPARE(shape->pen().widthF(), 1.0);
        QVERIFY(shape->pen().isCosmetic());
        QCOMPARE(shape->brush().color(), QColor(i < 8 ? "#ffeb3b" : "#4caf50"));
    }
    auto* corner = dynamic_cast<Handle*>(handles[4]);
    QVERIFY(corner);
    QCOMPARE(corner->rect(), QRectF(-5, -5, 10, 10));
    QCOMPARE(Handle::SPOTS[corner->idx], QPointF(1, 1));
    QCOMPARE(corner->brush().color(), QColor("#ffeb3b"));
    auto* rot = dynamic_cast<RotHandle*>(handles[8]);
    QVERIFY(rot);
    // Stalk from 5 to 22 px above the handle's position, circle of radius 7 centred 29 px up.
    const QPainterPath drawn = rot->path();
    // The circle reaches up to -29 - 7 = -36 and the stalk starts at -5, which makes a height of
    // 31. The width of 14 is that of the circle.
    QCOMPARE(drawn.boundingRect(), QRectF(-7, -36, 14, 31));
    QCOMPARE(drawn.elementAt(0).type, QPainterPath::MoveToElement);
    QCOMPARE(QPointF(drawn.elementAt(0)), QPointF(0, -5));
    QCOMPARE(QPointF(drawn.elementAt(1)), QPointF(0, -22));
    QVERIFY(drawn.contains(QPointF(0, -29)));
}

void TestCanvas::view_is_set_up_for_the_work_area() {
    show_view();
    // Reaches from -5000 to 10000 in both directions, which leaves room to pan far beyond the work
    // area.
    QCOMPARE(view->scene()->sceneRect(), QRectF(-5000, -5000, 15000, 15000));
    QVERIFY(view->renderHints() & QPainter::Antialiasing);
    QCOMPARE(view->dragMode(), QGraphicsView::RubberBandDrag);
    QCOMPARE(view->transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    QCOMPARE(view->area, QSizeF(600, 400));

    // Moves without a button are reported.
    QSignalSpy coords(view.get(), &Canvas::mouse_moved);
    const QPoint at = px({100, 50});
    QTest::mouseMove(view->viewport(), at);
    QCOMPARE(coords.count(), 1);
    // The pointer stands on a whole pixel, so the reported millimetres can differ a little from
    // the point asked for.
    QVERIFY(std::abs(coords[0][0].toDouble() - 100) < 1);
    QVERIFY(std::abs(coords[0][1].toDouble() - 50) < 1);

    // A left drag over empty canvas selects what the band covers.
    auto* inside = new ObjItem(square(20, 100, 100), [](ObjItem*) {});
    auto* outside = new ObjItem(square(20, 300, 100), [](ObjItem*) {});
    view->scene()->addItem(inside);
    view->scene()->addItem(outside);
    // The band covers 80 to 140 in both directions. It encloses the square from 100 to 120 and
    // stays far from the one at x = 300.
    const QPoint from = px({80, 140}), to = px({140, 80});
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    // A first move on the way opens the band, and the second one stretches it to its final corner.
    drag_move(view->viewport(), (from + to) / 2, Qt::NoModifier);
    drag_move(view->viewport(), to, Qt::NoModifier);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    QVERIFY(inside->isSelected());
    QVERIFY(!outside->isSelected());

    // Panning stops at the scene's bounds: far beyond them the view shows their edge.
    for (int i = 0; i < 20; ++i) send_wheel(view->viewport(), -120);
    const QPoint c(view->viewport()->width() / 2, view->viewport()->height() / 2);
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, c);
    // Dragging right and up pulls the content the same way, which brings in the left edge and the
    // lower edge of the scene.
    for (int i = 1; i <= 20; ++i)  // 1000 px: more than the whole scene at this zoom
        QTest::mouseMove(view->viewport(), c + QPoint(50 * i, -50 * i));
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, c + QPoint(1000, -1000));
    const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
    const double mm_per_px = seen.width() / view->viewport()->width();
    QVERIFY2(std::abs(seen.left() - -5000) < 2 * mm_per_px, qPrintable(QString::number(seen.left())));
    // top() of the rectangle is the smallest Y, which is at the bottom of the screen in this view.
    QVERIFY2(std::abs(seen.top() - -5000) < 2 * mm_per_px, qPrintable(QString::number(seen.top())));
}

void TestCanvas::overlay_items_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("width");
    QTest::addColumn<Qt::PenStyle>("style");
    QTest::addColumn<double>("z");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QRectF>("bounds");  // of the initial path

    // An item whose path is still empty has a null bounding rectangle.
    const QRectF none;
    QTest::newRow("cut") << "cut" << QColor("#ef5350") << 1.2 << Qt::SolidLine << 20.0 << true << none;
    QTest::newRow("lead") << "lead" << QColor("#ffa726") << 1.2 << Qt::DashLine << 21.0 << true << none;
    QTest::newRow("start") << "start" << QColor("#66bb6a") << 2.0 << Qt::SolidLine << 22.0 << true << none;
    QTest::newRow("trace") << "trace" << QColor("#e040fb") << 2.5 << Qt::SolidLine << 24.0 << true << none;
    QTest::newRow("done") << "done" << QColor("#00e676") << 2.5 << Qt::SolidLine << 25.0 << true << none;
    // The two markers have their shape from the start, centred on their own origin, and stay
    // hidden until they are wanted. Setting their position therefore places their centre.
    QTest::newRow("machine") << "machine" << QColor("#ff1744") << 2.0 << Qt::SolidLine << 30.0 << false
                             << QRectF(-7, -7, 14, 14);
    QTest::newRow("wire") << "wire" << QColor("#ffd740") << 2.5 << Qt::SolidLine << 31.0 << false
                          << QRectF(-10, -10, 20, 20);
}

void TestCanvas::overlay_items() {
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QFETCH(double, width);
    QFETCH(Qt::PenStyle, style);
    QFETCH(double, z);
    QFETCH(bool, visible);
    QFETCH(QRectF, bounds);

    QGraphicsScene scene;
    const OverlayItems o = create_overlay_items(scene);
    const std::map<QString, QGraphicsPathItem*> by_name{
        {"cut", o.cut_item},   {"lead", o.lead_item},       {"start", o.start_item}, {"trace", o.trace_item},
        {"done", o.done_item}, {"machine", o.machine_item}, {"wire", o.wire_item}};
    // at() throws for a name missing from the map, so a wrong row in the table fails loudly and
    // does not yield a null pointer.
    QGraphicsPathItem* it = by_name.at(name);
    QCOMPARE(it->scene(), &scene);
    QCOMPARE(it->pen().color(), colour);
    QCOMPARE(it->pen().widthF(), width);
    QCOMPARE(it->pen().style(), style);
    QVERIFY(it->pen().isCosmetic());
    QCOMPARE(it->brush().style(), Qt::NoBrush);
    // The overlays lie above the objects, which have 10, and below the handles, which have 50.
    QCOMPARE(it->zValue(), z);
    QCOMPARE(it->isVisible(), visible);
    // The overlays cover the objects, so they must refuse all buttons; otherwise a click on a cut
    // path would not reach the object under it.
    QCOMPARE(it->acceptedMouseButtons(), Qt::NoButton);
    QCOMPARE(it->path().boundingRect(), bounds);
}

QTEST_MAIN(TestCanvas)
#include "test_canvas.moc"
