// The shape dialog as a real widget tree: its fields, the rules that enable them, the record
// it gives and the sizes it stores.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "shape_dialog.h"
#include "shapes.h"

using nlohmann::ordered_json;
using sources::ShapeDialog;

namespace {

// Names the same store on each call, so values written through one temporary object can be read
// through the next.
QSettings app_settings() { return QSettings(QStringLiteral("Volmarin"), QStringLiteral("Volmarin")); }

// Climbs from the field through its ancestors and asks each form layout found below them for the
// field's label. A layout that does not hold the field gives null and is skipped. The result is
// empty if no layout has a label for it.
QString row_label(QWidget* field) {
    for (QWidget* p = field->parentWidget(); p; p = p->parentWidget())
        for (QFormLayout* form : p->findChildren<QFormLayout*>())
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(field))) return label->text();
    return {};
}

}  // namespace

// The tests reach the widgets through the dialog's public members and compare params() with
// records built by shape_params(), so both must agree on the record's layout. Stored sizes pass
// from one dialog to the next through the redirected settings, which init() empties before each
// test.
class TestShapeDialog : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

 private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(tmp.isValid());
        // Has to run before init() first opens the store, because setPath() only affects objects
        // created later.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath("settings"));
    }
    void init() { app_settings().clear(); }

    void fields_labels_ranges_and_defaults() {
        const ShapeDialog dlg(nullptr);
        QCOMPARE(dlg.windowTitle(), QString("Oblik"));
        QCOMPARE(row_label(dlg.cb_kind), QString("Oblik:"));
        QCOMPARE(dlg.cb_kind->count(), 2);
        QCOMPARE(dlg.cb_kind->itemText(0), QString("Pravoagolnik"));
        QCOMPARE(dlg.cb_kind->itemText(1), QString("Krug / elipsa"));
        QCOMPARE(dlg.cb_kind->currentIndex(), 0);
        struct Row {
            QDoubleSpinBox* box;
            const char* label;
            double min, value;
        };
        // The sides start at 0.1, so neither can be zero, while a radius of 0 is valid and means
        // sharp corners.
        for (const Row& r : {Row{dlg.sp_w, "Sirina:", 0.1, 100.0}, Row{dlg.sp_h, "Visina:", 0.1, 50.0},
                             Row{dlg.sp_r, "Zaobleni agli (radius):", 0.0, 0.0}}) {
            QCOMPARE(row_label(r.box), QString(r.label));
            QCOMPARE(r.box->minimum(), r.min);
            QCOMPARE(r.box->maximum(), 10000.0);
            QCOMPARE(r.box->decimals(), 1);
            QCOMPARE(r.box->suffix(), QString(" mm"));
            QCOMPARE(r.box->value(), r.value);
        }
        QCOMPARE(dlg.sp_r->toolTip(), QString("Zaobluvanje na aglite na pravoagolnikot (0 = ostri agli)."));
        QCOMPARE(dlg.cb_same->text(), QString("Ista sirina i visina (kvadrat / krug)"));
        QVERIFY(!dlg.cb_same->isChecked());
        QVERIFY(dlg.sp_h->isEnabled());
        QVERIFY(dlg.sp_r->isEnabled());
        QCOMPARE(dlg.params(), sources::shape_params("rect", 100.0, 50.0, 0.0));
    }

    void enabling_follows_kind_and_equal_sides() {
        ShapeDialog dlg(nullptr);
        dlg.cb_kind->setCurrentIndex(1);
        QVERIFY(!dlg.sp_r->isEnabled());
        // Ticking the box copies the width into the height at once, 50 becoming 100, and locks the
        // height. From then on it follows the width, as 42.5 shows.
        dlg.cb_same->setChecked(true);
        QVERIFY(!dlg.sp_h->isEnabled());
        QCOMPARE(dlg.sp_h->value(), 100.0);
        dlg.sp_w->setValue(42.5);
        QCOMPARE(dlg.sp_h->value(), 42.5);
        QCOMPARE(dlg.params(), sources::shape_params("ellipse", 42.5, 42.5, 0.0));
        // Equal sides turn the ellipse into a circle, whose name carries one diameter instead of
        // two sizes.
        QCOMPARE(sources::shape_name(dlg.params()), std::string("Krug Ø42.5"));
        dlg.cb_same->setChecked(false);
        QVERIFY(dlg.sp_h->isEnabled());
        // Once the box is cleared the height is free again, and switching back to the rectangle
        // must keep the 20.
        dlg.sp_h->setValue(20);
        dlg.cb_kind->setCurrentIndex(0);
        QVERIFY(dlg.sp_r->isEnabled());
        QCOMPARE(dlg.params()["h"], 20.0);
    }

    void record_is_shown_and_an_unknown_kind_is_the_first() {
        // The record has no field for the tick box; the dialog works it out from the equal sides,
        // 80 and 80.
        const ShapeDialog circle(nullptr, sources::shape_params("ellipse", 80, 80));
        QCOMPARE(circle.cb_kind->currentIndex(), 1);
        QVERIFY(circle.cb_same->isChecked());
        QVERIFY(!circle.sp_h->isEnabled());
        QVERIFY(!circle.sp_r->isEnabled());
        // The unknown kind falls back to the rectangle, but the record's own width and height are
        // kept. The missing radius is read as 0.
        const ShapeDialog odd(nullptr, ordered_json{{"kind", "star"}, {"w", 12.0}, {"h", 7.0}});
        QCOMPARE(odd.cb_kind->currentIndex(), 0);
        QCOMPARE(odd.sp_r->value(), 0.0);
        QCOMPARE(odd.params(), sources::shape_params("rect", 12.0, 7.0, 0.0));
    }

    void accepting_stores_the_sizes_and_cancel_stores_nothing() {
        {
            ShapeDialog dlg(nullptr);
            dlg.sp_w->setValue(30);
            dlg.sp_h->setValue(15);
            dlg.sp_r->setValue(4);
            dlg.reject();
        }
        // Checked before any dialog is accepted, so a key found here could only come from the
        // rejected one.
        QVERIFY(!app_settings().contains("shape_w"));
        {
            ShapeDialog dlg(nullptr);
            dlg.sp_w->setValue(30);
            dlg.sp_h->setValue(15);
            dlg.sp_r->setValue(4);
            // click() works on a button that was never shown, so this test needs no window on
            // screen.
            dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        QCOMPARE(app_settings().value("shape_w").toDouble(), 30.0);
        QCOMPARE(app_settings().value("shape_h").toDouble(), 15.0);
        QCOMPARE(app_settings().value("shape_r").toDouble(), 4.0);
        // The next dialog starts from them, with a rectangle; equal stored sides tick the box.
        app_settings().setValue("shape_h", 30.0);
        // The stored width is 30 and the height was just set to 30 as well, so the box comes up
        // ticked.
        const ShapeDialog next(nullptr);
        QCOMPARE(next.cb_kind->currentIndex(), 0);
        QCOMPARE(next.sp_w->value(), 30.0);
        QCOMPARE(next.sp_r->value(), 4.0);
        QVERIFY(next.cb_same->isChecked());
    }

    void stored_values_go_through_the_fields() {
        // The width is cut to the field's maximum. The text "wide" is no number and gives the
        // default height of 50, not the minimum of 0.1. The radius 2.25 is rounded to one decimal,
        // 2.3.
        app_settings().setValue("shape_w", 99999.0);
        app_settings().setValue("shape_h", "wide");
        app_settings().setValue("shape_r", 2.25);
        const ShapeDialog dlg(nullptr);
        QCOMPARE(dlg.sp_w->value(), 10000.0);
        QCOMPARE(dlg.sp_h->value(), 50.0);
        QCOMPARE(dlg.sp_r->value(), 2.3);
    }
};

// The moc output has to follow the class, since Q_OBJECT is used in a source file and not in a
// header.
QTEST_MAIN(TestShapeDialog)
#include "test_shape_dialog.moc"
