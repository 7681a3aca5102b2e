// The volmarin program's command line, run as a real process.
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray NO_SELFTEST = "Samotestot ne e dostapen vo ovaa verzija.";

}  // namespace

class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void selftest_fails_without_a_window_data();
    void selftest_fails_without_a_window();
    void opens_the_project_named_on_the_command_line();
};

void TestEntry::selftest_fails_without_a_window_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("writes_report");
    QTest::newRow("report path") << QStringList{"--selftest", "@"} << true;
    QTest::newRow("after other arguments") << QStringList{"x.vmp", "--selftest", "@", "-v"} << true;
    QTest::newRow("no path behind it") << QStringList{"--selftest"} << false;
}

void TestEntry::selftest_fails_without_a_window()
{
    QFETCH(QStringList, args);
    QFETCH(bool, writes_report);
    QTemporaryDir dir;
    const QString report = dir.filePath("izvestaj.txt");
    args.replaceInStrings("@", report);

    QProcess p;
    p.start(VOLMARIN_EXE, args);
    QVERIFY(p.waitForStarted());
    // A shown window would run the event loop and never exit on its own.
    QVERIFY2(p.waitForFinished(30000), "volmarin did not exit");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains(NO_SELFTEST));

    QFile f(report);
    QCOMPARE(f.exists(), writes_report);
    if (writes_report) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), NO_SELFTEST + "\n");
    }
}

void TestEntry::opens_the_project_named_on_the_command_line()
{
    QTemporaryDir config, projects;
    QVERIFY(QDir(projects.path()).mkdir("sub"));
    const QString project = projects.filePath("sub/ZNAK.VMP");
    QFile f(project);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"app": "Volmarin", "format": 1, "version": "3.0.1", "objects": [], "cut": {}})");
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    QProcess p;
    p.setProcessEnvironment(env);
    // A missing project comes first: it is passed over, not reported.
    p.start(VOLMARIN_EXE, {projects.filePath("nema.vmp"), project});
    QVERIFY(p.waitForStarted());

    // Opening a project records its folder in the settings at once.
    const QString store = config.filePath("Volmarin/Volmarin.conf");
    const auto project_dir = [&] {
        return QSettings(store, QSettings::IniFormat).value("project_dir").toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(project_dir(), projects.filePath("sub"), 20000);
    QCOMPARE(p.state(), QProcess::Running);  // the window stays up
    p.kill();
    p.waitForFinished();
}

QTEST_GUILESS_MAIN(TestEntry)
#include "test_entry.moc"
