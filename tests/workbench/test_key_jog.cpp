// Jogging from the keyboard: the arrow keys on the canvas and the machine box send the jog
// buttons' lines, a held key jogs the next step only once the controller has finished the last,
// Esc cancels, and nothing jogs while a job runs or the controller is not idle. Against a
// scripted controller on a pseudo-terminal, and the simulated controller for the whole round.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QKeyEvent>

#include "canvas.h"
#include "import.h"
#include "machine_test_window.h"
#include "scripted_controller.h"

namespace {

void key(QWidget* target, QEvent::Type type, int k, bool repeat = false) {
    QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(target, &e);
}

void press(QWidget* target, int k, bool repeat = false) { key(target, QEvent::KeyPress, k, repeat); }
void release(QWidget* target, int k) { key(target, QEvent::KeyRelease, k); }

}  // namespace

class TestKeyJog : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<ScriptedController> ctl;
    std::unique_ptr<MainWindow> w;
    AnsweringDialogs* dialogs = nullptr;

    bool wait_reports(int n) { return wait_status_reports(*w, n); }

    int jog_lines() const { return ctl->lines_with("$J="); }

    // The window has seen the scripted controller report `state`.
    bool reach(const std::string& state) {
        ctl->set_state(state);
        return QTest::qWaitFor([&] { return w->grbl->state() == QString::fromStdString(state); }, 5000) &&
               wait_reports(1);
    }

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        ctl = std::make_unique<ScriptedController>();
        w = std::make_unique<MainWindow>();
        dialogs = &install_dialogs(*w);
    }
    void cleanup() {
        w.reset();
        ctl.reset();
    }

    void arrow_keys_send_the_jog_buttons_lines_data();
    void arrow_keys_send_the_jog_buttons_lines();
    void held_key_repeats_after_the_step_completes();
    void held_key_goes_on_when_steps_end_between_reports();
    void esc_cancels_the_jog_and_the_repeat();
    void nothing_jogs_data();
    void nothing_jogs();
    void held_key_on_the_simulator();
};

void TestKeyJog::arrow_keys_send_the_jog_buttons_lines_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("button");  // in jog_buttons: Y+, X-, X+, Y-
    QTest::addColumn<QString>("step");
    QTest::addColumn<double>("feed");
    QTest::addColumn<bool>("on_canvas");  // else on the machine box's go-to-zero button
    QTest::newRow("right") << int(Qt::Key_Right) << 2 << "10" << 600.0 << true;
    QTest::newRow("left 0.1") << int(Qt::Key_Left) << 1 << "0.1" << 600.0 << true;
    QTest::newRow("up, box") << int(Qt::Key_Up) << 0 << "5" << 1250.0 << false;
    QTest::newRow("down 100, box") << int(Qt::Key_Down) << 3 << "100" << 10.0 << false;
}

void TestKeyJog::arrow_keys_send_the_jog_buttons_lines() {
    QFETCH(int, key);
    QFETCH(int, button);
    QFETCH(QString, step);
    QFETCH(double, feed);
    QFETCH(bool, on_canvas);
    QVERIFY(ctl->connect(*w));
    w->machine->cb_step->setCurrentText(step);
    w->machine->sp_jogf->setValue(feed);
    w->machine->jog_buttons[std::size_t(button)]->click();
    QTRY_COMPARE(jog_lines(), 1);
    QVERIFY(reach("Idle"));

    QWidget* target = on_canvas ? static_cast<QWidget*>(w->canvas) : w->machine->b_gozero;
    press(target, key);
    release(target, key);
    QTRY_COMPARE(jog_lines(), 2);
    const std::vector<std::string> lines = ctl->peer.lines();
    QCOMPARE(lines[1], lines[0]);
}

void TestKeyJog::held_key_repeats_after_the_step_completes() {
    QVERIFY(ctl->connect(*w));
    w->machine->cb_step->setCurrentText("1");
    press(w->canvas, Qt::Key_Right);
    QTRY_COMPARE(jog_lines(), 1);
    QVERIFY(reach("Jog"));
    // The key's own repeats while the step runs send nothing.
    for (int i = 0; i < 4; ++i) {
        press(w->canvas, Qt::Key_Right, true);
        QVERIFY(wait_reports(1));
    }
    QCOMPARE(jog_lines(), 1);

    // Idle again with the key still down: the next step.
    ctl->set_state("Idle");
    QTRY_COMPARE(jog_lines(), 2);
    QVERIFY(reach("Jog"));
    press(w->canvas, Qt::Key_Right, true);
    release(w->canvas, Qt::Key_Right);
    QVERIFY(reach("Idle"));
    QVERIFY(wait_reports(3));
    QCOMPARE(jog_lines(), 2);
    QCOMPARE(ctl->lines_with("$J=G91 G21 X1.000 Y0.000 F600"), 2);
}

void TestKeyJog::held_key_goes_on_when_steps_end_between_reports() {
    ctl->end_jogs_at_once();
    QVERIFY(ctl->connect(*w));
    press(w->canvas, Qt::Key_Down);
    QTRY_VERIFY(jog_lines() >= 3);
    release(w->canvas, Qt::Key_Down);
    QVERIFY(wait_reports(3));
    const int sent = jog_lines();
    QVERIFY(wait_reports(3));
    QCOMPARE(jog_lines(), sent);
}

void TestKeyJog::esc_cancels_the_jog_and_the_repeat() {
    QVERIFY(ctl->connect(*w));
    press(w->canvas, Qt::Key_Up);
    QTRY_COMPARE(jog_lines(), 1);
    QVERIFY(reach("Jog"));
    press(w->canvas, Qt::Key_Escape);
    QVERIFY(ctl->peer.wait_received([](const std::string& r) { return r.find('\x85') != std::string::npos; },
                                    std::chrono::seconds(5)));
    // The key is still down, but the cancel ended the repeat.
    QVERIFY(reach("Idle"));
    QVERIFY(wait_reports(3));
    QCOMPARE(jog_lines(), 1);
    release(w->canvas, Qt::Key_Up);
    QCOMPARE(ctl->peer.count('\x85'), std::size_t(1));
}

void TestKeyJog::nothing_jogs_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("alarm") << "alarm";
    QTest::newRow("job running") << "job";
    QTest::newRow("another jog running") << "jog";
    QTest::newRow("step list focused") << "list";
}

void TestKeyJog::nothing_jogs() {
    QFETCH(QString, when);
    QVERIFY(ctl->connect(*w));
    QWidget* target = w->canvas;
    if (when == "alarm") QVERIFY(reach("Alarm"));
    if (when == "jog") QVERIFY(reach("Jog"));
    if (when == "list") target = w->machine->cb_step;
    if (when == "job") {
        geometry::CutObject obj("plate", geometry::load_file(VOLMARIN_TEST_DATA "/machine/plate.svg"));
        w->objects->_add_object(std::move(obj));
        w->preview->update_preview();
        ctl->answer_only(8);
        w->job->b_start->click();
        ctl->set_state("Run");
        QVERIFY(w->job->job_running);
        QVERIFY(wait_reports(1));
    }
    const QString step = w->machine->cb_step->currentText();
    press(target, Qt::Key_Up);
    release(target, Qt::Key_Up);
    QVERIFY(wait_reports(3));
    QCOMPARE(jog_lines(), 0);
    // The step list keeps its arrow keys.
    if (when == "list") QCOMPARE(w->machine->cb_step->currentText(), QString("5"));
    if (when != "list") QCOMPARE(w->machine->cb_step->currentText(), step);
    if (when == "job") w->job->stop_job();
}

void TestKeyJog::held_key_on_the_simulator() {
    QVERIFY(connect_sim(*w, 50));
    w->machine->cb_step->setCurrentText("1");
    const QString line = "> $J=G91 G21 X1.000 Y0.000 F600";
    press(w->canvas, Qt::Key_Right);
    QTRY_VERIFY(console_lines(*w).count(line) >= 3);
    release(w->canvas, Qt::Key_Right);
    QTRY_COMPARE(w->grbl->state(), QString("Idle"));
    QVERIFY(wait_reports(3));
    const auto steps = console_lines(*w).count(line);
    // Every step ran to its end before the next went out: the wire stands a whole step on.
    QTRY_COMPARE(w->machine_item->pos(), QPointF(double(steps), 0));
    QVERIFY(wait_reports(3));
    QCOMPARE(console_lines(*w).count(line), steps);
}

QTEST_MAIN(TestKeyJog)
#include "test_key_jog.moc"
