// Job control against the simulated controller at speed 50: the enabled states, the refusals and
// the checklist of a start, a job run to its end, pause and resume, STOP, and closing mid-job.
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGraphicsPathItem>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <atomic>

#include "feed_override_bar.h"
#include "gcode.h"
#include "import.h"
#include "machine_test_window.h"
#include "pty_peer.h"
#include "sim_grbl.h"

namespace {

const QString DONE = "Secenjeto e zavrseno.";
const QString STOPPED = "Secenjeto e prekinato.";

// A 40 x 30 mm plate with a square window, at (20, 20), cut from a start at (10, 10) slowly
// enough that the simulator at speed 50 takes about two seconds over it.
void add_plate(MainWindow& w) {
    w.cut->sp_feed->setValue(150);
    geometry::CutObject obj("plate", geometry::load_file(VOLMARIN_TEST_DATA "/machine/plate.svg"));
    obj.x = 20;
    obj.y = 20;
    w.cut->sp_sx->setValue(10);
    w.cut->sp_sy->setValue(10);
    w.objects->_add_object(std::move(obj));
    w.preview->update_preview();
}

// Seconds of "Preostanuva: ~m:ss", or -1 when the label does not read so.
int remaining_seconds(const MainWindow& w) {
    const auto m = QRegularExpression("^Preostanuva: ~(\\d+):(\\d\\d)$").match(w.job->lbl_remaining->text());
    return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
}

double polyline_length(const std::vector<geometry::Point>& pts) {
    double len = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) len += geometry::dist(pts[i - 1], pts[i]);
    return len;
}

QPushButton* override_button(const MainWindow& w, const QString& text) {
    for (QPushButton* b : w.job->feed_bar->buttons)
        if (b->text() == text) return b;
    return nullptr;
}

struct Enabled {
    QString connect;
    bool ports, machine, start, pause, stop;
    bool operator==(const Enabled&) const = default;
};

Enabled enabled_of(const MainWindow& w) {
    bool machine = w.machine->machine_widgets.front()->isEnabled();
    for (QWidget* mw : w.machine->machine_widgets)
        if (mw->isEnabled() != machine) return {"mixed machine widgets", false, false, false, false, false};
    return {w.machine->b_connect->text(),
            w.machine->cb_port->isEnabled() && w.machine->cb_baud->isEnabled(),
            machine,
            w.job->b_start->isEnabled(),
            w.job->b_pause->isEnabled(),
            w.job->b_stop->isEnabled()};
}

}  // namespace

Q_DECLARE_METATYPE(Enabled)

namespace QTest {
template <>
char* toString(const Enabled& e) {
    return qstrdup(qPrintable(QString("%1 ports=%2 machine=%3 start=%4 pause=%5 stop=%6")
                                  .arg(e.connect)
                                  .arg(e.ports)
                                  .arg(e.machine)
                                  .arg(e.start)
                                  .arg(e.pause)
                                  .arg(e.stop)));
}
}  // namespace QTest

class TestJobControl : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;
    AnsweringDialogs* dialogs = nullptr;

    // Connected, a plate planned, the checklist answered Yes, lines flowing.
    bool start_plate_job() {
        if (!connect_sim(*w)) return false;
        add_plate(*w);
        w->job->b_start->click();
        return w->job->job_running && QTest::qWaitFor([&] { return w->job->progress->value() > 0; }, 5000);
    }

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        w = std::make_unique<MainWindow>();
        dialogs = &install_dialogs(*w);
    }
    void cleanup() {
        if (w && w->job->job_running) w->job->stop_job();
        w.reset();
    }

    void controls_follow_connection_and_job_data();
    void controls_follow_connection_and_job();
    void start_refusals_data();
    void start_refusals();
    void start_waits_for_the_wire_s_first_position_data();
    void start_waits_for_the_wire_s_first_position();
    void checklist_answered_no_sends_nothing();
    void job_runs_to_the_end();
    void job_end_reports_data();
    void job_end_reports();
    void pause_and_resume();
    void remaining_time_is_the_estimate_s();
    void stop_mid_job();
    void stop_without_a_job();
    void disconnect_refused_during_a_job();
    void close_during_a_job_data();
    void close_during_a_job();
    void close_right_after_a_stop_resets_the_controller_first();
    void lost_connection_ends_the_job();
};

void TestJobControl::controls_follow_connection_and_job_data() {
    QTest::addColumn<bool>("con");
    QTest::addColumn<bool>("path");
    QTest::addColumn<QString>("job");
    QTest::addColumn<Enabled>("expected");
    //                                                   connect    ports  machine start  pause  stop
    QTest::newRow("disconnected") << false << false << "" << Enabled{"Povrzi", true, false, false, false, false};
    QTest::newRow("disconnected, path") << false << true << "" << Enabled{"Povrzi", true, false, false, false, false};
    QTest::newRow("connected") << true << false << "" << Enabled{"Prekini", false, true, false, false, true};
    QTest::newRow("connected, path") << true << true << "" << Enabled{"Prekini", false, true, true, false, true};
    QTest::newRow("job running") << true << true << "run" << Enabled{"Prekini", false, false, false, true, true};
    QTest::newRow("job paused") << true << true << "pause" << Enabled{"Prekini", false, false, false, true, true};
}

void TestJobControl::controls_follow_connection_and_job() {
    QFETCH(bool, con);
    QFETCH(bool, path);
    QFETCH(QString, job);
    QFETCH(Enabled, expected);
    if (con) QVERIFY(connect_sim(*w));
    if (path) add_plate(*w);
    if (!job.isEmpty()) {
        w->job->b_start->click();
        QVERIFY(w->job->job_running);
    }
    if (job == "pause") w->job->b_pause->click();
    QCOMPARE(enabled_of(*w), expected);
    if (!con) return;
    // The status reports that keep coming change nothing of it.
    int reports = 0;
    connect(
        w->grbl.get(), &machine::Grbl::status, this, [&] { ++reports; }, Qt::QueuedConnection);
    QTRY_VERIFY(reports >= 2);
    QCOMPARE(enabled_of(*w), expected);
}

void TestJobControl::start_refusals_data() {
    QTest::addColumn<bool>("con");
    QTest::addColumn<bool>("path");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("not connected") << false << true << false << "warning"
                                   << "Masinata ne e povrzana.";
    QTest::newRow("no path") << true << false << false << "information"
                             << "Nema sto da se sece. Otvori crtez.";
    QTest::newRow("alarm") << true << true << true << "warning"
                           << "Masinata ne e podgotvena (sostojba: ALARM).\nAko e vo ALARM, pritisni 'Odkluci'.";
}

void TestJobControl::start_refusals() {
    QFETCH(bool, con);
    QFETCH(bool, path);
    QFETCH(bool, alarm);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    if (con) QVERIFY(connect_sim(*w));
    if (path) add_plate(*w);
    if (alarm) {
        // A soft reset while the machine moves loses the position: the controller alarms.
        w->machine->cb_step->setCurrentText("100");
        w->machine->sp_jogf->setValue(10);
        w->machine->jog_buttons[2]->click();
        QTRY_COMPARE(w->grbl->state(), QString("Jog"));
        w->grbl->realtime(QByteArray(1, '\x18'));
        QTRY_COMPARE(w->grbl->state(), QString("Alarm"));
    }
    w->job->start_job();  // the button may be off; the refusal must hold regardless
    QCOMPARE(dialogs->shown.size(), std::size_t(1));
    QCOMPARE(dialogs->shown.front().kind, kind);
    QCOMPARE(dialogs->shown.front().text, text);
    QVERIFY(!w->job->job_running);
    QVERIFY(!w->grbl->job_active());
}

// A controller that answers "ok" but has not told where the wire is: the start asks and waits
// for a moment, the window running meanwhile, and goes on to the checklist only with a position.
void TestJobControl::start_waits_for_the_wire_s_first_position_data() {
    QTest::addColumn<QString>("report");  // what the controller answers "?" with until the start
    QTest::addColumn<QString>("later");   // and once the start waits; empty for silence
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QString no_position =
        "Masinata ne ja javi pozicijata na zicata, pa ne moze da se proveri dali e na pocetokot.\n"
        "Proveri ja vrskata i probaj povtorno.";
    QTest::newRow("no report") << ""
                               << ""
                               << "warning" << no_position;
    QTest::newRow("a state without a position") << "<Idle|FS:0,0>"
                                                << ""
                                                << "warning" << no_position;
    QTest::newRow("the position comes while the start waits")
        << ""
        << "<Idle|WPos:30.000,40.000,0.000|FS:0,0>"
        << "question"
        << "<b style='color:#d32f2f'>⚠ Zicata NE e na start pozicijata: X30.00 Y40.00";
}

void TestJobControl::start_waits_for_the_wire_s_first_position() {
    QFETCH(QString, report);
    QFETCH(QString, later);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    testing_support::PtyPeer peer;
    peer.set_status(report.toStdString());
    peer.start([](const std::string&) { return std::string("ok\r\n"); });
    const QString dev = QString::fromStdString(peer.device());
    w->machine->cb_port->addItem(dev, dev);
    w->machine->cb_port->setCurrentIndex(w->machine->cb_port->count() - 1);
    w->machine->b_connect->click();
    QVERIFY(w->grbl->connected());
    add_plate(*w);
    // Three of the link's status queries answered: reports enough for a position, had the
    // controller sent one.
    const std::size_t asked = peer.count('?');
    QTRY_VERIFY_WITH_TIMEOUT(peer.count('?') >= asked + 3, 5000);
    QCoreApplication::processEvents();
    QVERIFY(!w->job->work_pos);
    dialogs->answer = QMessageBox::No;

    QElapsedTimer held;
    held.start();
    w->job->b_start->click();
    QVERIFY(held.elapsed() < 200);
    QVERIFY(dialogs->shown.empty());
    QVERIFY(!w->job->b_start->isEnabled());  // a second press would not start a second wait
    peer.set_status(later.toStdString());

    QTRY_VERIFY_WITH_TIMEOUT(!dialogs->shown.empty(), 3000);
    QCOMPARE(dialogs->shown.size(), std::size_t(1));
    QCOMPARE(dialogs->shown.front().kind, kind);
    QVERIFY2(dialogs->shown.front().text.startsWith(text), qPrintable(dialogs->shown.front().text));
    QVERIFY(!w->job->job_running);
    QVERIFY(w->job->b_start->isEnabled());
    for (const std::string& line : peer.lines()) QVERIFY2(line.find("G1") == std::string::npos, line.c_str());
}

void TestJobControl::checklist_answered_no_sends_nothing() {
    QVERIFY(connect_sim(*w));
    add_plate(*w);
    w->cut->sp_sx->setValue(12.5);
    // The wire at the start: the checklist has no warning.
    w->grbl->send("G0 X12.5 Y10");
    QTRY_VERIFY(w->job->work_pos == geometry::Point(12.5, 10) && w->grbl->state() == "Idle");
    dialogs->answer = QMessageBox::No;
    w->job->b_start->click();

    QCOMPARE(dialogs->texts("question"),
             QStringList{"Pred da pocnes proveri:\n"
                         "\n"
                         "• Zicata e na start pozicijata (X12.5 Y10), nadvor od stiroporot\n"
                         "• Stiroporot e pricvrsten i e vo rabotnata povrsina\n"
                         "• Zicata e zagreana\n"
                         "\n"
                         "Da pocne secenjeto?"});
    QVERIFY(!w->job->job_running);
    QVERIFY(!w->grbl->job_active());
    QCOMPARE(w->job->progress->value(), 0);
    QVERIFY(console_lines(*w).filter("Pocnuva secenje").isEmpty());
    QVERIFY(w->job->b_start->isEnabled());
}

void TestJobControl::job_runs_to_the_end() {
    bool full_when_told = false;
    dialogs->on_shown = [&](const Shown& s) {
        if (s.kind == "information") full_when_told = w->job->progress->value() == w->job->progress->maximum();
    };
    QVERIFY(start_plate_job());
    const auto lines = w->preview->make_gcode();
    QVERIFY(console_lines(*w).contains(QString("Pocnuva secenje (%1 linii G-kod)...").arg(lines.size())));
    QVERIFY(!w->job->b_start->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(!w->job->job_running, 20000);
    QCOMPARE(dialogs->texts("information"), QStringList{DONE});
    QVERIFY(dialogs->texts("warning").isEmpty());
    QVERIFY(full_when_told);
    QCOMPARE(w->job->progress->value(), 0);  // emptied once the message was seen
    QVERIFY(console_lines(*w).contains(DONE));
    QVERIFY(w->job->b_start->isEnabled());
    QVERIFY(!w->job->b_pause->isEnabled());

    // The trace follows the machine over the plate and around its window.
    QVERIFY(w->job->trace.size() > 5);
    QVERIFY(!w->trace_item->path().isEmpty());
    const QRectF seen = w->trace_item->path().boundingRect();
    QVERIFY2(seen.contains(QRectF(21, 21, 38, 28)),
             qPrintable(QString("%1 %2 %3 %4").arg(seen.left()).arg(seen.top()).arg(seen.width()).arg(seen.height())));
}

void TestJobControl::pause_and_resume() {
    QVERIFY(start_plate_job());
    w->job->b_pause->click();
    QVERIFY(w->job->paused);
    QCOMPARE(w->job->b_pause->text(), QString("▶ Prodolzi"));
    QTRY_VERIFY(w->machine->lbl_status->text().contains("Pauza"));
    QCOMPARE(w->grbl->state(), QString("Hold"));

    w->job->b_pause->click();
    QVERIFY(!w->job->paused);
    QCOMPARE(w->job->b_pause->text(), QString("⏸ Pauza"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->job->job_running, 20000);
    QCOMPARE(dialogs->texts("information"), QStringList{DONE});
}

// The job box's remaining time and the preview's estimate come from the same motion rules and
// settings: at the start they agree, dwell and all; halfway about half the motion is left, and
// at a reported 50 % it takes twice as long.
void TestJobControl::remaining_time_is_the_estimate_s() {
    QVERIFY(connect_sim(*w));
    add_plate(*w);
    // The wire starts where the simulator stands; the dwell is no override's to scale.
    constexpr double DWELL = 3;
    w->cut->sp_sx->setValue(0);
    w->cut->sp_sy->setValue(0);
    w->cut->sp_dwell->setValue(DWELL);
    w->preview->update_preview();
    const auto estimate = QRegularExpression("Proceneto vreme: ~(\\d+:\\d\\d)").match(w->cut->lbl_info->text());
    QVERIFY(estimate.hasMatch());
    w->job->b_start->click();
    QVERIFY(w->job->job_running);
    QCOMPARE(w->job->lbl_remaining->text(), "Preostanuva: ~" + estimate.captured(1));

    const double motion = remaining_seconds(*w) - DWELL;
    const double length = geometry::path_length(w->preview->segs);
    QTRY_VERIFY_WITH_TIMEOUT(polyline_length(w->job->trace) >= length / 2, 20000);
    w->job->b_pause->click();
    QTRY_COMPARE(w->grbl->state(), QString("Hold"));
    QVERIFY(wait_status_reports(*w, 2));  // reports of the wire standing still
    const double done = polyline_length(w->job->trace) / length;
    QVERIFY2(qAbs(remaining_seconds(*w) - (1 - done) * motion) <= 2,
             qPrintable(QString("%1 s left after %2 of %3 s").arg(remaining_seconds(*w)).arg(done).arg(motion)));

    const int at_full = remaining_seconds(*w);
    for (int i = 0; i < 5; ++i) override_button(*w, "−10 %")->click();
    QTRY_COMPARE(w->job->feed_bar->lbl_feed->text(), QString("Brzina: 50 %"));
    QVERIFY2(qAbs(remaining_seconds(*w) - 2 * at_full) <= 1,
             qPrintable(QString("%1 s at 50 %, %2 s at 100 %").arg(remaining_seconds(*w)).arg(at_full)));
}

// The end of a job as the link reports it: the bar is full before the box that tells of success
// is shown; a job that failed leaves the bar where the machine got to.
void TestJobControl::job_end_reports_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bar_when_told");
    QTest::newRow("finished") << true << DONE << "information" << 40;
    QTest::newRow("stopped") << false << STOPPED << "warning" << 13;
    QTest::newRow("lost") << false << "Vrskata so masinata e izgubena!"
                          << "warning" << 13;
}

void TestJobControl::job_end_reports() {
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    QFETCH(QString, kind);
    QFETCH(int, bar_when_told);
    w->job->job_running = true;
    w->job->paused = true;
    w->job->b_pause->setText("▶ Prodolzi");
    w->job->on_progress(13, 40);
    int bar = -1;
    dialogs->on_shown = [&](const Shown&) { bar = w->job->progress->value(); };

    w->job->on_job_finished(ok, msg);
    QCOMPARE(dialogs->shown.size(), std::size_t(1));
    QCOMPARE(dialogs->shown.front().kind, kind);
    QCOMPARE(dialogs->shown.front().text, msg);
    QCOMPARE(bar, bar_when_told);
    QCOMPARE(w->job->progress->value(), 0);
    QCOMPARE(console_lines(*w).back(), msg);
    QVERIFY(!w->job->job_running);
    QVERIFY(!w->job->paused);
    QCOMPARE(w->job->b_pause->text(), QString("⏸ Pauza"));
    QVERIFY(!w->job->b_pause->isEnabled());
}

void TestJobControl::stop_mid_job() {
    QVERIFY(start_plate_job());
    w->job->b_pause->click();  // a stop while paused must end the pause too
    w->job->b_stop->click();
    QTRY_VERIFY(!w->job->job_running);
    QCOMPARE(dialogs->texts("warning"), QStringList{STOPPED});
    QVERIFY(!w->job->paused);
    QCOMPARE(w->job->b_pause->text(), QString("⏸ Pauza"));
    QVERIFY(console_lines(*w).contains(STOPPED));
    QVERIFY(!console_lines(*w).contains("STOP"));

    // The delayed reset comes once the hold has stopped the machine: no alarm, still connected.
    QTRY_VERIFY(console_lines(*w).contains(QString::fromUtf8(machine::BANNER)));
    QTRY_COMPARE(w->grbl->state(), QString("Idle"));
    QVERIFY(w->grbl->connected());
    QTRY_VERIFY(w->job->b_start->isEnabled());
}

void TestJobControl::stop_without_a_job() {
    QVERIFY(connect_sim(*w));
    w->job->b_stop->click();
    QCOMPARE(console_lines(*w).back(), QString("STOP"));
    QTRY_VERIFY(console_lines(*w).contains(QString::fromUtf8(machine::BANNER)));
    QVERIFY(dialogs->shown.empty());
    QVERIFY(w->grbl->connected());
}

void TestJobControl::disconnect_refused_during_a_job() {
    QVERIFY(start_plate_job());
    w->machine->toggle_connect();
    QCOMPARE(dialogs->texts("warning"), QStringList{"Prvo zastani go secenjeto."});
    QVERIFY(w->grbl->connected());
    QVERIFY(w->grbl->job_active());
    QCOMPARE(w->machine->b_connect->text(), QString("Prekini"));
}

void TestJobControl::close_during_a_job_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("answered No") << false;
    QTest::newRow("answered Yes") << true;
}

void TestJobControl::close_during_a_job() {
    QFETCH(bool, yes);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(start_plate_job());
    dialogs->answer = yes ? QMessageBox::Yes : QMessageBox::No;

    QCOMPARE(w->close(), yes);
    QCOMPARE(dialogs->texts("question").back(), QString("Secenjeto e vo tek. Da se zastane i da se izleze?"));
    if (!yes) {
        QVERIFY(w->isVisible());
        QVERIFY(w->job->job_running);
        QVERIFY(w->grbl->job_active());
        QVERIFY(w->grbl->connected());
        QTRY_VERIFY(w->job->progress->value() > 1);  // lines still flow
        return;
    }
    QVERIFY(!w->isVisible());
    QVERIFY(!w->job->job_running);
    QVERIFY(!w->grbl->connected());
    QCoreApplication::processEvents();                // what the link reported on its way out
    QCOMPARE(dialogs->shown.size(), std::size_t(2));  // the checklist and the close question only
}

// A controller on a real pseudo-terminal that never answers the fourth line, so the job is still
// running when the window closes. Closing stops it at once; the soft reset due 0.4 s later must
// reach the controller before the port closes, or it stays in feed hold with motion buffered.
void TestJobControl::close_right_after_a_stop_resets_the_controller_first() {
    std::atomic<int> answered = 0;  // outlives the peer's thread that counts
    testing_support::PtyPeer peer;
    peer.start([&answered](const std::string&) { return ++answered == 4 ? std::string() : "ok\r\n"; });
    const QString dev = QString::fromStdString(peer.device());
    w->machine->cb_port->addItem(dev, dev);
    w->machine->cb_port->setCurrentIndex(w->machine->cb_port->count() - 1);
    w->machine->b_connect->click();
    QTRY_VERIFY(w->grbl->state() == "Idle" && w->job->work_pos);
    add_plate(*w);
    w->job->b_start->click();
    QTRY_VERIFY(peer.lines().size() == 4);

    w->show();
    QVERIFY(w->close());
    const std::string got = peer.received();
    const auto hold = got.rfind('!');
    QVERIFY(hold != std::string::npos);
    QCOMPARE(got.find('\x18', hold), got.size() - 1);  // the reset, and nothing after it
    QVERIFY(!w->grbl->connected());
}

// The controller goes away mid-job: the job ends with the link's message in a warning box, the
// console opens on the lost-connection line and the panel falls back to disconnected.
void TestJobControl::lost_connection_ends_the_job() {
    testing_support::PtyPeer peer;
    peer.start([](const std::string& line) { return line == "G90" ? std::string() : "ok\r\n"; });
    const QString dev = QString::fromStdString(peer.device());
    w->machine->cb_port->addItem(dev, dev);
    w->machine->cb_port->setCurrentIndex(w->machine->cb_port->count() - 1);
    w->machine->b_connect->click();
    // The start checks the wire's place: the first report with it must be in.
    QTRY_VERIFY(w->grbl->state() == "Idle" && w->job->work_pos);
    add_plate(*w);
    w->job->b_start->click();
    QVERIFY(w->job->job_running);
    QTRY_VERIFY(!peer.lines().empty());

    peer.hang_up();
    QTRY_VERIFY(!w->job->job_running);
    QCOMPARE(dialogs->texts("warning"), QStringList{"Vrskata so masinata e izgubena!"});
    QTRY_COMPARE(w->machine->b_connect->text(), QString("Povrzi"));
    QVERIFY(!console_lines(*w).filter(QRegularExpression("^Vrskata e izgubena: ")).isEmpty());
    QVERIFY(w->a_console->isChecked());
    QCOMPARE(w->machine->lbl_status->text(), QString("Nepovrzano"));
    QVERIFY(!w->machine_item->isVisible());
    QVERIFY(w->machine->cb_port->isEnabled());
    QVERIFY(!w->job->b_stop->isEnabled());
}

QTEST_MAIN(TestJobControl)
#include "test_job_control.moc"
