// The cut settings box, the re-plan after edits, the path preview and the G-code export.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cmath>
#include <memory>

#include "canvas.h"
#include "cut_job.h"
#include "cut_settings.h"
#include "gcode.h"
#include "gcode_dialog.h"
#include "grbl.h"
#include "kerf.h"
#include "main_window.h"
#include "planner.h"
#include "preview_answers.h"
#include "sim_grbl.h"

namespace {

// The info label must show this exact text whenever the plan has no segments, both before a first
// object is added and after the last one is deleted.
const QString EMPTY_PLAN = "Otvori SVG ili DXF crtez za da pocnes.";

// The ring repeats its first point at the end, so it is closed and its outline is exactly four
// sides long. It begins at the local origin; x and y then move the object. A square at 0,0
// therefore has a corner right on the default start point.
geometry::CutObject square_at(const std::string& name, double side, double x, double y) {
    geometry::CutObject o(name, {{{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}}});
    o.x = x;
    o.y = y;
    return o;
}

// Gives the newest console line. Tests read it after an export to find the success message, or
// compare it before and after to show that nothing was logged.
QString last_log(const MainWindow& w) { return w.console->document()->lastBlock().text(); }

// A file that cannot be opened gives the same empty array as an empty file, so a test that
// compares two files must also check that one of them has content.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the geometry functions give for these objects and settings: kerf per object, the
// plan, the G-code lines, one line feed after each.
QByteArray expected_file(const std::vector<geometry::CutObject>& objs, double kerf, const geometry::Point& start,
                         bool return_home, double feed, double dwell, const std::string& start_code,
                         const std::string& end_code) {
    geometry::Polys all;
    for (const auto& o : objs) {
        // A zero kerf skips apply_kerf and takes the outline as it stands. Any other value,
        // negative included, goes through the offset, one object at a time.
        const geometry::Polys w = kerf != 0.0 ? geometry::apply_kerf(o.world(), kerf) : o.world();
        all.insert(all.end(), w.begin(), w.end());
    }
    // The mode and the last argument are fixed at the box's defaults, "auto" and 10. The result
    // matches an export only while the test leaves those two fields alone.
    const geometry::CutPath segs = geometry::plan_path(all, start, return_home, "auto", 10.0);
    QByteArray out;
    for (const std::string& line : geometry::make_gcode(segs, feed, dwell, start_code, end_code))
        out += QByteArray::fromStdString(line) + '\n';
    return out;
}

// Reaches the form through the feed field's parent, as the box itself is not held by name here. A
// parent that is not a group box, or a layout of another type, gives null, which the caller has to
// check.
QFormLayout* cut_form(const MainWindow& w) {
    auto* box = qobject_cast<QGroupBox*>(w.cut->sp_feed->parentWidget());
    return box ? qobject_cast<QFormLayout*>(box->layout()) : nullptr;
}

}  // namespace

// Qt Test runs init and cleanup around each test function, and around each row of a data-driven
// one, so every case starts with a fresh window at its default values. Dialogs are answered by the
// Answers object: a test sets the file or save path beforehand, runs the action, then reads the
// recorded captions and messages. Edits start the preview timer, and a test either calls settle()
// to plan at once or waits on the event loop.
class TestCutSettings : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    // Shared by all the tests of a run, unlike the window. A file that one test exports is still
    // there for the next, so a test that needs a name to be free must remove it first.
    QTemporaryDir out_dir;
    std::unique_ptr<MainWindow> w;
    Answers* ask = nullptr;

    // Runs any pending re-plan now.
    void settle() {
        // With no re-plan pending this does nothing. Stopping the timer first keeps the same plan
        // from running again later, and since update_preview is called directly, no timeout signal
        // is emitted for a spy to count.
        if (w->preview->preview_timer->isActive()) {
            w->preview->preview_timer->stop();
            w->preview->update_preview();
        }
    }

 private slots:
    // Runs once, before init builds the first window, so that no window is made with the settings
    // still pointing elsewhere.
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        w = std::make_unique<MainWindow>();
        // The raw pointer is taken before the move, because the window owns the object afterwards.
        // It is valid until cleanup destroys the window, and the next init sets it again.
        auto answers = std::make_unique<Answers>();
        ask = answers.get();
        w->dialogs = std::move(answers);
    }
    void cleanup() { w.reset(); }

    void box_fields_and_defaults();
    void box_rows_and_tooltips();
    void mode_enables_the_travel_line_data();
    void mode_enables_the_travel_line();
    void empty_plan_draws_the_start_marker_only();
    void burst_of_edits_plans_once();
    void job_trace_cleared_only_without_a_job();
    void estimate_follows_the_controllers_motion();
    void length_rounds_halves_to_even_data();
    void length_rounds_halves_to_even();
    void fmt_time_cases_data();
    void fmt_time_cases();
    void outside_warning_threshold_data();
    void outside_warning_threshold();
    void cut_record_round_trip_and_clamping();
    void area_fields_resize_the_canvas();
    void preview_splits_cut_from_leads();
    void export_with_nothing_asks_for_no_file();
    void exported_bytes_match_the_geometry();
    void export_equals_the_command_line_cutter();
    void failed_export_warns_and_logs_nothing_data();
    void failed_export_warns_and_logs_nothing();
    void export_onto_what_is_not_a_plain_file_data();
    void export_onto_what_is_not_a_plain_file();
    void code_dialog_keeps_texts_on_ok_only();
};

void TestCutSettings::box_fields_and_defaults() {
    // The table below fills this by position, so the order of the members matters: minimum,
    // maximum, default, step, decimals, suffix.
    struct Field {
        QDoubleSpinBox* f;
        double min, max, value, step;
        int decimals;
        QString suffix;
    };
    const Field fields[] = {
        {w->cut->sp_margin, 0, 1000, 10, 1, 1, " mm"},  {w->cut->sp_feed, 1, 10000, 300, 10, 0, " mm/min"},
        {w->cut->sp_kerf, -10, 10, 0, 0.1, 2, " mm"},   {w->cut->sp_sx, -10000, 10000, 0, 1, 2, " mm"},
        {w->cut->sp_sy, -10000, 10000, 0, 1, 2, " mm"}, {w->cut->sp_dwell, 0, 120, 0, 1, 1, " s"},
        {w->cut->sp_aw, 10, 10000, 600, 10, 0, " mm"},  {w->cut->sp_ah, 10, 10000, 400, 10, 0, " mm"},
    };
    for (const Field& r : fields) {
        QCOMPARE(r.f->minimum(), r.min);
        QCOMPARE(r.f->maximum(), r.max);
        QCOMPARE(r.f->value(), r.value);
        QCOMPARE(r.f->singleStep(), r.step);
        QCOMPARE(r.f->decimals(), r.decimals);
        QCOMPARE(r.f->suffix(), r.suffix);
        // With keyboard tracking off, a typed number is reported when the edit is finished.
        // Otherwise typing 300 would also report 3 and 30 on the way.
        QVERIFY(!r.f->keyboardTracking());
    }
    QCOMPARE(w->cut->cb_mode->count(), 3);
    QCOMPARE(w->cut->cb_mode->itemText(0), QString("Avtomatski (najkratok pat)"));
    QCOMPARE(w->cut->cb_mode->itemData(2).toString(), QString("bottom"));
    QVERIFY(w->cut->cb_return->isChecked());
    QVERIFY(w->cut->sp_kerf->toolTip().startsWith("Sirina na rezot sto ja topi zicata.\nPozitivno:"));
    QVERIFY(w->cut->lbl_info->wordWrap());
    // Export stays enabled with nothing on the canvas; the empty case is answered with a message
    // by export_gcode.
    QVERIFY(w->a_export->isEnabled());
}

void TestCutSettings::box_rows_and_tooltips() {
    QFormLayout* form = cut_form(*w);
    QVERIFY(form);
    QCOMPARE(qobject_cast<QGroupBox*>(form->parentWidget())->title(), QString("Postavki za secenje"));
    // Each row: its label (empty for a whole-width row) and its widget, in this order.
    QStringList rows;
    // Turns each row into one string, so a single list comparison checks the labels, the widgets
    // and their order. A spin box or combo box adds nothing to its label, while a button or check
    // box adds its own text in brackets.
    for (int i = 0; i < form->rowCount(); ++i) {
        const QLayoutItem* label = form->itemAt(i, QFormLayout::LabelRole);
        const QLayoutItem* field = form->itemAt(i, QFormLayout::FieldRole);
        // A widget that spans the whole row is not stored under the field role, so the spanning
        // role is tried next.
        if (!field) field = form->itemAt(i, QFormLayout::SpanningRole);
        const auto* l = label ? qobject_cast<const QLabel*>(label->widget()) : nullptr;
        QWidget* f = field ? field->widget() : nullptr;
        QString row = l ? l->text() : QString();
        // The info label is recognised by its pointer because its text changes with every plan.
        if (f == w->cut->lbl_info)
            row += "[info]";
        else if (auto* b = qobject_cast<QPushButton*>(f))
            row += "[" + b->text() + "]";
        else if (auto* c = qobject_cast<QCheckBox*>(f))
            row += "[" + c->text() + "]";
        rows << row;
    }
    QCOMPARE(rows, (QStringList{"Nacin:", "Linija za premin:", "Brzina:", "Kerf (rez):", "Start X:", "Start Y:",
                                "Pauza na start:", "[Vrati se na start po istiot rez]",
                                "Povrsina sirina:", "Povrsina visina:", "[Start / kraj G-kod...]", "[info]"}));

    const struct {
        QWidget* f;
        QString tip;
    } tips[] = {
        {w->cut->cb_mode,
         "Avtomatski: zicata odi od parce do parce po najkratkiot pat.\n"
         "Sekoja bukva posebno: zicata se dvizi po linija nad (ili pod) crtezot,\n"
         "nadvor od stiroporot, se spusta do bukvata, ja sece i izleguva po istiot pat."},
        {w->cut->sp_margin, "Kolku e oddalecena linijata za premin od crtezot.\nTreba da bide nadvor od stiroporot."},
        {w->cut->sp_kerf,
         "Sirina na rezot sto ja topi zicata.\n"
         "Pozitivno: rezot odi nadvor od formata (parceto ja zadrzuva tocnata mera).\n"
         "Negativno: rezot odi navnatre (za dupki / kalapi)."},
        {w->cut->sp_dwell, "Cekanje na start pozicija pred da pocne secenjeto (zagrevanje na zica)."},
    };
    for (const auto& t : tips) QCOMPARE(t.f->toolTip(), t.tip);
    QStringList texts;
    // Text and data are joined with "=", so an entry whose visible text is paired with the wrong
    // mode key fails even if both lists are complete.
    for (int i = 0; i < w->cut->cb_mode->count(); ++i)
        texts << w->cut->cb_mode->itemText(i) + "=" + w->cut->cb_mode->itemData(i).toString();
    QCOMPARE(texts, (QStringList{"Avtomatski (najkratok pat)=auto", "Sekoja bukva posebno - vlez od gore=top",
                                 "Sekoja bukva posebno - vlez od dole=bottom"}));
}

void TestCutSettings::mode_enables_the_travel_line_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("auto") << "auto" << false;
    QTest::newRow("top") << "top" << true;
    QTest::newRow("bottom") << "bottom" << true;
}

void TestCutSettings::mode_enables_the_travel_line() {
    QFETCH(QString, mode);
    QFETCH(bool, enabled);
    // A fresh window is in automatic mode, where the travel line distance has no use and its field
    // is disabled.
    QVERIFY(!w->cut->sp_margin->isEnabled());
    // Start from another mode, so that the change to the row's mode is a real one.
    w->cut->cb_mode->setCurrentIndex(w->cut->cb_mode->findData(mode == "auto" ? "top" : "auto"));
    // The first mode change may have started the timer. Stopping it here means that the active
    // timer checked at the end comes from the change under test.
    w->preview->preview_timer->stop();
    w->cut->cb_mode->setCurrentIndex(w->cut->cb_mode->findData(mode));
    QCOMPARE(w->cut->sp_margin->isEnabled(), enabled);
    QVERIFY(w->preview->preview_timer->isActive());
}

void TestCutSettings::empty_plan_draws_the_start_marker_only() {
    QCOMPARE(w->preview->preview_timer->interval(), 60);
    QVERIFY(w->preview->preview_timer->isSingleShot());
    // Construction leaves the first plan to the event loop, so this waits for it instead of
    // checking at once.
    QTRY_COMPARE(w->cut->lbl_info->text(), EMPTY_PLAN);  // the first plan after construction
    // Every re-plan restarts the title refresh.
    QVERIFY(w->preview->title_timer->isActive());
    QCOMPARE(w->preview->title_timer->interval(), 700);
    QVERIFY(w->preview->title_timer->isSingleShot());
    QVERIFY(w->preview->segs.empty());
    QVERIFY(w->cut_item->path().isEmpty());
    QVERIFY(w->lead_item->path().isEmpty());
    w->cut->sp_sx->setValue(20);
    settle();
    // The marker must be centred on the start point and 6 mm wide, so with start X at 20 it spans
    // 17 to 23.
    const QRectF mark = w->start_item->path().boundingRect();
    QVERIFY(std::abs(mark.center().x() - 20) < 1e-9);
    QVERIFY(std::abs(mark.width() - 6) < 1e-9);
}

void TestCutSettings::burst_of_edits_plans_once() {
    // Finishes the window's first plan, and the next settle finishes the one for the new square,
    // so that the spy sees timeouts from the burst alone.
    settle();
    w->objects->_add_object(square_at("s", 50, 100, 100));
    settle();
    QSignalSpy plans(w->preview->preview_timer, &QTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 20; ++i) {
        w->cut->sp_sx->setValue(i);
        // Gives the timer a chance to fire between edits. All 20 edits must fit in 50 ms, which is
        // less than the 60 ms interval, so no timeout can fall inside the burst.
        QCoreApplication::processEvents();
    }
    // The burst must come quicker than the re-plan delay for the count to mean anything; a
    // machine too loaded for that has nothing to tell here.
    if (clock.elapsed() >= 50) QSKIP("the 20 edits took longer than the re-plan delay on this machine");
    // This passes as soon as the count reaches 1, so the check that the timer is idle is needed as
    // well to rule out a second plan.
    QTRY_COMPARE(plans.count(), 1);
    QVERIFY(!w->preview->preview_timer->isActive());         // nothing else pending
    QCOMPARE(w->preview->segs.front().pts.front().x, 20.0);  // planned from the last value
}

void TestCutSettings::job_trace_cleared_only_without_a_job() {
    settle();
    QPainterPath drawn;
    drawn.moveTo(0, 0);
    drawn.lineTo(10, 10);
    // The trace is held twice, as points in the job and as a drawn path on the canvas. Both are
    // filled by hand, without running a job, and both must be cleared together.
    w->job->trace = {{0, 0}, {10, 10}};
    w->trace_item->setPath(drawn);
    // While the job runs, edits re-plan the preview but leave its trace alone.
    w->job->job_running = true;
    w->preview->schedule_preview();
    QCOMPARE(w->job->trace.size(), size_t(2));
    QVERIFY(!w->trace_item->path().isEmpty());
    QVERIFY(w->preview->preview_timer->isActive());
    // The first re-plan after the job clears it.
    w->job->job_running = false;
    w->preview->schedule_preview();
    // Checked without settling: the trace goes as soon as the re-plan is scheduled, not when it
    // runs.
    QVERIFY(w->job->trace.empty());
    QVERIFY(w->trace_item->path().isEmpty());
}

void TestCutSettings::estimate_follows_the_controllers_motion() {
    // A 375 mm square entered at its corner: 1500 mm of cut at 300 mm/min plus 30 s of dwell. On
    // GRBL's defaults, speeding up, stopping and three right angles taken at 0.58 mm/s add 1.7 s.
    w->objects->_add_object(square_at("s", 375, 0, 0));
    // With the return off and both the start point and the square's corner at 0,0, the plan
    // consists of the four sides alone, with no lead to add to the length.
    w->cut->cb_return->setChecked(false);
    w->cut->sp_dwell->setValue(30);
    settle();
    // 1500 mm at 300 mm/min is 300 s; with 30 s of dwell and 1.7 s for the motion that makes 331.7
    // s, shown as 5:32.
    QCOMPARE(w->cut->lbl_info->text(), QString("Dolzina na rez: 1500 mm<br>Proceneto vreme: ~5:32<br>"
                                               "<span style='color:#ef5350'>━ rez po formata</span> &nbsp; "
                                               "<span style='color:#ffa726'>╍ vlez / vrakjanje</span>"));

    // The dwell alone re-plans nothing; the next re-plan takes it.
    w->cut->sp_dwell->setValue(90);
    QVERIFY(!w->preview->preview_timer->isActive());
    QVERIFY(w->cut->lbl_info->text().contains("~5:32<br>"));
    // Half the feed doubles the cutting time to 600 s. The changed dwell of 90 s is now taken as
    // well, giving 690 s or 11:30, and the motion adds the last second.
    w->cut->sp_feed->setValue(150);
    settle();
    QVERIFY(w->cut->lbl_info->text().contains("~11:31<br>"));

    // A controller that reaches its speed at once cuts in length over feed: 600 s and the dwell.
    const machine::SimMotion instant{.accel_x = 1e6, .accel_y = 1e6};
    // Attaching or closing a port must refresh the estimate without any edit. The text is awaited
    // through the event loop rather than by settle(), and closing the port brings back the default
    // motion and its extra second.
    w->grbl->attach_port(std::make_unique<machine::SimSerial>(1.0, machine::SimClock{}, instant), "SIM", 115200);
    QTRY_VERIFY(w->cut->lbl_info->text().contains("~11:30<br>"));
    w->grbl->close_port();
    QTRY_VERIFY(w->cut->lbl_info->text().contains("~11:31<br>"));
}

void TestCutSettings::length_rounds_halves_to_even_data() {
    // Squares entered at their corner: the cut is exactly four sides long.
    QTest::addColumn<double>("side");
    QTest::addColumn<QString>("shown");
    // Four times 375.125 is 1500.5. The sides are multiples of 1/16, which a double holds exactly,
    // so the halves are true ties and not values slightly to one side.
    QTest::newRow("1500.5 mm, down to even") << 375.125 << "1500";
    QTest::newRow("1501.5 mm, up to even") << 375.375 << "1502";
    QTest::newRow("1500.75 mm") << 375.1875 << "1501";
}

void TestCutSettings::length_rounds_halves_to_even() {
    QFETCH(double, side);
    QFETCH(QString, shown);
    w->objects->_add_object(square_at("s", side, 0, 0));
    w->cut->cb_return->setChecked(false);
    settle();
    // Confirms the length before looking at the text, so that a failure below points to the
    // rounding and not to the plan.
    QCOMPARE(geometry::path_length(w->preview->segs), 4 * side);
    QVERIFY2(w->cut->lbl_info->text().startsWith("Dolzina na rez: " + shown + " mm<br>"),
             qPrintable(w->cut->lbl_info->text()));
}

void TestCutSettings::fmt_time_cases_data() {
    QTest::addColumn<double>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("5.5 min") << 5.5 << "5:30";
    // Hours appear from 60 minutes on, and the minutes are then padded to two digits: 61.5 min is
    // 1 h, 1 min and 30 s.
    QTest::newRow("61.5 min") << 61.5 << "1:01:30";
    QTest::newRow("half a minute") << 0.5 << "0:30";
    QTest::newRow("nothing") << 0.0 << "0:00";
    // The total must be rounded before it is split into minutes and seconds; splitting first would
    // give 0:60.
    QTest::newRow("59.6 s rounds up to a minute") << 59.6 / 60 << "1:00";
    QTest::newRow("exactly one hour") << 60.0 << "1:00:00";
    // 0.5 s lies between 0 and 1 and goes to the even 0; 1.5 s in the next row goes to the even 2.
    QTest::newRow("half second to even, down") << 0.5 / 60 << "0:00";
    QTest::newRow("half second to even, up") << 1.5 / 60 << "0:02";
}

void TestCutSettings::fmt_time_cases() {
    QFETCH(double, minutes);
    QFETCH(QString, text);
    QCOMPARE(fmt_time(minutes), text);
}

void TestCutSettings::outside_warning_threshold_data() {
    QTest::addColumn<double>("start_x");
    QTest::addColumn<double>("start_y");
    QTest::addColumn<bool>("warns");
    QTest::newRow("inside") << 0.0 << 0.0 << false;
    // The start fields have two decimals, so 0.01 is the smallest step outside that can be
    // entered. It is still tolerated, and 0.02 is the first value that warns.
    QTest::newRow("0.01 left of the area") << -0.01 << 0.0 << false;
    QTest::newRow("0.02 left of the area") << -0.02 << 0.0 << true;
    QTest::newRow("0.01 below the area") << 0.0 << -0.01 << false;
    QTest::newRow("0.02 below the area") << 0.0 << -0.02 << true;
    // The default area is 400 mm high, so 450 lies past its far edge. The other rows test the
    // edges at zero.
    QTest::newRow("above the area") << 0.0 << 450.0 << true;
}

void TestCutSettings::outside_warning_threshold() {
    QFETCH(double, start_x);
    QFETCH(double, start_y);
    QFETCH(bool, warns);
    // The square covers 100 to 150 on both axes, well inside the 600 by 400 area, so a warning can
    // only come from the start point.
    w->objects->_add_object(square_at("s", 50, 100, 100));
    w->cut->sp_sx->setValue(start_x);
    w->cut->sp_sy->setValue(start_y);
    settle();
    // An empty plan shows a different text without the warning, which would make the rows that
    // expect none pass for the wrong reason.
    QVERIFY(!w->preview->segs.empty());
    QCOMPARE(w->cut->lbl_info->text().endsWith(
                 "<br><b style='color:#ff5252'>⚠ Del od patot e nadvor od rabotnata povrsina!</b>"),
             warns);
}

void TestCutSettings::cut_record_round_trip_and_clamping() {
    const nlohmann::ordered_json d = w->cut->_cut_dict();
    QStringList keys;
    // ordered_json keeps the keys in the order they were inserted, so the comparison fixes their
    // order as well as their names.
    for (const auto& [k, v] : d.items()) keys << QString::fromStdString(k);
    QCOMPARE(keys, (QStringList{"feed", "kerf", "start_x", "start_y", "dwell", "return_home", "mode", "margin",
                                "area_w", "area_h", "start_code", "end_code"}));
    QCOMPARE(d["feed"].get<double>(), 300.0);
    QCOMPARE(d["mode"].get<std::string>(), std::string("auto"));

    // A partial record with awkward values: the feed is above its maximum of 10000, and the kerf
    // has three decimals for a field with two.
    w->cut->_apply_cut({{"feed", 25000}, {"mode", "bottom"}, {"kerf", 0.456}, {"start_code", "M3 S1000"}});
    QCOMPARE(w->cut->sp_feed->value(), 10000.0);  // clamped
    QCOMPARE(w->cut->sp_kerf->value(), 0.46);     // rounded to the field's decimals
    QVERIFY(w->cut->sp_margin->isEnabled());
    QCOMPARE(w->cut->start_code, QString("M3 S1000"));
    QCOMPARE(w->cut->sp_aw->value(), 600.0);  // missing keys keep their values

    // The mode was "bottom" before this, so index 0 shows that an unknown mode falls back to
    // automatic instead of keeping the old choice.
    w->cut->_apply_cut({{"mode", "sideways"}, {"return_home", false}, {"area_w", 1200}});
    QCOMPARE(w->cut->cb_mode->currentIndex(), 0);
    QVERIFY(!w->cut->sp_margin->isEnabled());
    QVERIFY(!w->cut->cb_return->isChecked());
    // The record gives the width alone; the height keeps its 400, and the canvas follows at once.
    QCOMPARE(w->canvas->area, QSizeF(1200, 400));

    const nlohmann::ordered_json again = w->cut->_cut_dict();
    // The record is written from the fields, so it holds the clamped feed and not the 25000 that
    // was loaded.
    QCOMPARE(again["feed"].get<double>(), 10000.0);
    QCOMPARE(again["return_home"].get<bool>(), false);
    QCOMPARE(again["start_code"].get<std::string>(), std::string("M3 S1000"));
}

void TestCutSettings::area_fields_resize_the_canvas() {
    w->cut->sp_aw->setValue(800);
    w->cut->sp_ah->setValue(300);
    QCOMPARE(w->canvas->area, QSizeF(800, 300));
    QVERIFY(w->preview->preview_timer->isActive());
    // New objects centre on the new area.
    ask->files = {data_file("square_40.svg")};
    w->open_files();
    // Half the area less half the 40 mm side: 400 - 20 = 380 across and 150 - 20 = 130 up.
    QVERIFY(std::abs(w->objects->items[0]->obj.x - 380) < 1e-6);
    QVERIFY(std::abs(w->objects->items[0]->obj.y - 130) < 1e-6);
}

void TestCutSettings::preview_splits_cut_from_leads() {
    w->objects->_add_object(square_at("a", 40, 100, 100));
    w->objects->_add_object(square_at("b", 40, 300, 100));
    settle();
    double cut = 0, lead = 0;
    // Adds up the lengths by segment kind: cuts go to one sum, and everything else counts as lead.
    for (const geometry::Segment& s : w->preview->segs)
        (s.kind == geometry::SegKind::cut ? cut : lead) += geometry::path_length({s});
    // Two squares with four 40 mm sides give at least 320 mm of cut. As they stand apart, some
    // lead must join them.
    QVERIFY(cut > 320 - 1e-6);
    QVERIFY(lead > 0);
    // Each canvas item must carry its own kind alone, whereas the length in the info text is that
    // of the whole path, leads included.
    QCOMPARE(w->cut_item->path().length(), cut);
    QVERIFY(std::abs(w->lead_item->path().length() - lead) < 1e-6);
    QVERIFY(w->cut->lbl_info->text().startsWith(
        QString("Dolzina na rez: %1 mm").arg(geometry::path_length(w->preview->segs), 0, 'f', 0)));

    // Deleting the objects empties the preview again.
    w->objects->items[0]->setSelected(true);
    w->objects->items[1]->setSelected(true);
    w->objects->delete_selected();
    settle();
    QVERIFY(w->cut_item->path().isEmpty());
    QCOMPARE(w->cut->lbl_info->text(), EMPTY_PLAN);
}

void TestCutSettings::export_with_nothing_asks_for_no_file() {
    w->preview->export_gcode();
    QCOMPARE(ask->infos, QStringList{"Nema sto da se izveze."});
    // The check for an empty plan must come before the save dialog, so the user is not asked for a
    // name that would go unused.
    QCOMPARE(ask->save_asked, 0);
}

void TestCutSettings::exported_bytes_match_the_geometry() {
    const std::vector<geometry::CutObject> objs = {square_at("a", 40, 100, 100), square_at("b", 25, 200, 50)};
    // The window and expected_file get the same objects in the same order, since the order may
    // affect the plan.
    for (const auto& o : objs) w->objects->_add_object(o);
    w->cut->sp_kerf->setValue(0.4);
    w->cut->sp_sx->setValue(10);
    w->cut->sp_sy->setValue(5);
    w->cut->sp_feed->setValue(450);
    w->cut->sp_dwell->setValue(2);
    w->cut->start_code = "M3 S1000\nG4 P1";
    w->cut->end_code = "M5";
    // The save dialog's suggestion is built from this folder and the first object's name, which
    // gives a.nc below.
    w->settings.setValue("last_dir", out_dir.path());
    ask->save_path = out_dir.filePath("job.nc");
    // There is no settle() before this: the edits above may still be waiting for their re-plan,
    // and the export must use the new values all the same.
    w->a_export->trigger();

    QCOMPARE(ask->save_caption, QString("Izvezi G-kod"));
    QCOMPARE(ask->save_dir, out_dir.filePath("a.nc"));  // the first object's name
    QCOMPARE(ask->save_filter, QString("G-kod (*.nc *.gcode *.ngc *.txt)"));
    const QByteArray got = read_all(ask->save_path);
    // The return argument is true because the box is checked by default and this test does not
    // touch it.
    QCOMPARE(got, expected_file(objs, 0.4, {10, 5}, true, 450, 2, "M3 S1000\nG4 P1", "M5"));
    QVERIFY(got.endsWith("\n"));
    // Line ends must be a bare line feed, also between the two lines of the start code.
    QVERIFY(!got.contains('\r'));
    QVERIFY(got.contains("M3 S1000\nG4 P1\n"));
    QCOMPARE(last_log(*w), "G-kodot e zacuvan: " + ask->save_path);
    QVERIFY(ask->warnings.isEmpty());
}

void TestCutSettings::export_equals_the_command_line_cutter() {
#ifndef VOLMARIN_GCODE
    QSKIP("volmarin-gcode is not part of this build");
#else
    const QStringList drawings = {data_file("closed3_open2.svg"), data_file("triangle_60.svg")};
    const QString start_file = out_dir.filePath("start.txt");
    {
        QFile f(start_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written without a final line feed, so that the file holds exactly the text given to the
        // window below.
        f.write("M3 S1000\nG4 P1");
    }
    ask->files = drawings;
    w->open_files();
    QCOMPARE(w->objects->items.size(), size_t(2));
    w->cut->cb_mode->setCurrentIndex(w->cut->cb_mode->findData("top"));
    w->cut->sp_margin->setValue(15);
    w->cut->sp_kerf->setValue(0.4);
    w->cut->sp_feed->setValue(450);
    w->cut->sp_dwell->setValue(2);
    w->cut->sp_sx->setValue(10);
    w->cut->sp_sy->setValue(5);
    w->cut->start_code = "M3 S1000\nG4 P1";
    ask->save_path = out_dir.filePath("window.nc");
    w->preview->export_gcode();
    QVERIFY(ask->warnings.isEmpty());

    const QString cli_out = out_dir.filePath("cli.nc");
    QProcess cli;
    // The options repeat the window's fields, and the area its defaults. The drawings go in the
    // same order as they were opened. No option is passed for the return home, so there the two
    // have to agree by default.
    cli.start(VOLMARIN_GCODE,
              QStringList{"--area", "600,400", "--mode", "top", "--margin", "15", "--kerf", "0.4", "--feed", "450",
                          "--dwell", "2", "--start", "10,5", "--start-code", start_file} +
                  drawings + QStringList{"-o", cli_out});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray window_bytes = read_all(ask->save_path);
    // Two unreadable files would both read as empty and compare equal, so the window's output must
    // be shown to have content first.
    QVERIFY(!window_bytes.isEmpty());
    QCOMPARE(window_bytes, read_all(cli_out));
#endif
}

void TestCutSettings::failed_export_warns_and_logs_nothing_data() {
    QTest::addColumn<QString>("target");  // relative to the output folder
    QTest::addColumn<QString>("start_code");
    // "plain" is made as an ordinary file, so a path beneath it cannot be opened for writing.
    QTest::newRow("folder is a file") << "plain/job.nc"
                                      << "";
    QTest::newRow("non-ASCII start code") << "job.nc"
                                          << "M3 ; жица";
}

void TestCutSettings::failed_export_warns_and_logs_nothing() {
    QFETCH(QString, target);
    QFETCH(QString, start_code);
    {
        QFile plain(out_dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    // Another test exports to this name in the shared folder. A leftover would break the last
    // check here, that a failed export leaves no file.
    QFile::remove(out_dir.filePath("job.nc"));
    w->objects->_add_object(square_at("a", 40, 100, 100));
    w->cut->start_code = start_code;
    ask->save_path = out_dir.filePath(target);
    const QString before = last_log(*w);
    w->preview->export_gcode();
    QCOMPARE(ask->warnings.size(), 1);
    const QString head = "Ne mozam da go zacuvam G-kodot:\n" + ask->save_path + "\n\n";
    // The size check demands some reason after the fixed heading, without tying the test to its
    // wording.
    QVERIFY2(ask->warnings[0].startsWith(head) && ask->warnings[0].size() > head.size(), qPrintable(ask->warnings[0]));
    QCOMPARE(last_log(*w), before);
    QVERIFY(!QFile::exists(ask->save_path));
}

void TestCutSettings::export_onto_what_is_not_a_plain_file_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // the end of the warning; empty when the export goes through
    // Writing must follow the link. Replacing it with a new file would leave the target with its
    // old content.
    QTest::newRow("link: kept, its target written") << "link"
                                                    << "";
    QTest::newRow("read-only file: refused") << "read-only"
                                             << ": fajlot e samo za citanje";
    QTest::newRow("null device: written through") << "null"
                                                  << "";
    // This device accepts being opened but fails each write for lack of space, so the error has to
    // be caught while writing or closing.
    QTest::newRow("full device: the system's reason") << "full"
                                                      << ": No space left on device";
}

void TestCutSettings::export_onto_what_is_not_a_plain_file() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString target = dir.filePath("target.nc");
    // The read-only row exports onto the target itself, the link row onto a link beside it, and
    // the device rows onto null.nc or full.nc.
    const QString chosen = kind == "link"        ? dir.filePath("link.nc")
                           : kind == "read-only" ? target
                                                 : dir.filePath(kind + ".nc");
    if (kind == "link" || kind == "read-only") {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\n");
        old.close();
        // The link's target is a relative name, resolved from the folder of the link, which is
        // also where target.nc lies.
        if (kind == "link") QVERIFY(QFile::link("target.nc", chosen));
        if (kind == "read-only") QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (::mknod(chosen.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, kind == "null" ? 3 : 7)) != 0) {
        // Making a device node needs a privilege that an ordinary user lacks. The numbers used are
        // Linux's own: major 1 with minor 3 for null and 7 for full.
        QSKIP("cannot make a device node here");
    }
    w->objects->_add_object(square_at("a", 40, 100, 100));
    ask->save_path = chosen;
    w->preview->export_gcode();

    if (reason.isEmpty()) {
        // value(0) gives an empty string when the list is empty, where an index would be out of
        // range.
        QVERIFY2(ask->warnings.isEmpty(), qPrintable(ask->warnings.value(0)));
    } else {
        QCOMPARE(ask->warnings.size(), 1);
        QVERIFY2(ask->warnings[0].endsWith(reason), qPrintable(ask->warnings[0]));
    }
    // The expected content is built from the window's own plan, so this test is about where the
    // bytes go and not about the path.
    const QByteArray job = QByteArray::fromStdString(geometry::gcode_file_text(w->preview->make_gcode()));
    if (kind == "link") QCOMPARE(read_all(target), job);
    if (kind == "read-only") QCOMPARE(read_all(target), QByteArray("old\n"));
    QCOMPARE(QFileInfo(chosen).isSymLink(), kind == "link");
    struct stat st {};
    // lstat looks at the name itself without following a link. A device must still be a character
    // device, which it would not be if the export had put a regular file in its place.
    QCOMPARE(::lstat(chosen.toLocal8Bit().constData(), &st), 0);
    if (kind == "null" || kind == "full") QVERIFY(S_ISCHR(st.st_mode));
    QVERIFY(!QFile::exists(target + ".tmp"));
}

void TestCutSettings::code_dialog_keeps_texts_on_ok_only() {
    GcodeDialog probe(nullptr, "A", "B");
    QCOMPARE(probe.windowTitle(), QString("Start / kraj G-kod"));
    QCOMPARE(probe.size(), QSize(450, 380));
    QStringList labels;
    for (const QLabel* l : probe.findChildren<QLabel*>()) labels << l->text();
    QCOMPARE(labels, (QStringList{"G-kod na pocetok (pr. vklucuvanje na zica so M3 S1000):",
                                  "G-kod na kraj (pr. M5 za isklucuvanje):"}));
    QCOMPARE(probe.start->toPlainText(), QString("A"));
    QCOMPARE(probe.end->toPlainText(), QString("B"));

    // Lets the window's first plan finish, so that the timer check at the end can show that the
    // dialog started nothing.
    settle();
    w->cut->start_code = "M3";
    w->cut->end_code = "M5";
    // Must be called before edit_codes(), which blocks in the modal dialog. The queued call runs
    // inside the dialog's own event loop, finds it as the active modal widget, edits both texts
    // and closes it.
    auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dlg = qobject_cast<GcodeDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->start->setPlainText("M3 S500");
            dlg->end->setPlainText("M5\nG0 X0");
            // Both texts are changed before either answer, so a cancel has real edits to discard.
            ok ? dlg->accept() : dlg->reject();
        });
    };
    answer(false);
    w->cut->edit_codes();
    QCOMPARE(w->cut->start_code, QString("M3"));
    answer(true);
    w->cut->edit_codes();
    QCOMPARE(w->cut->start_code, QString("M3 S500"));
    QCOMPARE(w->cut->end_code, QString("M5\nG0 X0"));
    QVERIFY(!w->preview->preview_timer->isActive());  // the codes do not change the path
}

// Makes the QApplication that the widgets need and runs the slots. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestCutSettings)
#include "test_cut_settings.moc"
