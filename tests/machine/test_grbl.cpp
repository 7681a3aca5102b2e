// The controller link against the simulated controller and against a scripted
// controller on the far end of a real pseudo-terminal.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "grbl.h"
#include "link_fixture.h"
#include "link_texts.h"
#include "pty_peer.h"
#include "sim_grbl.h"

using machine::Grbl;
using machine::PortError;
using testing_support::Events;
using testing_support::g1_lines;
using testing_support::PtyLink;
using testing_support::PtyPeer;
using testing_support::Status;

namespace {

// Drives the link through its public calls and checks what comes back as signals, log lines, state
// and bytes written. One test class opens the built-in "SIM" port and picks a speed factor to make
// moves fast or slow; the other opens a pseudo-terminal whose far end the test scripts, so it can
// withhold answers and inspect the bytes. Signals collect in an Events object, and because the
// link also reports from a reader thread, the tests wait with the QTRY macros, which run the event
// loop until a condition holds. The constants are the link's exact texts, so a changed wording
// there must be changed here too. The main function runs both classes and returns the sum of their
// failures.
const QString DONE = QStringLiteral("Secenjeto e zavrseno.");
const QString STOPPED = QStringLiteral("Secenjeto e prekinato.");
const QString LOST = QStringLiteral("Vrskata so masinata e izgubena!");
const QString RESTARTED = QStringLiteral("Masinata se restartira - secenjeto e prekinato.");
const QString SIM_BANNER = QString::fromUtf8(machine::BANNER);

}  // namespace

// Tests here choose the speed by what they need: 1000 lets a job finish almost at once, while 1
// keeps a move going long enough to act on it. At speed 1, "G1 X100 F100" is 100 mm at 100 mm/min,
// a full minute.
class GrblOnSim : public QObject {
    Q_OBJECT

 private:
    // Declared before the recorder that listens to it, so that members destroyed in reverse order
    // also let the recorder go first.
    std::unique_ptr<Grbl> link;
    std::unique_ptr<Events> events;

    // Returns only after a first status report has arrived, so callers may read the state, or the
    // last report, straight away. The banner is not waited for here; tests that count banners wait
    // for it themselves.
    void open(double speed) {
        link->set_sim_speed(speed);
        link->open_port(QStringLiteral("SIM"), 115200);
        QVERIFY(link->is_sim());
        QTRY_VERIFY(!events->statuses.isEmpty());
    }

    // Leaves the simulator in a feed hold with a line written and unanswered: a move
    // in progress, the planner queue full, and `last` as the line in flight.
    void hold_with_line_in_flight(const QString& last) {
        // Needs a slow simulator: both callers open at speed 1, where this move lasts a minute and
        // is sure to be under way when the pause comes.
        link->send(QStringLiteral("G1 X100 F100"));
        QTRY_COMPARE(link->state(), QStringLiteral("Run"));
        link->pause();
        QTRY_COMPARE(link->state(), QStringLiteral("Hold"));
        // The hold keeps the first move from ending, so none of these queued moves can start and
        // free a place. That is what leaves the next line without an answer.
        for (int i = 0; i < machine::SimSerial::PLANNER; ++i) link->send(QStringLiteral("G1 Y%1").arg(i + 1));
        link->send(last);
        // The "> " entry shows that the line was written, not that it was answered. Without this
        // wait a caller could go on while the line still sat in the link's own queue.
        QTRY_VERIFY(events->logs.contains("> " + last));
    }

 private slots:
    // A new link for each test: no state, remembered offset or queued line carries over from the
    // one before.
    void init() {
        link = std::make_unique<Grbl>();
        events = std::make_unique<Events>(*link);
    }
    void cleanup() {
        // The recorder was built on the link, so it has to go while the link still exists.
        events.reset();
        link.reset();
    }

    // The simulator must come last however many real ports the computer has, so only the back of
    // the list is checked. The first half of the pair is the name that open_port takes, the second
    // is the text for the operator.
    void list_ports_ends_with_the_simulator() {
        const auto ports = Grbl::list_ports();
        QVERIFY(!ports.isEmpty());
        QCOMPARE(ports.back().first, QStringLiteral("SIM"));
        QCOMPARE(ports.back().second, QStringLiteral("Virtuelna masina (simulacija)"));
    }

    void open_and_close_report_in_order() {
        // The exact list compared after opening would show a stray `false` in front if this early
        // close reported anything.
        link->close_port();  // nothing open: nothing emitted
        open(1000);
        QCOMPARE(events->connections, QList<bool>{true});
        QCOMPARE(events->logs.front(), QStringLiteral("Povrzano na SIM (115200)"));
        QTRY_VERIFY(events->logs.contains(SIM_BANNER));
        link->close_port();
        // The close is reported through the event loop, hence the waiting comparisons; the state
        // and connected() are read directly afterwards.
        QTRY_COMPARE(events->connections, (QList<bool>{true, false}));
        QTRY_COMPARE(events->logs.back(), QStringLiteral("Vrskata e prekinata."));
        QCOMPARE(link->state(), QStringLiteral("?"));
        QVERIFY(!link->connected());
        // A second close must stay silent; with no port it would speak from this thread, which
        // the spies hear at once.
        const QSignalSpy changed(link.get(), &Grbl::connection_changed);
        const QSignalSpy logged(link.get(), &Grbl::log);
        link->close_port();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(logged.count(), 0);
    }

    // The reader must not get ahead of the connection's own line: a slot slow to take
    // connection_changed(true) gives it every chance to log the banner first.
    void connected_line_comes_before_the_controllers() {
        std::mutex m;
        std::condition_variable cv;
        QStringList seen;
        // Declared after the mutex, the condition and the list, so it is destroyed before them and
        // the connections end before the data their slots use.
        const QObject scope;  // ends both slots with the test
        // A direct connection runs the slot in whichever thread emits, so the list gets the true
        // order of emission, not the order of delivery. It also means that the list needs the
        // mutex.
        connect(
            link.get(), &Grbl::log, &scope,
            [&](const QString& t) {
                const std::lock_guard lock(m);
                seen << t;
                cv.notify_all();
            },
            Qt::DirectConnection);
        // Holds up the emitting thread until something is logged or 300 ms have passed. The wait
        // gives up the mutex, so a reader that is already running could log its banner now and
        // take first place in the list, which the last check would catch.
        connect(
            link.get(), &Grbl::connection_changed, &scope,
            [&](bool) {
                std::unique_lock lock(m);
                cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return !seen.isEmpty(); });
            },
            Qt::DirectConnection);
        open(1000);
        QTRY_VERIFY(events->logs.contains(SIM_BANNER));
        QCOMPARE(events->logs.front(), QStringLiteral("Povrzano na SIM (115200)"));
        // The reader may still be logging through the direct slot, so the list is read under the
        // lock.
        const std::lock_guard lock(m);
        QCOMPARE(seen.front(), QStringLiteral("Povrzano na SIM (115200)"));
    }

    // Once started, the controller is asked for its settings; the reply is the link's own, not
    // the console's, while the operator's own "$$" is shown as ever.
    void settings_are_read_once_the_controller_starts() {
        // Filled through a queued connection, so the slot runs in this thread and the list needs
        // no lock.
        QList<geometry::MotionSettings> got;
        const QObject scope;
        connect(
            link.get(), &Grbl::motion_settings, &scope, [&](const geometry::MotionSettings& m) { got << m; },
            Qt::QueuedConnection);
        open(1000);
        QTRY_COMPARE(got.size(), 1);
        // A default-made SimMotion holds the figures the simulator is expected to report, so the
        // test follows them if they change. The steps per mm are compared with a plain 80.
        const machine::SimMotion sim;
        QCOMPARE(got.front().accel_x, sim.accel_x);
        QCOMPARE(got.front().max_rate_y, sim.max_rate_y);
        QCOMPARE(got.front().junction_deviation, sim.junction_deviation);
        QCOMPARE(got.front().steps_per_mm_x, 80.0);
        // The settings have been received by now, so the missing log entry means that the link
        // kept its own reply off the console.
        QVERIFY(!events->logged_prefix(QStringLiteral("$120=")));
        link->send(QStringLiteral("$$"));
        QTRY_VERIFY(events->logged_prefix(QStringLiteral("$120=")));
        // The operator's "$$" goes to the log only; it must not raise motion_settings a second
        // time.
        QCOMPARE(got.size(), 1);
    }

    void job_streams_to_the_end() {
        open(1000);
        // Two blank entries are put among the 40 moves, 42 entries in all. The link must skip them
        // and leave them out of the count, so progress runs from (1, 40) to (40, 40).
        QStringList job = g1_lines(40);
        job.insert(3, QStringLiteral("   "));
        job.insert(10, QString());
        link->start_job(job);
        // Read with no wait: the job counts as active from the moment start_job returns.
        QVERIFY(link->job_active());
        QTRY_VERIFY_WITH_TIMEOUT(!events->finished.isEmpty(), 10000);
        QCOMPARE(events->finished, (QList<std::pair<bool, QString>>{{true, DONE}}));
        QCOMPARE(events->progress.size(), 40);
        for (int i = 0; i < 40; ++i) QCOMPARE(events->progress[i], std::pair(i + 1, 40));
        QVERIFY(!link->job_active());
        QCOMPARE(link->state(), QStringLiteral("Idle"));
        const Status last = events->statuses.back();
        // The last report must show the end point of the last move, so the job did not finish
        // while the machine was still on its way.
        QCOMPARE(last.x, 40.0);
        QCOMPARE(last.y, 20.0);
    }

    void error_mid_job_names_the_line() {
        open(1000);
        link->start_job({"G1 X1 F600", "", "G1 X2", "G2 X3 Y3", "G1 X4"});
        QTRY_VERIFY(!events->finished.isEmpty());
        QCOMPARE(events->finished.front(),
                 std::pair(false, QStringLiteral("GRBL vrati error:20 na linija 3: G2 X3 Y3")));
        QVERIFY(events->logs.contains("GRESKA: error:20"));
        // Nothing more may be streamed after the abort. A manual line waits for a job still
        // streaming, so once its answer is in, any further job line would have gone first.
        link->send(QStringLiteral("$$"));
        QTRY_VERIFY(events->logs.contains("$0=10"));
        QCOMPARE(events->progress.back(), std::pair(3, 4));
        QCOMPARE(events->finished.size(), 1);
    }

    void error_answering_a_manual_line_names_line_zero() {
        open(1);
        hold_with_line_in_flight(QStringLiteral("G2 X1 Y1"));
        // The job starts behind a manual line that has no answer yet, so none of its lines has
        // gone out when the error arrives. The message therefore carries number 0 and an empty
        // text.
        link->start_job({"G1 X5 F600"});
        // The held move would need up to a minute at real speed; at 1000 times that it is over in
        // about 60 ms and the queue drains.
        link->set_sim_speed(1000);
        link->resume();  // the planner makes room and the manual line gets its answer
        QTRY_VERIFY(!events->finished.isEmpty());
        QCOMPARE(events->finished.front(), std::pair(false, QStringLiteral("GRBL vrati error:20 na linija 0: ")));
        QVERIFY(events->progress.isEmpty());
        link->stop_job();
    }

    // With nothing to send there is no "ok" to wait for, so the job succeeds as soon as the
    // controller reports Idle, without any progress.
    void blank_job_finishes_at_the_first_idle() {
        open(1000);
        link->start_job({"", "  ", "\t"});
        QTRY_VERIFY(!events->finished.isEmpty());
        QCOMPARE(events->finished.front(), std::pair(true, DONE));
        QVERIFY(events->progress.isEmpty());
    }

    void alarm_aborts_once() {
        open(1);
        link->start_job({"G1 X100 F100"});
        QTRY_COMPARE(link->state(), QStringLiteral("Run"));
        link->realtime(QByteArray(1, '\x18'));  // a reset while moving
        QTRY_VERIFY(!events->finished.isEmpty());
        QCOMPARE(events->finished.front(), std::pair(false, QStringLiteral("Masinata vleze vo alarm (ALARM:3).")));
        QVERIFY(events->logs.contains("ALARM:3  (pritisni 'Odkluci' za da prodolzis)"));
        // The abort resets the controller once more: the alarm stays, its buffers are empty.
        QTRY_VERIFY(events->logs.contains(machine::reset_note()));
        // Three banners: one from opening, one from the reset sent above, and one from the reset
        // that the abort sends itself.
        QTRY_COMPARE(events->count_log(SIM_BANNER), 3);
        QTRY_COMPARE(link->state(), QStringLiteral("Alarm"));
        // The second restart finds no job left to end, so the result is still reported only once.
        QCOMPARE(events->finished.size(), 1);
    }

    void stop_with_a_job_holds_then_resets_without_alarm() {
        open(1);
        link->start_job(g1_lines(5, 20.0, 100));
        QTRY_COMPARE(link->state(), QStringLiteral("Run"));
        QElapsedTimer clock;
        clock.start();
        link->stop_job();
        QVERIFY(!link->job_active());
        QTRY_COMPARE(events->finished, (QList<std::pair<bool, QString>>{{false, STOPPED}}));
        QTRY_COMPARE(events->count_log(SIM_BANNER), 2);  // the reset's banner
        // The reset is held back after the stop so that the machine can slow down first. A banner
        // sooner than this would mean a reset while moving, which loses position and raises an
        // alarm.
        QVERIFY(clock.elapsed() >= 380);
        QTRY_COMPARE(link->state(), QStringLiteral("Idle"));
        QVERIFY(!events->logged_prefix("ALARM"));
        // The progress so far is kept to show that no further job line goes out, even after a
        // later manual line has been sent and answered.
        const int sent = events->progress.back().first;
        link->send(QStringLiteral("$$"));  // the line in flight was forgotten with the reset
        QTRY_VERIFY(events->logs.contains("$130=600.000"));
        QCOMPARE(events->progress.back().first, sent);
        QCOMPARE(events->finished.size(), 1);
    }

    void stop_without_a_job_still_resets() {
        open(1000);
        // The opening banner must be in the log before the stop; only then does a count of two
        // prove that a reset took place.
        QTRY_VERIFY(events->logs.contains(SIM_BANNER));
        link->stop_job();
        QTRY_COMPARE(events->count_log(SIM_BANNER), 2);
        link->send(QStringLiteral("$$"));  // answered after anything the stop could still report
        QTRY_VERIFY(events->logs.contains("$0=10"));
        QVERIFY(events->finished.isEmpty());
    }

    void manual_lines_wait_for_the_job() {
        open(200);
        link->start_job(g1_lines(10));
        // The blanks around the line are stripped before sending: the log entry looked for below
        // is "> $$".
        link->send(QStringLiteral("  $$  "));
        QTRY_VERIFY_WITH_TIMEOUT(events->logs.contains("$0=10"), 10000);
        // The `order` list holds log entries and results in one sequence, which shows that the
        // manual line was written after the job had finished. The check for a found index matters,
        // since -1 would let the next comparison pass.
        const auto done_at = events->order.indexOf("finished " + DONE);
        QVERIFY(done_at >= 0);
        QVERIFY(events->order.indexOf("log > $$") > done_at);
    }

    void banner_releases_a_line_in_flight() {
        open(1);
        hold_with_line_in_flight(QStringLiteral("G1 X7"));
        link->send(QStringLiteral("$$"));
        // Counting two more status reports gives the link time to send the waiting line wrongly;
        // checking at once would prove nothing.
        const qsizetype reports = events->statuses.size();
        QTRY_VERIFY(events->statuses.size() >= reports + 2);  // the reader went round twice
        QVERIFY(!events->logs.contains("> $$"));              // still waiting for the line in flight
        link->realtime(QByteArray(1, '\x18'));                // the reset's banner stands for its answer
        QTRY_VERIFY(events->logs.contains("$130=600.000"));
    }

    void hold_is_reported_without_sub_state() {
        open(1);
        // G10 L20 makes the present spot the work zero, so a move towards X-10 must show a
        // negative work X wherever the machine stands. The move is about 11 mm at 10 mm/s, so
        // there is roughly a second in which to pause it.
        link->send(QStringLiteral("G10 L20 P1 X0 Y0"));
        link->send(QStringLiteral("G1 X-10 Y-5 F600"));
        QTRY_VERIFY(!events->statuses.isEmpty() && events->statuses.back().state == "Run");
        link->pause();
        QTRY_COMPARE(events->statuses.back().state, QStringLiteral("Hold"));
        QVERIFY(events->statuses.back().x < 0.0);  // work position from MPos and WCO
        link->resume();
        QTRY_COMPARE(events->statuses.back().state, QStringLiteral("Run"));
    }

    void speed_changes_mid_run() {
        open(1);
        link->start_job({"G1 X100 F600"});  // 10 s at real speed
        QTRY_COMPARE(link->state(), QStringLiteral("Run"));
        link->set_sim_speed(1000);
        QCOMPARE(link->sim_speed(), 1000.0);
        // The limit of 3 s is well below the 10 s the move takes at speed 1, so the test passes
        // only if the new speed applies to the move already running.
        QTRY_VERIFY_WITH_TIMEOUT(!events->finished.isEmpty(), 3000);
        QCOMPARE(events->finished.front(), std::pair(true, DONE));
    }

    // The controller's answer, not the request: 200 % is as far as it goes.
    void feed_override_comes_back_as_the_controller_reports_it() {
        open(1);
        link->start_job({"G1 X100 F600"});
        QTRY_COMPARE(link->state(), QStringLiteral("Run"));
        link->feed_override(machine::FeedOverride::minus_10);
        link->feed_override(machine::FeedOverride::minus_1);
        // 100 - 10 - 1 = 89. Any place in the list will do, because a report may also fall between
        // the two steps and show 90.
        QTRY_VERIFY(events->overrides.contains(89));
        // Twelve steps from 89 would give 209, past the limit of 200, so the value that comes back
        // differs from a plain sum of the requests.
        for (int i = 0; i < 12; ++i) link->feed_override(machine::FeedOverride::plus_10);
        QTRY_COMPARE(events->overrides.back(), 200);
        link->feed_override(machine::FeedOverride::reset);
        QTRY_COMPARE(events->overrides.back(), 100);
        link->stop_job();
    }
};

// These tests build their own peer and link, because the script differs from one to the next. With
// `answer` off, the peer of a PtyLink leaves lines unanswered and the test sends the "ok" itself,
// which freezes the link at a chosen point.
class GrblOnPty : public QObject {
    Q_OBJECT

 private slots:
    void open_failure_leaves_no_port() {
        Grbl link;
        // The open fails before any reader starts: whatever it emitted came from this thread.
        const QSignalSpy changed(&link, &Grbl::connection_changed);
        const QSignalSpy logged(&link, &Grbl::log);
        // The failure must reach the caller as an exception and by no other route: no log entry
        // and no connection signal.
        QVERIFY_THROWS_EXCEPTION(PortError, link.open_port(QStringLiteral("/dev/volmarin-none"), 115200));
        QVERIFY(!link.connected());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(logged.count(), 0);
    }

    // After the banner the settings are asked before a job's first line, and never again
    // until the controller starts afresh.
    void settings_are_asked_after_the_banner_before_the_job() {
        testing_support::PtyPeer peer;
        peer.set_status(testing_support::IDLE_REPORT);
        // The reply leaves out $121 on purpose, to show what happens to a setting the controller
        // does not mention.
        peer.start([](const std::string& line) {
            return line == "$$" ? std::string("$11=0.020\r\n$110=900.000 (x max rate)\r\n$120=25.000\r\nok\r\n")
                                : std::string("ok\r\n");
        });
        Grbl link;
        Events events(link);
        QList<geometry::MotionSettings> got;
        connect(
            &link, &Grbl::motion_settings, &events, [&](const geometry::MotionSettings& m) { got << m; },
            Qt::QueuedConnection);
        link.open_port(QString::fromStdString(peer.device()), 115200);
        // A status report proves that the link is already talking to the peer, so the empty list
        // of lines below means more than that it had no time to write.
        QTRY_VERIFY(!events.statuses.isEmpty());
        QVERIFY(peer.lines().empty());  // no banner yet: nothing asked
        peer.send("\r\nGrbl 1.1h ['$' for help]\r\n");
        QTRY_VERIFY(events.logs.contains(QStringLiteral("Grbl 1.1h ['$' for help]")));
        link.start_job({"G1 X1 F300", "G1 X2"});
        QTRY_VERIFY(!events.finished.isEmpty());
        QCOMPARE(events.finished.front(), std::pair(true, DONE));
        // The link's own "$$" comes first although the job was started right after the banner, and
        // it appears just once.
        QCOMPARE(peer.lines(), (std::vector<std::string>{"$$", "G1 X1 F300", "G1 X2"}));
        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got.front().junction_deviation, 0.02);
        QCOMPARE(got.front().max_rate_x, 900.0);
        QCOMPARE(got.front().accel_x, 25.0);
        // $121 was not in the reply, so this value stays at the default of MotionSettings.
        QCOMPARE(got.front().accel_y, geometry::MotionSettings{}.accel_y);
        // The prefix covers $11, $110 and $120, the three settings in the reply.
        QVERIFY(!events.logged_prefix(QStringLiteral("$1")));
    }

    void lines_go_out_one_at_a_time_with_line_feeds() {
        PtyLink t;
        t.answer = false;
        const QStringList job = {"G1 X1 Y2 F300", "G1 X3", "G1 X4 Y-1"};
        t.link.start_job(job);
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        const std::size_t queries = t.peer.count('?');
        QTRY_VERIFY(t.peer.count('?') >= queries + 2);  // two status polls later, still one line
        QCOMPARE(t.peer.lines().size(), std::size_t(1));
        // Switched on before the first "ok" is sent. The other way round, the second line could
        // arrive while the peer was still silent, and the job would stall.
        t.answer = true;
        t.peer.send("ok\r\n");
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(3));
        QTRY_VERIFY(!t.events.finished.isEmpty());
        QCOMPARE(t.events.finished.front(), std::pair(true, DONE));
        std::vector<std::string> expected;
        for (const QString& l : job) expected.push_back(l.toStdString());
        QCOMPARE(t.peer.lines(), expected);
        QVERIFY(t.peer.received().find("G1 X3\n") != std::string::npos);
        // Lines end in a line feed alone; a carriage return anywhere in the bytes fails the test.
        QVERIFY(t.peer.received().find('\r') == std::string::npos);
    }

    void job_ends_only_at_idle_after_the_last_ok() {
        // The peer reports Run without end, so both lines are acknowledged while the machine still
        // seems to move. Ending the job at the last "ok" would announce it finished too early.
        PtyLink t("<Run|MPos:1.000,2.000,0.000|FS:300,0>");
        t.link.start_job({"G1 X1", "G1 X2"});
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(2));
        const std::size_t queries = t.peer.count('?');
        QTRY_VERIFY(t.peer.count('?') >= queries + 3);
        QVERIFY(t.events.finished.isEmpty());
        QVERIFY(t.link.job_active());
        t.peer.set_status("<Idle|MPos:1.000,2.000,0.000|FS:0,0>");
        QTRY_VERIFY(!t.events.finished.isEmpty());
        QCOMPARE(t.events.finished.front(), std::pair(true, DONE));
    }

    void realtime_bytes_pass_a_waiting_reader() {
        PtyLink t;
        t.answer = false;
        t.link.start_job({"G1 X50 F100", "G1 X60"});
        // The first line is out and unanswered, so from here the link is waiting for an "ok" that
        // does not come. Pause and resume have to get past that wait, and must not be taken for
        // the answer that lets the second line go.
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        t.link.pause();
        QTRY_COMPARE(t.peer.count('!'), std::size_t(1));
        t.link.resume();
        QTRY_COMPARE(t.peer.count('~'), std::size_t(1));
        QCOMPARE(t.peer.lines().size(), std::size_t(1));
        const std::string bytes = t.peer.received();
        QVERIFY(bytes.find('!') > bytes.find("G1 X50 F100\n"));
    }

    // An override step must reach the controller while a line waits for its "ok", not once
    // the job's lines ahead of it have gone.
    void feed_override_goes_out_between_the_lines_of_a_job() {
        PtyLink t;
        t.answer = false;
        const QStringList job = g1_lines(4);
        t.link.start_job(job);
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        t.link.feed_override(machine::FeedOverride::plus_10);
        t.link.feed_override(machine::FeedOverride::minus_1);
        // The later of the two steps is waited for, so the earlier one must have arrived by then
        // and can be checked without waiting.
        QTRY_COMPARE(t.peer.count('\x94'), std::size_t(1));
        QCOMPARE(t.peer.count('\x91'), std::size_t(1));
        QCOMPARE(t.peer.lines().size(), std::size_t(1));
        t.answer = true;
        t.peer.send("ok\r\n");
        QTRY_VERIFY(!t.events.finished.isEmpty());
        std::vector<std::string> expected;
        for (const QString& line : job) expected.push_back(line.toStdString());
        QCOMPARE(t.peer.lines(), expected);
        const std::string bytes = t.peer.received();
        // The start of the first line plus its length is the position of its line feed. The
        // override bytes must lie beyond that and before the second line, so they did not split a
        // line or wait for the job.
        const auto first_end = bytes.find(expected[0] + "\n") + expected[0].size();
        const auto second = bytes.find(expected[1] + "\n");
        QVERIFY(first_end < bytes.find("\x91\x94"));
        QVERIFY(bytes.find("\x91\x94") < second);
    }

    void feed_override_signal_carries_the_feed_part_data() {
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QList<int>>("overrides");
        QTest::newRow("feed, rapid, spindle")
            << QStringList{"<Run|MPos:1.000,2.000,0.000|FS:300,0|WCO:0.000,0.000,0.000|Ov:50,100,100>"}
            << QList<int>{50};
        // The middle report has no Ov field and gives no signal, while the third repeats 120 and
        // does. The signal follows reports, not changes.
        QTest::newRow("one for each report that has it")
            << QStringList{"<Idle|MPos:0,0,0|FS:0,0|Ov:120,25,100>", "<Idle|MPos:0,0,0|FS:0,0>",
                           "<Idle|MPos:0,0,0|FS:0,0|Ov:120,100,100>"}
            << QList<int>{120, 120};
        QTest::newRow("without a position") << QStringList{"<Hold:0|Ov:10,100,100>"} << QList<int>{10};
        QTest::newRow("not numbers") << QStringList{"<Idle|MPos:0,0,0|Ov:x,100,100>"} << QList<int>{};
        QTest::newRow("none") << QStringList{"<Idle|MPos:0,0,0|FS:0,0|WCO:0,0,0>"} << QList<int>{};
    }

    void feed_override_signal_carries_the_feed_part() {
        QFETCH(QStringList, reports);
        QFETCH(QList<int>, overrides);
        PtyLink t("");
        for (const QString& report : reports) t.peer.send((report + "\r\n").toStdString());
        // The link handles input in order, so once this marker is in the log the reports before it
        // have been dealt with. That makes an expected empty list a real check and not just an
        // early look.
        t.peer.send("[MSG:mark]\r\n");
        QTRY_VERIFY(t.events.logs.contains("[MSG:mark]"));
        QCOMPARE(t.events.overrides, overrides);
    }

    void non_ascii_is_dropped_and_other_oks_are_not_acks() {
        PtyLink t;
        t.answer = false;
        // The two characters outside ASCII vanish and the spaces around them stay, which is why
        // the peer sees two spaces before Y2.
        t.link.send(QStringLiteral("G1 X1 \u0436\u20ac Y2"));
        t.link.send(QStringLiteral("$$"));
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        QCOMPARE(t.peer.lines().front(), std::string("G1 X1  Y2"));
        // Only a lower-case "ok" that is the whole line counts as an answer. These three come
        // close, are logged as ordinary text, and must not release the "$$" that is waiting.
        t.peer.send("OK\r\nok then\r\n Ok\r\n");
        QTRY_VERIFY(t.events.logs.contains("ok then"));
        QVERIFY(t.events.logs.contains("OK"));
        QVERIFY(t.events.logs.contains("Ok"));
        QCOMPARE(t.peer.lines().size(), std::size_t(1));
        // Blanks around the word are ignored, so this one does count.
        t.peer.send("  ok \r\n");
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(2));
        QTRY_VERIFY(t.events.logs.contains("> $$"));  // the log line is queued after the write
    }

    void error_message_takes_reply_and_line_as_they_are() {
        PtyPeer peer;
        // The reply and the second job line contain %1, %2 and %3, which QString::arg would treat
        // as places to fill. If the message were built by chained calls, text from the line would
        // land inside the reply.
        peer.start([](const std::string& line) { return line == "G1 X1" ? "ok\r\n" : "error:%1 %2\r\n"; });
        Grbl link;
        Events events(link);
        link.open_port(QString::fromStdString(peer.device()), 115200);
        link.start_job({"G1 X1", "G1 X2 (50%3)"});
        QTRY_VERIFY(!events.finished.isEmpty());
        QCOMPARE(events.finished.front(),
                 std::pair(false, QStringLiteral("GRBL vrati error:%1 %2 na linija 2: G1 X2 (50%3)")));
        QVERIFY(events.logs.contains("GRESKA: error:%1 %2"));
    }

    void banner_releases_the_wait_and_aborts_a_job() {
        PtyLink t;
        t.answer = false;
        t.link.send(QStringLiteral("$X"));
        t.link.send(QStringLiteral("$$"));
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        // A controller that has restarted will never answer "$X", so its banner has to end the
        // wait or the link would hang. No job is running, so no result may be reported.
        t.peer.send("Grbl 1.1h ['$' for help]\r\n");
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(2));
        QVERIFY(t.events.finished.isEmpty());

        t.peer.send("ok\r\n");
        t.link.start_job({"G1 X1", "G1 X2", "G1 X3"});
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(3));
        t.peer.send("Grbl 1.1h ['$' for help]\r\n");
        QTRY_VERIFY(!t.events.finished.isEmpty());
        QCOMPARE(t.events.finished.front(), std::pair(false, RESTARTED));
        // Ending the job because of a restart also sends a feed hold.
        QTRY_COMPARE(t.peer.count('!'), std::size_t(1));
        const std::size_t queries = t.peer.count('?');
        QTRY_VERIFY(t.peer.count('?') >= queries + 2);  // the reader went round twice
        // The job does not stream on; the link asks the restarted controller for its settings.
        const std::vector<std::string> lines = t.peer.lines();
        QCOMPARE(std::count(lines.begin(), lines.end(), std::string("G1 X2")), 0);
        QCOMPARE(lines.back(), std::string("$$"));
        QVERIFY(!t.link.job_active());
    }

    void status_reports_parse_data() {
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("has_position");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("error");
        QTest::newRow("sub-state dropped")
            << QStringList{"<Hold:0|MPos:10.000,5.000,0.000|FS:0,0|WCO:2.000,1.000,0.000>"} << "Hold" << true << 8.0
            << 4.0 << "";
        QTest::newRow("WPos as is") << QStringList{"<Idle|WPos:3.500,-2.000,0.000|FS:0,0>"} << "Idle" << true << 3.5
                                    << -2.0 << "";
        // The second report has no WCO, so the offset of the first still applies: 12 - 2 = 10 and
        // 5 - 1 = 4.
        QTest::newRow("WCO remembered") << QStringList{"<Idle|MPos:10,5,0|WCO:2,1,0>", "<Run|MPos:12,5,0|FS:100,0>"}
                                        << "Run" << true << 10.0 << 4.0 << "";
        QTest::newRow("no WCO yet") << QStringList{"<Idle|MPos:10,5,0|FS:0,0>"} << "Idle" << true << 10.0 << 5.0 << "";
        QTest::newRow("WCO too short is ignored")
            << QStringList{"<Idle|MPos:10,5|WCO:2>"} << "Idle" << true << 10.0 << 5.0 << "";
        // The unreadable MPos is passed over without an error and WPos supplies the position. A
        // readable MPos with one number, as in the last row, is an error, and that report does not
        // even change the state.
        QTest::newRow("field not numbers skipped")
            << QStringList{"<Idle|MPos:x,5|WPos:1,2|Ov:a,b,c|Pn:XY>"} << "Idle" << true << 1.0 << 2.0 << "";
        QTest::newRow("no position") << QStringList{"<Jog|FS:0,0>"} << "Jog" << false << 0.0 << 0.0 << "";
        QTest::newRow("one number is an error") << QStringList{"<Alarm|MPos:4|FS:0,0>"} << "?" << false << 0.0 << 0.0
                                                << "Greska: MPos holds fewer than two numbers";
    }

    void status_reports_parse() {
        QFETCH(QStringList, reports);
        QFETCH(QString, state);
        QFETCH(bool, has_position);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, error);
        PtyLink t("");
        for (const QString& report : reports) t.peer.send((report + "\r\n").toStdString());
        t.peer.send("[MSG:mark]\r\n");
        QTRY_VERIFY(t.events.logs.contains("[MSG:mark]"));
        QCOMPARE(t.link.state(), state);
        // A report without a position updates the state but raises no status signal.
        QCOMPARE(!t.events.statuses.isEmpty(), has_position);
        if (has_position) {
            QCOMPARE(t.events.statuses.back().state, state);
            QCOMPARE(t.events.statuses.back().x, x);
            QCOMPARE(t.events.statuses.back().y, y);
        }
        QCOMPARE(t.events.logged_prefix("Greska"), !error.isEmpty());
        if (!error.isEmpty()) QVERIFY2(t.events.logs.contains(error), qPrintable(t.events.logs.join('|')));
    }

    void stop_holds_then_resets_later() {
        PtyLink t;
        t.answer = false;
        t.link.start_job({"G1 X1", "G1 X2"});
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        QElapsedTimer clock;
        clock.start();
        t.link.stop_job();
        QTRY_COMPARE(t.peer.count('!'), std::size_t(1));
        // When the hold arrives the reset must not have been sent yet; the elapsed time checked
        // below puts it about 0.4 s later.
        QVERIFY(t.peer.count('\x18') == 0);
        QTRY_COMPARE(t.peer.count('\x18'), std::size_t(1));
        QVERIFY(clock.elapsed() >= 390);
        QTRY_COMPARE(t.events.finished, (QList<std::pair<bool, QString>>{{false, STOPPED}}));
        const std::string bytes = t.peer.received();
        QVERIFY(bytes.find('!') < bytes.find('\x18'));
        t.link.send(QStringLiteral("$X"));  // the unanswered line no longer blocks
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(2));
        QCOMPARE(t.peer.lines().back(), std::string("$X"));
    }

    void close_right_after_stop_writes_the_reset_first() {
        PtyLink t;
        t.answer = false;
        t.link.start_job({"G1 X1"});
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        t.link.stop_job();
        // Closing inside that delay must not drop the pending reset, or the controller would stay
        // in a hold with a line still unanswered.
        t.link.close_port();
        QVERIFY(!t.link.connected());
        QTRY_COMPARE(t.peer.count('\x18'), std::size_t(1));  // written before the port closed
        const std::string bytes = t.peer.received();
        QVERIFY(bytes.find('\x18') > bytes.find('!'));
        QTRY_COMPARE(t.events.connections, (QList<bool>{true, false}));
    }

    void reset_of_a_stop_never_reaches_a_later_connection() {
        Grbl link;
        // With no port open the stop has nothing to reset, and it must not leave a delayed reset
        // behind for the connection opened next.
        link.stop_job();  // nothing connected yet
        PtyPeer peer;
        peer.start({});
        link.open_port(QString::fromStdString(peer.device()), 115200);
        link.send(QStringLiteral("$X"));
        link.send(QStringLiteral("$$"));
        // Proves that nothing happens for a while: four of the link's status queries, 200 ms
        // apart, reach past the time the stop's reset would come.
        QTRY_VERIFY_WITH_TIMEOUT(peer.count('?') >= 4, 5000);
        QCOMPARE(peer.count('\x18'), std::size_t(0));
        // Nor does it release this connection's line in flight: "$X" is still unanswered.
        QCOMPARE(peer.lines(), std::vector<std::string>{"$X"});
    }

    void hang_up_mid_job_is_a_lost_connection() {
        PtyLink t;
        t.answer = false;
        t.link.start_job({"G1 X1", "G1 X2"});
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        t.peer.hang_up();
        QTRY_VERIFY_WITH_TIMEOUT(t.events.connections.size() == 2, 1000);
        QCOMPARE(t.events.connections, (QList<bool>{true, false}));
        // The job ends with the lost-connection text, not with the one for a stop by the operator,
        // and it ends once.
        QCOMPARE(t.events.finished, (QList<std::pair<bool, QString>>{{false, LOST}}));
        QVERIFY2(t.events.logged_prefix("Vrskata e izgubena: "), qPrintable(t.events.logs.join('|')));
        QVERIFY(!t.link.connected());
        QVERIFY(!t.link.job_active());
        QCOMPARE(t.link.state(), QStringLiteral("?"));
        // Nothing left to close and no port to pause: both stay silent, on this thread.
        const QSignalSpy changed(&t.link, &Grbl::connection_changed);
        const QSignalSpy logged(&t.link, &Grbl::log);
        t.link.close_port();
        t.link.pause();  // nothing written, nothing thrown
        QCOMPARE(changed.count(), 0);
        QCOMPARE(logged.count(), 0);
    }
};

// The application object must exist before the tests, since queued signals and the QTRY waits
// depend on its event loop. The blocks destroy the first test object before the second is made.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    {
        GrblOnSim sim;
        failed += QTest::qExec(&sim, argc, argv);
    }
    {
        GrblOnPty pty;
        failed += QTest::qExec(&pty, argc, argv);
    }
    // Zero only when both classes passed, as the test runner expects.
    return failed;
}

#include "test_grbl.moc"
