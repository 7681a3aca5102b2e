// The window's safety under a new operator's hands: the wheel scrolls the side panel instead of
// changing the fields it passes over, the job's controls stay in view and look disabled when
// they are, the progress bar empties after a job, the objects box shows the whole selection and
// no stale values, copies are numbered, and the dark palette keeps hints and links readable.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWheelEvent>

#include "app_support.h"
#include "cut_settings.h"
#include "edit_ops.h"
#include "elided_combo.h"
#include "machine_test_window.h"
#include "shape_dialog.h"

namespace {

// True when the target took the wheel; an event left unaccepted goes on to the parents.
bool wheel(QWidget* target, int steps) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent ev(at, target->mapToGlobal(at), {}, {0, -120 * steps}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QCoreApplication::sendEvent(target, &ev);
    return ev.isAccepted();
}

geometry::CutObject square(const std::string& name, double x) {
    geometry::CutObject o(name, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    o.x = x;
    return o;
}

// Whether a list shows this entry whole when it is the current one.
bool fits_field(QComboBox* list, const QString& text) {
    QStyleOptionComboBox opt;
    opt.initFrom(list);
    opt.editable = false;
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, list);
    return list->fontMetrics().horizontalAdvance(text) <= field.width();
}

// What a field shows, whatever its value.
QString shown(QDoubleSpinBox* f) { return f->findChild<QLineEdit*>()->text(); }

}  // namespace

class TestSafetyUi : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        w = std::make_unique<MainWindow>();
        install_dialogs(*w);
        w->resize(1280, 720);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup() { w.reset(); }

    void wheel_scrolls_the_panel_past_unfocused_fields();
    void dialogs_fields_ignore_the_wheel_without_focus();
    void job_controls_stay_in_view_and_grey_when_disabled();
    void progress_empties_after_a_stop_and_on_connecting();
    void objects_box_shows_the_selection_and_no_stale_values();
    void copies_are_numbered_data();
    void copies_are_numbered();
    void palette_keeps_hints_and_links_readable();
    void narrow_panel_clips_no_text();
};

void TestSafetyUi::wheel_scrolls_the_panel_past_unfocused_fields() {
    auto* scroll = w->findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);  // at 1280 x 720 the boxes do not fit
    const QList<QAbstractSpinBox*> spins = scroll->widget()->findChildren<QAbstractSpinBox*>();
    const QList<QComboBox*> combos = scroll->widget()->findChildren<QComboBox*>();
    QVERIFY(spins.size() > 5 && combos.size() > 3);
    for (QWidget* f : spins) QCOMPARE(f->focusPolicy(), Qt::StrongFocus);
    for (QWidget* f : combos) QCOMPARE(f->focusPolicy(), Qt::StrongFocus);

    // Every field passed over keeps its value; the panel scrolls.
    for (QAbstractSpinBox* f : spins) {
        const QString before = f->text();
        QVERIFY(!wheel(f, 1));
        QCOMPARE(f->text(), before);
    }
    for (QComboBox* c : combos) {
        const int before = c->currentIndex();
        QVERIFY(!wheel(c, 1));
        QCOMPARE(c->currentIndex(), before);
    }

    // With focus the field takes the wheel.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->cut->sp_feed->setFocus();
    QTRY_VERIFY(w->cut->sp_feed->hasFocus());
    const double feed = w->cut->sp_feed->value();
    QVERIFY(wheel(w->cut->sp_feed, -1));
    QVERIFY(w->cut->sp_feed->value() > feed);
}

void TestSafetyUi::dialogs_fields_ignore_the_wheel_without_focus() {
    sources::ShapeDialog dialog(w.get(), std::nullopt);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* kind = dialog.findChild<QComboBox*>();
    kind->clearFocus();
    const int at = kind->currentIndex();
    wheel(kind, 1);
    QCOMPARE(kind->currentIndex(), at);
    for (QAbstractSpinBox* f : dialog.findChildren<QAbstractSpinBox*>()) {
        QCOMPARE(f->focusPolicy(), Qt::StrongFocus);
        const QString before = f->text();
        wheel(f, 1);
        QCOMPARE(f->text(), before);
    }
}

void TestSafetyUi::job_controls_stay_in_view_and_grey_when_disabled() {
    auto* scroll = w->findChild<QScrollArea*>();
    for (QWidget* c :
         std::initializer_list<QWidget*>{w->job->b_start, w->job->b_pause, w->job->b_stop, w->job->progress}) {
        QVERIFY(!scroll->isAncestorOf(c));
        QVERIFY(c->isVisible());
        const QRect in_window(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(in_window), qPrintable(c->objectName()));
    }
    const QPoint stop_at = w->job->b_stop->mapTo(w.get(), QPoint(0, 0));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCOMPARE(w->job->b_stop->mapTo(w.get(), QPoint(0, 0)), stop_at);

    // Disconnected: greyed; enabled: green, with its own sheet.
    QPushButton* start = w->job->b_start;
    QVERIFY(!start->isEnabled());
    const QColor grey = start->grab().toImage().pixelColor(6, start->height() / 2);
    QVERIFY2(std::abs(grey.red() - grey.green()) < 12, qPrintable(grey.name()));
    start->setEnabled(true);
    QCOMPARE(start->styleSheet(), QString("background:#2e7d32; color:white; font-weight:bold; padding:8px;"));
    const QColor green = start->grab().toImage().pixelColor(6, start->height() / 2);
    QVERIFY2(green.green() > green.red() + 40, qPrintable(green.name()));
    QVERIFY(w->job->b_stop->styleSheet() != QString("background:#c62828; color:white; font-weight:bold; padding:8px;"));
}

void TestSafetyUi::progress_empties_after_a_stop_and_on_connecting() {
    QProgressBar* bar = w->job->progress;
    w->job->job_running = true;
    w->job->on_progress(34, 40);
    w->job->on_job_finished(false, "Secenjeto e prekinato.");
    QCOMPARE(bar->value(), 0);
    w->job->on_progress(40, 40);  // a report still queued after the end
    QCOMPARE(bar->value(), 0);

    bar->setValue(60);
    QVERIFY(connect_sim(*w));
    QTRY_COMPARE(bar->value(), 0);
}

void TestSafetyUi::objects_box_shows_the_selection_and_no_stale_values() {
    ObjectsBox& box = *w->objects;
    for (int i = 0; i < 3; ++i) box.add_object(square("s" + std::to_string(i), 20.0 * i));
    QCOMPARE(shown(box.sp_x), QString("40.00 mm"));
    w->edits->select_all();
    QCOMPARE(box.obj_list->selectedItems().size(), 3);
    QCOMPARE(box.obj_list->currentRow(), 0);
    box.items[1]->setSelected(false);
    QCOMPARE(box.obj_list->selectedItems().size(), 2);
    QVERIFY(!box.obj_list->item(1)->isSelected());

    box.delete_selected();
    QCOMPARE(box.items.size(), 1u);
    for (QDoubleSpinBox* f : {box.sp_x, box.sp_y, box.sp_w, box.sp_h, box.sp_rot}) {
        QVERIFY(!f->isEnabled());
        QVERIFY2(!shown(f).contains(QRegularExpression("\\d")), qPrintable(shown(f)));
    }
    box.items[0]->setSelected(true);
    QCOMPARE(shown(box.sp_x), QString("20.00 mm"));
    QCOMPARE(shown(box.sp_w), QString("10.00 mm"));
}

void TestSafetyUi::copies_are_numbered_data() {
    QTest::addColumn<QStringList>("document");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("name");
    QTest::newRow("not in the document") << QStringList{"a.svg"} << "img.png"
                                         << "img.png";
    QTest::newRow("first copy") << QStringList{"img.png"} << "img.png"
                                << "img.png (2)";
    QTest::newRow("next number") << QStringList{"img.png", "img.png (2)"} << "img.png"
                                 << "img.png (3)";
    QTest::newRow("a free number") << QStringList{"img.png", "img.png (3)"} << "img.png"
                                   << "img.png (2)";
    QTest::newRow("copy of a copy") << QStringList{"img.png", "img.png (2)"} << "img.png (2)"
                                    << "img.png (3)";
    QTest::newRow("brackets in the name") << QStringList{"(x)"} << "(x)"
                                          << "(x) (2)";
}

void TestSafetyUi::copies_are_numbered() {
    QFETCH(QStringList, document);
    QFETCH(QString, copied);
    QFETCH(QString, name);
    for (const QString& n : document) w->objects->_add_object(square(n.toStdString(), 0));
    QCOMPARE(QString::fromStdString(w->objects->copy_name(copied.toStdString())), name);
}

void TestSafetyUi::palette_keeps_hints_and_links_readable() {
    dark_palette(*qApp);
    const QPalette p = QApplication::palette();
    const int ground = p.color(QPalette::Window).lightness();
    QVERIFY(p.color(QPalette::PlaceholderText).lightness() - ground > 80);
    QVERIFY(p.color(QPalette::PlaceholderText).lightness() < p.color(QPalette::Text).lightness());
    QVERIFY(p.color(QPalette::Link).lightness() - ground > 100);
    QVERIFY(p.color(QPalette::LinkVisited).lightness() - ground > 100);
    // The etched copy under disabled text is drawn in Light: on the ground it cannot be seen.
    QCOMPARE(p.color(QPalette::Disabled, QPalette::Light), p.color(QPalette::Window));
    QCOMPARE(p.color(QPalette::Disabled, QPalette::Text), QColor(120, 120, 120));
}

// At 340 px, narrower than the side panel's narrowest of 380, for a margin against larger fonts.
void TestSafetyUi::narrow_panel_clips_no_text() {
    constexpr int NARROW = 340;
    auto* scroll = w->findChild<QScrollArea*>();
    scroll->setMinimumWidth(NARROW);
    scroll->parentWidget()->setFixedWidth(NARROW);
    QTRY_COMPARE(scroll->width(), NARROW);
    // A panel wider than what shows it is cut off at the right, whatever fits inside it.
    QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
             qPrintable(QString("%1 > %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
    QVERIFY(w->job->strip->width() <= NARROW);
    for (QWidget* box : std::initializer_list<QWidget*>{w->objects, w->cut, w->machine, w->job, w->job->strip}) {
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->minimumWidth() != b->maximumWidth())  // not the 30 px "↻"
                QVERIFY2(b->width() >= b->sizeHint().width(),
                         qPrintable(QString("%1: %2 < %3").arg(b->text()).arg(b->width()).arg(b->sizeHint().width())));
        for (QLabel* l : box->findChildren<QLabel*>())
            if (l->isVisible() && !l->wordWrap() && l->textFormat() != Qt::RichText && !l->text().contains('<'))
                QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(),
                         qPrintable(l->text()));
        for (QAbstractSpinBox* f : box->findChildren<QAbstractSpinBox*>())
            if (f->isVisible()) QVERIFY2(f->width() >= f->sizeHint().width(), qPrintable(f->text()));
        // Every entry of a list shows whole; the port list's own descriptions may be cut short,
        // with the whole text as the tool tip, but not "SIM".
        for (QComboBox* list : box->findChildren<QComboBox*>())
            for (int i = 0; list->isVisible() && list != w->machine->cb_port && i < list->count(); ++i)
                QVERIFY2(fits_field(list, list->itemText(i)), qPrintable(list->itemText(i)));
    }
    QComboBox* port = w->machine->cb_port;
    QVERIFY(fits_field(port, port->itemText(port->findData("SIM"))));
    for (int i = 0; i < port->count(); ++i) QCOMPARE(port->itemData(i, Qt::ToolTipRole).toString(), port->itemText(i));
    // A description too long for the list shows cut short with "…", within the list.
    auto* elided = dynamic_cast<ElidedComboBox*>(port);
    QVERIFY(elided);
    port->setCurrentIndex(port->findData("SIM"));
    QCOMPARE(elided->shown_text(), port->currentText());
    const QString long_name = "/dev/ttyUSB0 - USB2.0-Serial converter of a very long description";
    port->addItem(long_name, "/dev/ttyUSB0");
    port->setCurrentIndex(port->count() - 1);
    QVERIFY(elided->shown_text().endsWith(QChar(0x2026)));
    QVERIFY(long_name.startsWith(elided->shown_text().chopped(1)));
    QVERIFY(fits_field(port, elided->shown_text()));

    // A status with long coordinates wraps instead of widening the panel past what shows it.
    QVERIFY(connect_sim(*w));
    w->machine->on_status("Idle", -9999.99, -9999.99);
    QLabel* status = w->machine->lbl_status;
    QCoreApplication::sendPostedEvents();  // the layouts take the new text
    QCoreApplication::processEvents();
    QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
    QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
             qPrintable(QString("%1 > %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
}

QTEST_MAIN(TestSafetyUi)
#include "test_safety_ui.moc"
