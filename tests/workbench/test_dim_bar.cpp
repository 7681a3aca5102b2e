// The dimension bar, the toolbar after the window's: its widgets, its room at a small laptop's
// width, what it shows of the selection, and its edits of one object (through the "Objekti"
// box) and of several (as one undo step).
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolBar>

#include "frame_test_window.h"

using namespace frame_test;
using geometry::CutObject;

// Each test gets a new window from init and drops it in cleanup, after initTestCase has isolated
// the settings for the whole run. The tests add objects through the "Objekti" box and then compare
// the bar's label and fields, the object's placement and the undo step count. Checks that depend
// on layout or on a delayed refresh use the QTRY macros, which run the event loop until the value
// arrives; the object edits themselves are checked at once.
class TestDimBar : public QObject, public FrameFixture {
    Q_OBJECT

    QTemporaryDir settings_dir;

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() { open_window(); }
    void cleanup() { w.reset(); }

    void dimension_bar_layout();
    void toolbars_fit_the_window_data();
    void toolbars_fit_the_window();
    void dimension_bar_names_and_shows_the_selection();
    void dimension_bar_edits_several_data();
    void dimension_bar_edits_several();
    void dimension_bar_edits_one_through_the_box();
};

void TestDimBar::dimension_bar_layout() {
    // A toolbar of its own: the label, four labelled fields and "Proporcii".
    QToolBar* bar = w->dim_bar->bar;
    QVERIFY(bar);
    QCOMPARE(bar->windowTitle(), QString("Dimenzii"));
    QVERIFY(!bar->isMovable());
    QCOMPARE(w->toolBarArea(bar), Qt::TopToolBarArea);
    const QList<QAction*> actions = bar->actions();
    QStringList texts;
    // The bar is flattened into a list of texts: a label or check box gives its own text, a number
    // field "#", a separator "|". The expected list has no "|", so an added separator would fail
    // the comparison.
    for (QAction* a : actions) {
        QWidget* wdg = bar->widgetForAction(a);
        if (a->isSeparator()) texts << "|";
        if (auto* l = qobject_cast<QLabel*>(wdg)) texts << l->text();
        if (qobject_cast<QDoubleSpinBox*>(wdg)) texts << "#";
        if (auto* c = qobject_cast<QCheckBox*>(wdg)) texts << c->text();
    }
    QCOMPARE(texts, (QStringList{"  Izbrano: -  ", "  X: ", "#", "  Y: ", "#", "  Sirina: ", "#", "  Visina: ", "#",
                                 "  ", "Proporcii"}));
    QCOMPARE(w->dim_bar->dim_label, bar->widgetForAction(actions.front()));

    QCOMPARE(w->dim_bar->top_spins.size(), std::size_t(4));
    // Each pair holds the box's field first and the bar's copy of it second; the copy must accept
    // the same range as its key.
    for (const auto& [key, f] : w->dim_bar->top_spins) {
        QCOMPARE(f->minimum(), key->minimum());
        QCOMPARE(f->maximum(), key->maximum());
        QCOMPARE(f->decimals(), 2);
        QCOMPARE(f->singleStep(), 1.0);
        QCOMPARE(f->suffix(), QString(" mm"));
        QVERIFY(f->minimumWidth() >= 105);
        QVERIFY(!f->keyboardTracking());
        // Nothing is selected in a new window, so there is nothing to edit yet.
        QVERIFY(!f->isEnabled());
    }
    // Pins the order X, Y, width, height: the tests below index top_spins by position.
    QCOMPARE(w->dim_bar->top_spins[2].first, box().sp_w);
    QCOMPARE(top_spin(box().sp_x)->minimum(), -10000.0);
    QCOMPARE(top_spin(box().sp_h)->minimum(), 0.01);
    QCOMPARE(w->dim_bar->top_lock->toolTip(), QString("Zadrzi proporcii pri menuvanje na sirina / visina"));

    // "Proporcii" and "Zadrzi proporcii" are one setting.
    QVERIFY(w->dim_bar->top_lock->isChecked());
    // The setting starts checked. Clicking the bar's box must clear the other one, and clicking
    // that one must check the bar's again, so the link is tested in both directions.
    w->dim_bar->top_lock->click();
    QVERIFY(!box().cb_lock->isChecked());
    box().cb_lock->click();
    QVERIFY(w->dim_bar->top_lock->isChecked());
}

void TestDimBar::toolbars_fit_the_window_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("one_row");
    QTest::newRow("small laptop, 1280") << 1280 << false;
    QTest::newRow("full HD, 1920") << 1920 << true;
}

// Every widget of both toolbars, the dimension fields above all, lies whole inside the window
// at its full size, none left behind the extension button; a long selected name included.
void TestDimBar::toolbars_fit_the_window() {
    QFETCH(int, width);
    QFETCH(bool, one_row);
    // 28 characters is the longest name the label shows unshortened, and "m" is a wide letter, so
    // the label takes close to its greatest width.
    box().add_object(rect(std::string(28, 'm'), 100, 50, 100, 100, 0));
    w->resize(width, 720);
    QTRY_COMPARE(w->width(), width);
    QToolBar* bar = w->dim_bar->bar;
    // Equal tops mean that both toolbars share a row. At 1280 the bar is expected to differ, and
    // the next check then leaves only a lower row.
    QTRY_COMPARE(bar->y() == w->tb->y(), one_row);
    QVERIFY(bar->y() >= w->tb->y());
    // The name's new width takes a layout pass to reach the bar.
    QLabel* label = w->dim_bar->dim_label;
    QTRY_VERIFY(label->width() >= label->sizeHint().width());
    for (QToolBar* tb : {w->tb, bar}) {
        for (QAction* a : tb->actions()) {
            if (a->isSeparator()) continue;
            QWidget* wdg = tb->widgetForAction(a);
            QVERIFY(wdg);
            // Used in failure messages only; an action without text is named by its widget's
            // class.
            const QString name = a->text().isEmpty() ? wdg->metaObject()->className() : a->text();
            QVERIFY2(wdg->isVisible(), qPrintable(name));
            // Positions are converted to window coordinates, since a widget's own geometry is
            // relative to its parent.
            const QRect at(wdg->mapTo(w.get(), QPoint(0, 0)), wdg->size());
            QVERIFY2(w->rect().contains(at),
                     qPrintable(QString("%1 at %2..%3").arg(name).arg(at.left()).arg(at.right())));
            // A widget can lie inside the window and still be squeezed, so its width is checked as
            // well.
            QVERIFY2(wdg->width() >= wdg->minimumSizeHint().width(), qPrintable(name));
        }
        // This is the object name Qt gives a toolbar's extension button. A missing button and a
        // hidden one both mean that nothing overflowed.
        const auto* more = tb->findChild<QWidget*>("qt_toolbar_ext_button");
        QVERIFY(!more || !more->isVisible());
    }
    for (const auto& [key, f] : w->dim_bar->top_spins) QVERIFY(f->width() >= f->sizeHint().width());
}

void TestDimBar::dimension_bar_names_and_shows_the_selection() {
    QLabel* label = w->dim_bar->dim_label;
    box().add_object(rect("kvadrat", 100, 50, 100, 100, 0));
    QTRY_COMPARE(label->text(), QString("  kvadrat  "));
    QCOMPARE(top_spin(box().sp_w)->value(), 100.0);
    QVERIFY(top_spin(box().sp_w)->isEnabled());
    // 29 characters, one over the limit: the label keeps the first 26 and adds "...". The
    // 28-character name below is shown whole.
    box().add_object(rect(std::string(27, 'a') + "bc", 50, 30, 300, 60));
    QTRY_COMPARE(label->text(), "  " + QString(26, 'a') + "...  ");
    box().add_object(rect(std::string(28, 'z'), 5, 5, 0, 0));
    QTRY_COMPARE(label->text(), "  " + QString(28, 'z') + "  ");
    select({0, 1});
    QTRY_COMPARE(label->text(), QString("  2 objekti  "));
    // The first object covers 100 to 200 by 100 to 150, the second 300 to 350 by 60 to 90.
    // Together they start at (100, 60) and measure 250 x 90.
    const double want[] = {100, 60, 250, 90};  // the common box, not the current object
    for (std::size_t i = 0; i < 4; ++i) QCOMPARE(w->dim_bar->top_spins[i].second->value(), want[i]);
    box().clear_selection();
    QTRY_COMPARE(label->text(), QString("  Izbrano: -  "));
    for (const auto& [key, f] : w->dim_bar->top_spins) QVERIFY(!f->isEnabled());
}

void TestDimBar::dimension_bar_edits_several_data() {
    QTest::addColumn<int>("field");  // 0 X, 1 Y, 2 width, 3 height
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QRectF>("a");
    QTest::addColumn<QRectF>("b");

    // A: 100 x 50 at (100, 100); B: 30 x 100 turned by 90°, showing 100 x 30 at (200, 100).
    // Together 200 x 50 from (100, 100).
    QTest::newRow("width, proportions kept")
        << 2 << 300.0 << true << QRectF(100, 100, 150, 75) << QRectF(250, 100, 150, 45);
    // The width grows from 200 to 300, a factor of 1.5 across only. A becomes 150 wide and B
    // starts at 100 + 1.5 * 100 = 250; the heights stay 50 and 30.
    QTest::newRow("width, free") << 2 << 300.0 << false << QRectF(100, 100, 150, 50) << QRectF(250, 100, 150, 30);
    // The common height doubles from 50 to 100, so A goes from 50 to 100 and B from 30 to 60, with
    // both tops still at 100.
    QTest::newRow("height, free") << 3 << 100.0 << false << QRectF(100, 100, 100, 100) << QRectF(200, 100, 100, 60);
    // A position moves the group as a whole: the left edge goes from 100 to 0, so both objects
    // shift by -100 and keep their sizes.
    QTest::newRow("X") << 0 << 0.0 << true << QRectF(0, 100, 100, 50) << QRectF(100, 100, 100, 30);
    QTest::newRow("Y") << 1 << 20.0 << true << QRectF(100, 20, 100, 50) << QRectF(200, 20, 100, 30);
}

void TestDimBar::dimension_bar_edits_several() {
    QFETCH(int, field);
    QFETCH(double, value);
    QFETCH(bool, lock);
    QFETCH(QRectF, a);
    QFETCH(QRectF, b);

    box().add_object(rect("A", 100, 50, 100, 100));
    CutObject turned = rect("B", 30, 100, 200, 100, 90);  // its own axes lie across the work area's
    box().add_object(turned);
    // The expected rectangles assume this starting layout, so the turned object is checked before
    // the edit.
    QVERIFY(near(placed(obj(1)), {200, 100, 100, 30}));
    box().cb_lock->setChecked(lock);
    select({0, 1});
    QTRY_COMPARE(w->dim_bar->dim_label->text(), QString("  2 objekti  "));
    const std::size_t steps0 = steps();

    w->dim_bar->top_spins[static_cast<std::size_t>(field)].second->setValue(value);
    QVERIFY2(near(placed(obj(0)), a), qPrintable(describe(placed(obj(0)))));
    QVERIFY2(near(placed(obj(1)), b), qPrintable(describe(placed(obj(1)))));
    // Two objects changed, but one undo has to take both back.
    QCOMPARE(steps(), steps0 + 1);
    // The frame and the fields must show the union of the expected rectangles: 300 x 75 from (100,
    // 100) in the first row.
    const QRectF all = a.united(b);
    QTRY_VERIFY(frame_on(all));
    const double shown[] = {all.x(), all.y(), all.width(), all.height()};
    for (std::size_t i = 0; i < 4; ++i) QCOMPARE(w->dim_bar->top_spins[i].second->value(), shown[i]);
}

void TestDimBar::dimension_bar_edits_one_through_the_box() {
    box().add_object(rect("A", 100, 50, 100, 100));
    QTRY_COMPARE(w->dim_bar->dim_label->text(), QString("  A  "));
    const std::size_t steps0 = steps();
    // Proportions are kept by default, so doubling the width from 100 to 200 also doubles the
    // height from 50 to 100.
    top_spin(box().sp_w)->setValue(200);
    QVERIFY(near(placed(obj(0)), {100, 100, 200, 100}));
    QCOMPARE(box().sp_w->value(), 200.0);
    top_spin(box().sp_x)->setValue(20);
    QCOMPARE(obj(0).x, 20.0);
    // Unlike the edit of several objects, changing a single one through its fields records no undo
    // step.
    QCOMPARE(steps(), steps0);
    QTRY_VERIFY(frame_on({20, 100, 200, 100}));
    QCOMPARE(top_spin(box().sp_h)->value(), 100.0);
}

QTEST_MAIN(TestDimBar)
#include "test_dim_bar.moc"
