// A controller that stops answering, answers twice or sends garbage never hangs a job: the
// link ends it with a message naming the line, or drops what it cannot use and reads on.
// Against scripted controllers on a real pseudo-terminal, with short time-outs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <functional>

#include "grbl.h"
#include "line_reader.h"
#include "link_fixture.h"
#include "link_texts.h"
#include "pty_peer.h"

using machine::Grbl;
using machine::LinkTimeouts;
using testing_support::Events;
using testing_support::PtyLink;
using testing_support::PtyPeer;
using namespace std::chrono_literals;

namespace {

const QString DONE = QStringLiteral("Secenjeto e zavrseno.");
const std::string IDLE = testing_support::IDLE_REPORT;
const std::string RUN = "<Run|MPos:1.000,0.000,0.000|FS:300,0>";
const LinkTimeouts SHORT{300ms, 600ms};
const QStringList JOB = {"G1 X1 F300", "G1 X2", "G1 X3"};

// A link on a peer whose script is `script` and whose status report starts as `report`.
struct Scripted {
    Scripted(const std::string& report, const PtyPeer::Script& script) : events(link) {
        peer.set_status(report);
        peer.start(script);
        link.set_timeouts(SHORT);
        link.open_port(QString::fromStdString(peer.device()), 115200);
    }
    PtyPeer peer;
    Grbl link;
    Events events;
};

}  // namespace

class GrblReplies : public QObject {
    Q_OBJECT

 private slots:
    void controller_that_stops_answering_ends_the_job_data() {
        QTest::addColumn<std::string>("report");
        QTest::addColumn<std::string>("answered");  // the last line answered, or none
        QTest::addColumn<bool>("silent_after");     // no more status reports after it
        QTest::addColumn<QString>("message");
        QTest::newRow("silent from the start")
            << std::string() << std::string() << true << machine::not_answering(1, JOB[0]);
        QTest::newRow("Idle reports, no ok")
            << IDLE << JOB[0].toStdString() << false << machine::not_answering(2, JOB[1]);
        QTest::newRow("silent while working off")
            << RUN << JOB[2].toStdString() << true << machine::not_answering(3, JOB[2]);
    }

    void controller_that_stops_answering_ends_the_job() {
        QFETCH(std::string, report);
        QFETCH(std::string, answered);
        QFETCH(bool, silent_after);
        QFETCH(QString, message);
        std::atomic<PtyPeer*> peer_of_script = nullptr;
        bool done_answering = answered.empty();  // used by the peer's thread only
        Scripted t(report, [&](const std::string& line) {
            if (done_answering) return std::string();
            done_answering = line == answered;
            if (done_answering && silent_after) peer_of_script.load()->set_status("");
            return std::string("ok\r\n");
        });
        peer_of_script = &t.peer;
        t.link.start_job(JOB);
        QTRY_VERIFY_WITH_TIMEOUT(!t.events.finished.isEmpty(), 3000);
        QCOMPARE(t.events.finished, (QList<std::pair<bool, QString>>{{false, message}}));
        QTRY_VERIFY(t.events.logs.contains(machine::reset_note()));  // left empty like any abort
    }

    // A controller that reports Run has the line in its planner: it is not hurried.
    void busy_controller_is_given_time() {
        PtyLink t(RUN, SHORT);
        t.answer = false;
        t.link.start_job(JOB);
        QTRY_COMPARE(t.peer.lines().size(), std::size_t(1));
        const std::size_t queries = t.peer.count('?');
        QTRY_VERIFY(t.peer.count('?') >= queries + 5);  // a second: beyond both time-outs
        QVERIFY(t.events.finished.isEmpty());
        QElapsedTimer clock;
        clock.start();
        t.peer.set_status(IDLE);
        QTRY_VERIFY(!t.events.finished.isEmpty());
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(t.events.finished.front(), std::pair(false, machine::not_answering(1, JOB[0])));
    }

    void unanswered_command_lets_the_next_go() {
        PtyLink t(IDLE, SHORT);
        t.answer = false;
        t.link.send(QStringLiteral("$X"));
        t.link.send(QStringLiteral("$$"));
        QTRY_COMPARE(t.peer.lines(), (std::vector<std::string>{"$X", "$$"}));
        QTRY_VERIFY(t.events.logs.contains(machine::command_not_answered("$X")));
        QVERIFY(t.events.finished.isEmpty());
    }

    void garbage_is_shown_escaped_and_the_ok_after_it_taken() {
        Scripted t(IDLE, [](const std::string& line) {
            return line == "G1 X2" ? std::string("\x01\x1b[2Jjunk\x7f\xff\r\nok\r\n") : std::string("ok\r\n");
        });
        t.link.start_job(JOB);
        QTRY_VERIFY(!t.events.finished.isEmpty());
        QCOMPARE(t.events.finished.front(), std::pair(true, DONE));
        QVERIFY2(t.events.logs.contains("\\x01\\x1B[2Jjunk\\x7F"), qPrintable(t.events.logs.join('|')));
        for (const QString& l : t.events.logs)
            for (QChar c : l) QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F, qPrintable(l));
    }

    void ten_megabyte_line_is_dropped_and_reading_resumes() {
        Scripted t(IDLE, [](const std::string& line) {
            return line == "G1 X2" ? std::string(10 << 20, 'x') + "\r\nok\r\n" : std::string("ok\r\n");
        });
        t.link.start_job(JOB);
        QTRY_VERIFY_WITH_TIMEOUT(!t.events.finished.isEmpty(), 20000);
        QCOMPARE(t.events.finished.front(), std::pair(true, DONE));
        QCOMPARE(t.events.count_log(machine::long_line_note(int(machine::LineReader::MAX_LINE))), 1);
    }

    // Every line answered twice: the second "ok" answers nothing the sender wrote.
    void second_ok_ends_the_job() {
        Scripted t(RUN, [](const std::string&) { return std::string("ok\r\nok\r\n"); });
        t.link.start_job(JOB);
        QTRY_VERIFY(!t.events.finished.isEmpty());
        QCOMPARE(t.events.finished, (QList<std::pair<bool, QString>>{{false, machine::extra_ok()}}));
        QTRY_COMPARE(t.peer.count('!'), std::size_t(1));
        QVERIFY(t.peer.lines().size() < std::size_t(JOB.size()));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    GrblReplies replies;
    return QTest::qExec(&replies, argc, argv);
}

#include "test_grbl_replies.moc"
