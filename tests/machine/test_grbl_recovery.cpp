// After an error, an alarm or a stop the link leaves the controller ready: held, reset once
// at rest, empty and Idle (or in the alarm it reported). Against a GRBL-like peer on a real
// pseudo-terminal, with braking that takes its time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <chrono>

#include "grbl.h"
#include "grbl_peer.h"
#include "link_fixture.h"
#include "link_texts.h"
#include "pty_peer.h"

using machine::Grbl;
using machine::reset_note;
using testing_support::Events;
using testing_support::g1_lines;
using testing_support::GrblPeer;
using testing_support::PtyPeer;
using namespace std::chrono_literals;

namespace {

const QString DONE = QStringLiteral("Secenjeto e zavrseno.");
const QString STOPPED = QStringLiteral("Secenjeto e prekinato.");

// A link opened on a GRBL-like peer.
struct PeerLink {
    explicit PeerLink(const GrblPeer::Options& options) : peer(options), events(link) {
        link.open_port(QString::fromStdString(peer.device()), 115200);
    }
    GrblPeer peer;
    Grbl link;
    Events events;
};

bool has_reset(const std::string& received) { return received.find('\x18') != std::string::npos; }

}  // namespace

class GrblRecovery : public QObject {
    Q_OBJECT

    // The controller was left empty and Idle: a job started now streams at once and finishes.
    static void next_job_runs(PeerLink& t) {
        QTRY_COMPARE(t.link.state(), QStringLiteral("Idle"));
        QCOMPARE(t.peer.moves_buffered(), 0);
        const qsizetype ended = t.events.finished.size();
        t.link.start_job({"G21", "G90", "G1 X1 F500"});
        QTRY_COMPARE_WITH_TIMEOUT(t.events.finished.size(), ended + 1, 8000);
        QCOMPARE(t.events.finished.back(), std::pair(true, DONE));
    }

 private slots:
    void error_mid_job_holds_then_resets_to_idle() {
        PeerLink t({.move_time = 40ms, .brake_time = 300ms});
        QStringList job = g1_lines(20);
        job << "G5 X1"
            << "G1 X30"
            << "G1 X31";
        t.link.start_job(job);
        QTRY_VERIFY(!t.events.finished.isEmpty());
        QCOMPARE(t.events.finished.front(),
                 std::pair(false, QStringLiteral("GRBL vrati error:20 na linija 21: G5 X1")));
        QVERIFY(t.peer.moves_buffered() > 0);  // lines are queued ahead: moves were still waiting
        QTRY_VERIFY(t.events.logs.contains(reset_note()));
        QCOMPARE(t.peer.resets_while_moving(), 0);  // the reset came once the hold was complete
        const std::string bytes = t.peer.pty().received();
        QVERIFY(bytes.find('!') < bytes.find('\x18'));
        QCOMPARE(t.peer.pty().count('\x18'), std::size_t(1));
        QVERIFY(!t.events.logged_prefix("ALARM"));
        next_job_runs(t);
    }

    // GRBL brings the machine to rest, reports the alarm and answers nothing until reset.
    void soft_limit_alarm_is_reset_into_the_alarm() {
        PeerLink t({.move_time = 40ms, .brake_time = 300ms, .soft_limit_x = 100});
        QStringList job = g1_lines(10, 5.0);
        job << "G1 X150 Y0"
            << "G1 X5";
        t.link.start_job(job);
        QTRY_VERIFY(!t.events.finished.isEmpty());
        QCOMPARE(t.events.finished.front(), std::pair(false, QStringLiteral("Masinata vleze vo alarm (ALARM:2).")));
        QTRY_VERIFY(t.events.logs.contains(reset_note()));
        QTRY_VERIFY(t.events.logs.contains("[MSG:'$H'|'$X' to unlock]"));
        QTRY_COMPARE(t.link.state(), QStringLiteral("Alarm"));
        QCOMPARE(t.peer.resets_while_moving(), 0);
        QCOMPARE(t.events.finished.size(), 1);
        t.link.send(QStringLiteral("$X"));
        next_job_runs(t);
    }

    // A machine that brakes at 1 mm/s² from F500 takes 8 s: six seconds of "Hold:1" are waited
    // out, however long, because the controller's settings allow them.
    void slow_stop_waits_for_the_hold_to_complete() {
        PeerLink t({.move_time = 2s, .brake_time = 6s, .feed = 500, .settings = "$120=1.000\r\n$121=1.000\r\n"});
        t.link.send(QStringLiteral("$$"));
        QTRY_VERIFY(t.events.logs.contains("$121=1.000"));
        t.link.start_job(g1_lines(5));
        QTRY_COMPARE(t.link.state(), QStringLiteral("Run"));
        QElapsedTimer clock;
        clock.start();
        t.link.stop_job();
        QTRY_VERIFY_WITH_TIMEOUT(t.events.logs.contains(reset_note()), 12000);
        QVERIFY(clock.elapsed() >= 6000);
        QCOMPARE(t.peer.resets_while_moving(), 0);
        QVERIFY(!t.events.logged_prefix("ALARM"));
        QCOMPARE(t.events.finished.front(), std::pair(false, STOPPED));
        next_job_runs(t);
    }

    void reset_waits_while_the_machine_brakes() {
        testing_support::PtyLink t("<Hold:1|MPos:5.000,0.000,0.000|FS:300,0>");
        QTRY_COMPARE(t.link.state(), QStringLiteral("Hold"));
        t.link.stop_job();
        QTRY_COMPARE(t.peer.count('!'), std::size_t(1));
        // Past the usual 0.4 s, still braking: no reset.
        QVERIFY(!t.peer.wait_received(has_reset, 800ms));
        t.peer.set_status("<Hold:0|MPos:5.200,0.000,0.000|FS:0,0>");
        QVERIFY(t.peer.wait_received(has_reset, 1000ms));
    }

    void reset_waits_at_most_the_braking_time_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("at_least_ms");
        // Reported F300 at GRBL's default 10 mm/s²: 0.5 s of braking, then the 1 s margin.
        QTest::newRow("default acceleration") << QString() << 1500;
        // $120=2 and $121=3: the smaller brakes, 2.5 s.
        QTest::newRow("acceleration of the settings") << QStringLiteral("$$") << 3500;
        // The programmed feed is above the one reported: 2 s from F1200.
        QTest::newRow("programmed feed") << QStringLiteral("G1 X1 F1200") << 3000;
    }

    // A controller that reports "Hold:1" without end is reset once braking must be over.
    void reset_waits_at_most_the_braking_time() {
        QFETCH(QString, line);
        QFETCH(int, at_least_ms);
        PtyPeer peer;
        peer.set_status("<Hold:1|MPos:5.000,0.000,0.000|FS:300,0>");
        peer.start([](const std::string& l) { return l == "$$" ? "$120=2.000\r\n$121=3.000\r\nok\r\n" : "ok\r\n"; });
        Grbl link;
        Events events(link);
        link.open_port(QString::fromStdString(peer.device()), 115200);
        if (!line.isEmpty()) {
            link.send(line);
            QTRY_COMPARE(peer.lines().size(), std::size_t(1));
            QTRY_VERIFY(events.logs.contains("> " + line));
        }
        if (line == "$$") QTRY_VERIFY(events.logs.contains("$121=3.000"));
        QTRY_COMPARE(link.state(), QStringLiteral("Hold"));
        QElapsedTimer clock;
        clock.start();
        link.stop_job();
        QVERIFY(peer.wait_received(has_reset, std::chrono::milliseconds(at_least_ms + 2000)));
        QVERIFY2(clock.elapsed() >= at_least_ms - 50, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < at_least_ms + 800, qPrintable(QString::number(clock.elapsed())));
    }

    // Reports that stop coming (as in GRBL's critical alarm) hold the reset back no longer.
    void reset_goes_when_hold_reports_stop() {
        testing_support::PtyLink t("<Hold:1|MPos:5.000,0.000,0.000|FS:3000,0>");
        QTRY_COMPARE(t.link.state(), QStringLiteral("Hold"));
        t.link.stop_job();
        QTRY_COMPARE(t.peer.count('!'), std::size_t(1));
        t.peer.set_status("");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(t.peer.wait_received(has_reset, 3000ms));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));  // F3000 allows 6 s
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    GrblRecovery recovery;
    return QTest::qExec(&recovery, argc, argv);
}

#include "test_grbl_recovery.moc"
