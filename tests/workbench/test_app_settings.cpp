// The window's settings: what an empty or odd store loads, and what a close writes.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTest>

#include "canvas.h"
#include "project_test_window.h"

namespace {

// What the window shows for a settings key, as text.
QString shown(const MainWindow& w, const QString& key) {
    // Spin boxes are read by value and printed by QString::number, so no suffix or trailing zeros
    // appear: 600.0 gives "600" and -0.4 gives "-0.4". The expected texts in the tables below rely
    // on that form.
    const std::pair<const char*, QDoubleSpinBox*> numbers[] = {
        {"feed", w.cut->sp_feed},  {"kerf", w.cut->sp_kerf},   {"start_x", w.cut->sp_sx},
        {"start_y", w.cut->sp_sy}, {"dwell", w.cut->sp_dwell}, {"margin", w.cut->sp_margin},
        {"area_w", w.cut->sp_aw},  {"area_h", w.cut->sp_ah},   {"jog_feed", w.machine->sp_jogf},
    };
    for (const auto& [k, field] : numbers)
        if (key == k) return QString::number(field->value());
    if (key == "return_home") return w.cut->cb_return->isChecked() ? "true" : "false";
    // The mode is compared by the item's data, not its label, so the wording in the combo box can
    // change without touching the tests.
    if (key == "mode") return w.cut->cb_mode->currentData().toString();
    if (key == "baud") return w.machine->cb_baud->currentText();
    if (key == "jog_step") return w.machine->cb_step->currentText();
    if (key == "start_code") return w.cut->start_code;
    if (key == "end_code") return w.cut->end_code;
    // A key that is in a test table but has no branch here ends the run at once, instead of being
    // compared as an empty text that the start_code and end_code rows would accept.
    qFatal("no field for %s", qPrintable(key));
}

}  // namespace

class TestAppSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedSettings> store;

    // Must run before the window under test is built, since the tests expect the value to be
    // loaded by its construction. The local QSettings is destroyed on return, which also hands the
    // value over to the store.
    void put(const QString& key, const QVariant& value) {
        QSettings s("Volmarin", "Volmarin");
        s.setValue(key, value);
    }

 private slots:
    // Qt Test calls this before each data row as well, so a value put by one row is gone for the
    // next.
    void init() { store = std::make_unique<IsolatedSettings>(); }
    void cleanup() { store.reset(); }

    void empty_store_gives_the_defaults_data();
    void empty_store_gives_the_defaults();
    void stored_values_load_data();
    void stored_values_load();
    void stored_area_shows_on_the_canvas();
    void close_writes_what_the_widgets_hold();
};

void TestAppSettings::empty_store_gives_the_defaults_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const std::pair<const char*, const char*> table[] = {
        {"feed", "300"},         {"kerf", "0"},      {"start_x", "0"},    {"start_y", "0"},   {"dwell", "0"},
        {"return_home", "true"}, {"mode", "auto"},   {"margin", "10"},    {"area_w", "600"},  {"area_h", "400"},
        {"baud", "115200"},      {"jog_step", "10"}, {"jog_feed", "600"}, {"start_code", ""}, {"end_code", ""},
    };
    for (const auto& [key, value] : table) QTest::newRow(key) << QString(key) << QString(value);
}

void TestAppSettings::empty_store_gives_the_defaults() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    TestWindow w;
    QCOMPARE(shown(*w.w, key), value);
    // The default mode is auto, and the margin field is enabled only for top and bottom.
    QVERIFY(!w->cut->sp_margin->isEnabled());
}

void TestAppSettings::stored_values_load_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("margin_enabled");
    QTest::newRow("mode top") << "mode" << QVariant("top") << "top" << true;
    QTest::newRow("mode bottom") << "mode" << QVariant("bottom") << "bottom" << true;
    // An unknown mode falls back to auto, so the margin stays disabled too.
    QTest::newRow("unknown mode") << "mode" << QVariant("spiral") << "auto" << false;
    QTest::newRow("known baud") << "baud" << QVariant("9600") << "9600" << false;
    // A rate that the list does not offer selects the default; it is not added to the list.
    QTest::newRow("unknown baud") << "baud" << QVariant("12345") << "115200" << false;
    QTest::newRow("unknown jog step") << "jog_step" << QVariant("7") << "10" << false;
    QTest::newRow("jog step") << "jog_step" << QVariant("0.1") << "0.1" << false;
    // 25000 is over the limit of the field and ends at 10000, not at the default of 300.
    QTest::newRow("feed clamped") << "feed" << QVariant(25000.0) << "10000" << false;
    // Text that is no number gives the default. A plain QVariant conversion would give 0 instead.
    QTest::newRow("feed not a number") << "feed" << QVariant("fast") << "300" << false;
    // The field keeps two decimals, so 0.256 shows as 0.26.
    QTest::newRow("kerf rounded") << "kerf" << QVariant(0.256) << "0.26" << false;
    QTest::newRow("return off") << "return_home" << QVariant(false) << "false" << false;
    QTest::newRow("return not a flag") << "return_home" << QVariant("maybe") << "true" << false;
    QTest::newRow("jog feed") << "jog_feed" << QVariant(1200.0) << "1200" << false;
    QTest::newRow("start code") << "start_code" << QVariant("M3 S1000\nG4 P2") << "M3 S1000\nG4 P2" << false;
}

void TestAppSettings::stored_values_load() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, value);
    QFETCH(bool, margin_enabled);
    put(key, stored);
    TestWindow w;
    QCOMPARE(shown(*w.w, key), value);
    QCOMPARE(w->cut->sp_margin->isEnabled(), margin_enabled);
    // Whatever the store held, a fresh window is an unchanged project.
    QVERIFY(!w->project->is_dirty());
}

void TestAppSettings::stored_area_shows_on_the_canvas() {
    put("area_w", 1000.0);
    put("area_h", 500.0);
    TestWindow w;
    QCOMPARE(w->canvas->area, QSizeF(1000, 500));
}

void TestAppSettings::close_writes_what_the_widgets_hold() {
    {
        // The inner scope destroys the first window before the second is built, so the values can
        // reach the second one only through the store.
        TestWindow w;
        w->cut->sp_feed->setValue(555);
        w->cut->sp_kerf->setValue(-0.4);
        w->cut->sp_sx->setValue(12.5);
        w->cut->sp_sy->setValue(-3);
        w->cut->sp_dwell->setValue(4.5);
        w->cut->cb_return->setChecked(false);
        w->cut->cb_mode->setCurrentIndex(2);
        w->cut->sp_margin->setValue(22);
        w->cut->sp_aw->setValue(800);
        w->cut->sp_ah->setValue(300);
        w->machine->cb_baud->setCurrentText("57600");
        w->machine->cb_step->setCurrentText("50");
        w->machine->sp_jogf->setValue(1500);
        w->cut->start_code = "M3";
        w->cut->end_code = "M5";
        QVERIFY(w->close());
        QSettings s("Volmarin", "Volmarin");
        // The ports depend on the computer that runs the test, so the expected value is taken from
        // the combo box. With no port listed the index is -1 and an empty text is expected.
        const QString port =
            w->machine->cb_port->currentIndex() >= 0 ? w->machine->cb_port->currentData().toString() : QString();
        QCOMPARE(s.value("port").toString(), port);
    }
    TestWindow w;
    const std::pair<const char*, const char*> expected[] = {
        {"feed", "555"},          {"kerf", "-0.4"},   {"start_x", "12.5"},  {"start_y", "-3"},    {"dwell", "4.5"},
        {"return_home", "false"}, {"mode", "bottom"}, {"margin", "22"},     {"area_w", "800"},    {"area_h", "300"},
        {"baud", "57600"},        {"jog_step", "50"}, {"jog_feed", "1500"}, {"start_code", "M3"}, {"end_code", "M5"},
    };
    // The key is passed as the failure message, because a bare check in a loop would not tell
    // which setting differed.
    for (const auto& [key, value] : expected) QVERIFY2(shown(*w.w, key) == value, key);
    QVERIFY(w->cut->sp_margin->isEnabled());
}

QTEST_MAIN(TestAppSettings)
#include "test_app_settings.moc"
