// The feed override in the window, against a scripted controller on a pseudo-terminal: the job
// box's buttons and the canvas keys send GRBL's real-time bytes, the label shows only what the
// controller reports, and a running job's remaining time follows the reported override.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>

#include "canvas.h"
#include "cut_job.h"
#include "feed_override_bar.h"
#include "gcode.h"
#include "import.h"
#include "machine_test_window.h"
#include "motion_time.h"
#include "scripted_controller.h"

namespace {

// A 40 x 30 mm plate with a 10 mm square window at (20, 20), cut from (10, 10).
void add_plate(MainWindow& w, double feed, double dwell) {
    w.cut->sp_feed->setValue(feed);
    w.cut->sp_dwell->setValue(dwell);
    w.cut->sp_sx->setValue(10);
    w.cut->sp_sy->setValue(10);
    geometry::CutObject obj("plate", geometry::load_file(VOLMARIN_TEST_DATA "/machine/plate.svg"));
    obj.x = 20;
    obj.y = 20;
    w.objects->_add_object(std::move(obj));
    w.preview->update_preview();
}

QPushButton* override_button(const MainWindow& w, const QString& text) {
    for (QPushButton* b : w.job->feed_bar->buttons)
        if (b->text() == text) return b;
    return nullptr;
}

// Seconds of "Preostanuva: ~m:ss", or -1 when the label does not read so.
int remaining_seconds(const MainWindow& w) {
    const auto m = QRegularExpression("^Preostanuva: ~(\\d+):(\\d\\d)$").match(w.job->lbl_remaining->text());
    return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
}

constexpr char OVERRIDE_BYTES[] = {'\x90', '\x91', '\x92', '\x93', '\x94'};

std::size_t override_bytes(const testing_support::PtyPeer& peer) {
    std::size_t n = 0;
    for (char b : OVERRIDE_BYTES) n += peer.count(b);
    return n;
}

}  // namespace

class TestFeedOverride : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<ScriptedController> ctl;
    std::unique_ptr<MainWindow> w;
    AnsweringDialogs* dialogs = nullptr;

    bool wait_reports(int n) { return wait_status_reports(*w, n); }

    bool received(char byte) {
        return ctl->peer.wait_received([byte](const std::string& r) { return r.find(byte) != std::string::npos; },
                                       std::chrono::seconds(5));
    }

    bool focus_canvas() {
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) return false;
        w->canvas->setFocus();
        return QTest::qWaitFor([&] { return w->canvas->hasFocus(); }, 2000);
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

    void buttons_send_their_bytes_data();
    void buttons_send_their_bytes();
    void controls_follow_the_connection();
    void label_shows_only_what_the_controller_reports();
    void canvas_keys_step_the_override_data();
    void canvas_keys_step_the_override();
    void keys_in_a_field_stay_the_field_s();
    void during_a_job_the_buttons_work_and_the_time_follows();
};

void TestFeedOverride::buttons_send_their_bytes_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<char>("byte");
    QTest::newRow("-10 %") << "−10 %" << '\x92';
    QTest::newRow("-1 %") << "−1 %" << '\x94';
    QTest::newRow("100 %") << "100 %" << '\x90';
    QTest::newRow("+1 %") << "+1 %" << '\x93';
    QTest::newRow("+10 %") << "+10 %" << '\x91';
}

void TestFeedOverride::buttons_send_their_bytes() {
    QFETCH(QString, button);
    QFETCH(char, byte);
    QVERIFY(ctl->connect(*w));
    QPushButton* b = override_button(*w, button);
    QVERIFY(b);
    b->click();
    QVERIFY(received(byte));
    QVERIFY(wait_reports(2));
    QCOMPARE(override_bytes(ctl->peer), std::size_t(1));
    // Nothing was queued as a line for it.
    QCOMPARE(ctl->peer.lines().size(), std::size_t(0));
}

void TestFeedOverride::controls_follow_the_connection() {
    const auto all_enabled = [&](bool enabled) {
        for (QPushButton* b : w->job->feed_bar->buttons)
            if (b->isEnabled() != enabled) return false;
        return true;
    };
    QCOMPARE(w->job->feed_bar->buttons.size(), std::size_t(5));
    QVERIFY(all_enabled(false));
    QCOMPARE(w->job->feed_bar->lbl_feed->text(), QString("Brzina: 100 %"));
    w->job->feed_bar->step(machine::FeedOverride::plus_10);  // disconnected: nothing to send to

    ctl->set_override(150);
    QVERIFY(ctl->connect(*w));
    QVERIFY(all_enabled(true));
    QTRY_COMPARE(w->job->feed_bar->lbl_feed->text(), QString("Brzina: 150 %"));

    w->machine->b_connect->click();
    QVERIFY(!w->grbl->connected());
    QVERIFY(all_enabled(false));
    // The next controller starts afresh: the old figure would be a guess.
    QCOMPARE(w->job->feed_bar->lbl_feed->text(), QString("Brzina: 100 %"));
    // A report still queued when the port closed does not bring the old figure back.
    emit w->grbl->feed_override_changed(150);
    QCoreApplication::processEvents();
    QCOMPARE(w->job->feed_bar->lbl_feed->text(), QString("Brzina: 100 %"));
    QCOMPARE(override_bytes(ctl->peer), std::size_t(0));
}

void TestFeedOverride::label_shows_only_what_the_controller_reports() {
    QLabel* label = w->job->feed_bar->lbl_feed;
    QVERIFY(ctl->connect(*w));
    override_button(*w, "+10 %")->click();
    QVERIFY(received('\x91'));
    QVERIFY(wait_reports(3));
    QCOMPARE(label->text(), QString("Brzina: 100 %"));  // asked for, not reported

    ctl->set_override(110);
    QTRY_COMPARE(label->text(), QString("Brzina: 110 %"));
    // GRBL leaves the field out of most reports: the last figure stands.
    ctl->set_override(std::nullopt);
    QVERIFY(wait_reports(3));
    QCOMPARE(label->text(), QString("Brzina: 110 %"));
    ctl->set_override(10);
    QTRY_COMPARE(label->text(), QString("Brzina: 10 %"));
}

void TestFeedOverride::canvas_keys_step_the_override_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<char>("byte");
    const int ctrl = Qt::ControlModifier;
    const int pad = Qt::KeypadModifier;
    QTest::newRow("+") << int(Qt::Key_Plus) << 0 << '\x93';
    QTest::newRow("-") << int(Qt::Key_Minus) << 0 << '\x94';
    QTest::newRow("Ctrl +") << int(Qt::Key_Plus) << ctrl << '\x91';
    QTest::newRow("Ctrl -") << int(Qt::Key_Minus) << ctrl << '\x92';
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << pad << '\x93';
    QTest::newRow("keypad -") << int(Qt::Key_Minus) << pad << '\x94';
    QTest::newRow("Ctrl keypad +") << int(Qt::Key_Plus) << (ctrl | pad) << '\x91';
    QTest::newRow("Ctrl keypad -") << int(Qt::Key_Minus) << (ctrl | pad) << '\x92';
}

void TestFeedOverride::canvas_keys_step_the_override() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(char, byte);
    QVERIFY(ctl->connect(*w));
    QVERIFY(focus_canvas());
    QTest::keyClick(w->canvas, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(received(byte));
    QVERIFY(wait_reports(2));
    QCOMPARE(override_bytes(ctl->peer), std::size_t(1));
}

void TestFeedOverride::keys_in_a_field_stay_the_field_s() {
    QVERIFY(ctl->connect(*w));
    QVERIFY(focus_canvas());
    w->cut->sp_feed->setFocus();
    QTRY_VERIFY(w->cut->sp_feed->hasFocus());
    QTest::keyClick(w->cut->sp_feed, Qt::Key_Minus);
    QTest::keyClick(w->cut->sp_feed, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(wait_reports(2));
    QCOMPARE(override_bytes(ctl->peer), std::size_t(0));
}

void TestFeedOverride::during_a_job_the_buttons_work_and_the_time_follows() {
    constexpr double FEED = 150;  // mm/min
    constexpr double DWELL = 2;   // s, which no override shortens
    ctl->set_position(10, 10);
    QVERIFY(ctl->connect(*w));
    add_plate(*w, FEED, DWELL);
    // The controller takes a few lines and then keeps the job waiting.
    ctl->answer_only(8);
    w->job->b_start->click();
    ctl->set_state("Run");
    QVERIFY(w->job->job_running);
    QTRY_VERIFY(w->job->progress->value() >= 8);

    // The wire stands at the start: the whole path and the dwell lie ahead, the path's moves as
    // the controller (which told no settings of its own) runs them.
    const double path_s = geometry::motion_seconds(w->preview->segs, FEED, {});
    QVERIFY(qAbs(remaining_seconds(*w) - (path_s + DWELL)) <= 1);

    QPushButton* slower = override_button(*w, "−10 %");
    QVERIFY(slower->isEnabled());
    slower->click();
    // The job's other lines wait for an answer that never comes: the byte is not behind them.
    QVERIFY(received('\x92'));
    QVERIFY(w->job->job_running);
    QVERIFY(qAbs(remaining_seconds(*w) - (path_s + DWELL)) <= 1);  // still what was reported

    ctl->set_override(50);
    QTRY_COMPARE(w->job->feed_bar->lbl_feed->text(), QString("Brzina: 50 %"));
    QVERIFY(qAbs(remaining_seconds(*w) - (2 * path_s + DWELL)) <= 1);
    ctl->set_override(200);
    QTRY_COMPARE(w->job->feed_bar->lbl_feed->text(), QString("Brzina: 200 %"));
    QVERIFY(qAbs(remaining_seconds(*w) - (path_s / 2 + DWELL)) <= 1);

    w->job->b_stop->click();
    QTRY_VERIFY(!w->job->job_running);
    QCOMPARE(w->job->lbl_remaining->text(), QString());
}

QTEST_MAIN(TestFeedOverride)
#include "test_feed_override_bar.moc"
