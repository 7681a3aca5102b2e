// The volmarin program's command line, run as a real process.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the built executable once per data row and judges it from outside, by its exit code and the
// report file it leaves.
class TestEntry : public QObject {
    Q_OBJECT
 private slots:
    void selftest_runs_without_a_window_data();
    void selftest_runs_without_a_window();
};

void TestEntry::selftest_runs_without_a_window_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("writes_report");
    QTest::addColumn<int>("exit_code");
    // "@" holds the place of the report path, which is known only once the row's temporary
    // directory exists.
    QTest::newRow("report path") << QStringList{"--selftest", "@"} << true << 0;
    QTest::newRow("after other arguments") << QStringList{"x.vmp", "--selftest", "@", "-v"} << true << 0;
    QTest::newRow("no path behind it") << QStringList{"--selftest"} << false << 1;
}

void TestEntry::selftest_runs_without_a_window() {
    QFETCH(QStringList, args);
    QFETCH(bool, writes_report);
    QFETCH(int, exit_code);
    // A fresh directory per row, so no earlier row's report can pass for this one's.
    QTemporaryDir dir;
    const QString report = dir.filePath("izvestaj.txt");
    args.replaceInStrings("@", report);

    QProcess p;
    p.start(VOLMARIN_EXE, args);
    QVERIFY(p.waitForStarted());
    // A shown window would run the event loop and never exit on its own.
    QVERIFY2(p.waitForFinished(30000), "volmarin did not exit");
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exit_code);

    QFile f(report);
    QCOMPARE(f.exists(), writes_report);
    if (writes_report) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        // "OK" must be the last line, with no newline after it.
        QVERIFY(f.readAll().endsWith("\nOK"));
    }
}

// The test process itself needs only a QCoreApplication, so no display.
QTEST_GUILESS_MAIN(TestEntry)
#include "test_entry.moc"
