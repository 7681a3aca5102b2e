// The Windows platform of the start-up check, compiled with mingw-w64 into a small probe and run
// under wine: the report's system lines come from the real calls and must agree with what this
// machine tells Linux; a Desktop that cannot be written sends the report to LOCALAPPDATA\Volmarin.
// wine runs with a prefix of its own in the build folder and without a display, and the probe
// writes the report without showing the message box.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "platform_linux.h"
#include "startcheck.h"

namespace {

const QByteArray BOM = "\xEF\xBB\xBF";

// The same file as wine's Z: drive names it.
QString windows_path(const QString& unix_path) { return "Z:" + QString(unix_path).replace('/', '\\'); }

QString simplified(const std::string& text) { return QString::fromStdString(text).simplified(); }

QString field(const QString& out, const QString& key) {
    const QRegularExpressionMatch m =
        QRegularExpression("^" + key + ": (.*)$", QRegularExpression::MultilineOption).match(out);
    return m.hasMatch() ? m.captured(1).trimmed() : QString("(missing)");
}

}  // namespace

class TestWindowsReport : public QObject {
    Q_OBJECT
 private slots:
    void initTestCase();
    void report_from_the_real_calls_data();
    void report_from_the_real_calls();
    void cleanupTestCase();

 private:
    QString run_probe(const QString& unix_home, const QString& profile, const QString& local_data);
};

void TestWindowsReport::initTestCase() {
    if (!QFileInfo(WINE64).isExecutable())
        QSKIP("wine64 is not installed (" WINE64 "): the Windows platform of the start-up check is not run");
#ifndef WIN_REPORT_PROBE
    QFAIL("x86_64-w64-mingw32-g++-posix was not found when the build was configured: no Windows probe was built");
#endif
    QDir().mkpath(WINE_PREFIX);
}

QString TestWindowsReport::run_probe(const QString& unix_home, const QString& profile, const QString& local_data) {
#ifdef WIN_REPORT_PROBE
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "OPENBLAS_NUM_THREADS", "OPENBLAS_CORETYPE"})
        env.remove(name);
    env.insert("HOME", unix_home);
    env.insert("WINEPREFIX", WINE_PREFIX);
    env.insert("WINEDEBUG", "-all");
    env.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");  // no offer to install .NET or a browser engine
    env.insert("OMP_NUM_THREADS", "4");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(WINE64, {WIN_REPORT_PROBE, windows_path(profile), windows_path(local_data)});
    // The first run builds the prefix, which takes a while.
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        return "(timed out)";
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitCode() != 0) return "(exit " + QString::number(p.exitCode()) + ") " + out + p.readAllStandardError();
    return out;
#else
    Q_UNUSED(unix_home);
    Q_UNUSED(profile);
    Q_UNUSED(local_data);
    return {};
#endif
}

void TestWindowsReport::report_from_the_real_calls_data() {
    QTest::addColumn<bool>("desktop_writable");
    QTest::newRow("Desktop") << true;
    QTest::newRow("Desktop a file") << false;
}

void TestWindowsReport::report_from_the_real_calls() {
#ifdef WIN_REPORT_PROBE
    QFETCH(bool, desktop_writable);
    QTemporaryDir tmp;
    const QString profile = tmp.filePath("profile");
    const QString local_data = tmp.filePath("local");
    QDir().mkpath(tmp.filePath("unixhome"));
    QDir().mkpath(local_data);
    if (desktop_writable) {
        QDir().mkpath(profile + "/Desktop");
    } else {
        QDir().mkpath(profile);
        QFile blocker(profile + "/Desktop");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("a file where the folder would be");
    }
    const QString expected =
        desktop_writable ? profile + "/Desktop/Volmarin-greska.txt" : local_data + "/Volmarin/Volmarin-greska.txt";

    const QString out = run_probe(tmp.filePath("unixhome"), profile, local_data);

    QCOMPARE(field(out, "report"), windows_path(expected));
    QVERIFY2(out.contains("env: OMP_NUM_THREADS=4 crt=4\n"), qPrintable(out));
    QVERIFY2(out.contains("env: OPENBLAS_NUM_THREADS=1 crt=1\n"), qPrintable(out));
    QVERIFY2(out.contains("env: OPENBLAS_CORETYPE=Prescott crt=Prescott\n"), qPrintable(out));
    QVERIFY2(out.contains(windows_path(QFileInfo(WIN_REPORT_PROBE).path()) + "\\volmarin_app.dll: ") &&
                 out.contains("(kod 126)"),
             qPrintable(out));

    QFile f(expected);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith(BOM));
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    const QStringList lines = QString::fromUtf8(bytes.mid(BOM.size())).split("\r\n");
    QVERIFY2(lines.size() > 13, qPrintable(lines.join('\n')));
    QCOMPARE(lines.mid(0, 3), QStringList({"VOLMARIN - greska pri startuvanje",
                                           "Isprati go ovoj fajl na podrska@volmarin.example", ""}));
    QVERIFY2(QRegularExpression(R"(^Windows: \d+\.\d+ build \d+ .*\(Windows .+\)$)").match(lines[3]).hasMatch(),
             qPrintable(lines[3]));
    QCOMPARE(lines[4], QString("Windows 64-bit: da"));
    QVERIFY2(lines[5].startsWith("C++ runtime: GCC ") && lines[5].contains("mingw-w64"), qPrintable(lines[5]));
    QCOMPARE(lines[6], "Programa: " + windows_path(WIN_REPORT_PROBE));
    // Read through the registry and the feature query under wine, and from the kernel here.
    const startcheck::LinuxPlatform linux_platform;
    const std::vector<std::string> cpu = startcheck::_cpu_info(linux_platform);
    QCOMPARE(lines[7].simplified(), simplified(cpu[0]));
    QCOMPARE(lines[8], QString::fromStdString(cpu[1]));
    QCOMPARE(lines[9], "Folder: " + windows_path(QFileInfo(WIN_REPORT_PROBE).path()));
    QCOMPARE(lines[10], QString("  (ne se najdeni BLAS ili fajlovi od bibliotekata za nizi!)"));
    QCOMPARE(lines[11], QString());
    QCOMPARE(lines[12], QString("PROBA: izvestaj od testot"));
    QVERIFY2(lines.mid(13).filter(QRegularExpression(R"(^  #\d+ win_report_probe\.exe\+0x)")).size() > 0,
             qPrintable(lines.join('\n')));
#endif
}

void TestWindowsReport::cleanupTestCase() {
    // Wait for the prefix's wine server to end, so that nothing of the test outlives it.
    const QString server = QFileInfo(WINE64).path() + "/wineserver64";
    if (!QFileInfo(server).isExecutable()) return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", WINE_PREFIX);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(server, {"-w"});
    p.waitForFinished(60000);
}

QTEST_GUILESS_MAIN(TestWindowsReport)
#include "test_windows_report.moc"
