// `cmake --install` into a temporary prefix, as a user's install would be: the programs, the
// program library, the desktop entry, the project file type, the theme icons, the man page and
// the documents land where the desktop looks for them, and the install still works after the
// whole prefix has moved to another folder. Every run has its home folder in a temporary place.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each size becomes a test row and also names a theme folder, so 48 leads to 48x48/apps. A size
// added here needs both an installed PNG and an image of that size in the icon file, or its row
// fails.
const int ICON_SIZES[] = {16, 32, 48, 256};

// Negative exit codes are set by the helpers below, not by the program: -1 means it did not start
// or ran out of time, -2 that it crashed, -3 that the tool was not found.
struct Run {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// What a run printed, for a failure's message.
QByteArray said(const Run& r) { return r.out + r.err; }

// A file that cannot be opened reads as empty text, so the callers' searches for a line fail
// instead of needing their own check.
QString text_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Walks the images inside the icon file until one is exactly size by size, and returns a null
// image when none is. The fixed ARGB32 format lets the caller compare pixels without a difference
// in storage format getting in the way.
QImage icon_image(int size) {
    QImageReader reader(VOLMARIN_ICON_FILE);
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        const QImage image = reader.read();
        if (image.width() == size && image.height() == size) return image.convertToFormat(QImage::Format_ARGB32);
    }
    return {};
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and each _data slot supplies the
// rows for the test of the same name. The order matters: initTestCase makes the install that the
// others read, and moved_install_runs_the_selftest moves it, so the tests meant for the original
// place must come before that one.
class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Set by initTestCase and changed when the install is moved. Paths are built from it at each
    // call of installed(), so later tests follow the move.
    QString prefix;

    QString installed(const QString& relative) const { return QDir(prefix).filePath(relative); }

    // Runs a program to its end with a temporary home and no display or library path taken from
    // the caller's session. The entries of vars go in last, so they can replace these settings or
    // bring back a removed variable.
    Run run(const QString& program, const QStringList& args, const QMap<QString, QString>& vars = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH", "XDG_DATA_DIRS"}) env.remove(name);
        env.insert("HOME", tmp.filePath("home"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("home/.config"));
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("runtime"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = vars.begin(); it != vars.end(); ++it) env.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tmp.path());
        p.start(program, args);
        Run r;
        // The limit is in milliseconds, so four minutes. The second wait lets the killed process
        // end before its QProcess is destroyed; the result then keeps -1 and no output.
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // After a crash exitCode() has no meaning, so a fixed value stands in for it.
        r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // A missing tool is reported through err, so a test that prints said() names it in the failure
    // message.
    Run run_tool(const QString& name, const QStringList& args, const QMap<QString, QString>& vars = {}) const {
        const QString tool = QStandardPaths::findExecutable(name);
        if (tool.isEmpty()) return {-3, {}, (name + " is missing: install the packages of packages.txt").toUtf8()};
        return run(tool, args, vars);
    }

 private slots:
    void initTestCase();
    void installs_the_layout_data();
    void installs_the_layout();
    void theme_icons_are_the_icons_images_data();
    void theme_icons_are_the_icons_images();
    void desktop_entry_validates_and_names_what_is_installed();
    void mime_database_takes_the_project_type();
    void man_page_holds_the_options();
    void installed_gcode_writes_what_the_built_one_writes();
    void moved_install_runs_the_selftest();
    void moved_install_finds_the_icon();
};

void TestInstall::initTestCase() {
    QVERIFY(tmp.isValid());
    QVERIFY(QDir().mkpath(tmp.filePath("home")));
    QVERIFY(QDir().mkpath(tmp.filePath("runtime")));
    // XDG_RUNTIME_DIR must belong to its user alone, which is mode 0700.
    QFile::setPermissions(tmp.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    prefix = tmp.filePath("usr");
    // If this check fails in initTestCase, Qt Test skips the test slots that depend on the
    // install.
    const Run r = run(VOLMARIN_CMAKE, {"--install", VOLMARIN_BUILD_DIR, "--prefix", prefix});
    QVERIFY2(r.exit_code == 0, said(r).constData());
}

void TestInstall::installs_the_layout_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("launcher") << "bin/volmarin" << true;
    QTest::newRow("program library") << "lib/volmarin/libvolmarin_app.so" << false;
    QTest::newRow("command line") << "bin/volmarin-gcode" << true;
    QTest::newRow("window icon") << "share/volmarin/ikona.ico" << false;
    QTest::newRow("desktop entry") << "share/applications/volmarin.desktop" << false;
    QTest::newRow("project type") << "share/mime/packages/volmarin.xml" << false;
    QTest::newRow("man page") << "share/man/man1/volmarin-gcode.1.gz" << false;
    QTest::newRow("licence") << "share/doc/volmarin/COPYING" << false;
    QTest::newRow("readme") << "share/doc/volmarin/README.md" << false;
}

void TestInstall::installs_the_layout() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(installed(path));
    QVERIFY2(info.isFile() && info.size() > 0, qPrintable(path));
    // The flag is checked both ways: a data file installed with the execute bit fails as surely as
    // a program without it.
    QCOMPARE(info.isExecutable(), executable);
}

void TestInstall::theme_icons_are_the_icons_images_data() {
    QTest::addColumn<int>("size");
    for (int size : ICON_SIZES) QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestInstall::theme_icons_are_the_icons_images() {
    QFETCH(int, size);
    const QString folder = QString("share/icons/hicolor/%1x%1/apps/").arg(size);
    const QImage png(installed(folder + "volmarin.png"), "PNG");
    QVERIFY2(!png.isNull(), qPrintable(folder));
    const QImage expected = icon_image(size);
    QVERIFY(!expected.isNull());
    QCOMPARE(png.size(), QSize(size, size));
    QVERIFY(png.convertToFormat(QImage::Format_ARGB32) == expected);
}

void TestInstall::desktop_entry_validates_and_names_what_is_installed() {
    const QString entry = installed("share/applications/volmarin.desktop");
    const Run r = run_tool("desktop-file-validate", {entry});
    // Output on stdout fails the test even when the exit code is 0.
    QVERIFY2(r.exit_code == 0 && r.out.isEmpty(), said(r).constData());
    const QStringList lines = text_of(entry).split('\n');
    QVERIFY(lines.contains("MimeType=application/x-volmarin-project;"));
    QVERIFY(lines.contains("Categories=Graphics;Engineering;"));
    QVERIFY(lines.contains("GenericName=Hot-wire foam cutter"));
    QVERIFY(lines.contains("Icon=volmarin"));
    // A line such as "Exec=volmarin %f" loses its first five characters and is split at spaces,
    // leaving "volmarin" to be looked up as bin/volmarin.
    const QStringList exec = lines.filter(QRegularExpression("^Exec=")).value(0).mid(5).split(' ');
    QVERIFY2(QFileInfo(installed("bin/" + exec.value(0))).isExecutable(), qPrintable(exec.join(' ')));
}

void TestInstall::mime_database_takes_the_project_type() {
    // Generates the globs2, icons and per-type files read below inside the installed tree. run()
    // removes XDG_DATA_DIRS, so it is passed here to put that tree on the search path.
    const Run r = run_tool("update-mime-database", {installed("share/mime")}, {{"XDG_DATA_DIRS", installed("share")}});
    QVERIFY2(r.exit_code == 0 && r.err.isEmpty(), said(r).constData());
    QVERIFY(text_of(installed("share/mime/globs2")).split('\n').contains("50:application/x-volmarin-project:*.vmp"));
    const QString type = text_of(installed("share/mime/application/x-volmarin-project.xml"));
    QVERIFY2(type.contains("<sub-class-of type=\"application/json\"/>"), qPrintable(type));
    QVERIFY(text_of(installed("share/mime/icons")).split('\n').contains("application/x-volmarin-project:volmarin"));
}

void TestInstall::man_page_holds_the_options() {
    const Run r = run_tool("gzip", {"-dc", installed("share/man/man1/volmarin-gcode.1.gz")});
    QCOMPARE(r.exit_code, 0);
    const QString page = QString::fromUtf8(r.out);
    // The version is escaped so that its dots match only dots, and the multiline option lets ^
    // match at the .TH line even when other lines come before it.
    const QRegularExpression title(
        R"(^\.TH VOLMARIN-GCODE "1" .*"volmarin-gcode )" + QRegularExpression::escape(VOLMARIN_VERSION) + '"',
        QRegularExpression::MultilineOption);
    QVERIFY2(page.contains(title), qPrintable(page.left(400)));
    for (const char* option : {"kerf", "feed", "port", "text", "help"})
        QVERIFY2(page.contains(QString("\\fB\\-\\-%1\\fR").arg(option)), option);
}

void TestInstall::installed_gcode_writes_what_the_built_one_writes() {
    const QString drawing = VOLMARIN_TEST_DATA "/plate.svg";
    const Run built = run(VOLMARIN_BUILT_GCODE, {drawing, "--kerf", "0.5", "-o", "-"});
    const Run inst = run(installed("bin/volmarin-gcode"), {drawing, "--kerf", "0.5", "-o", "-"});
    QVERIFY2(inst.exit_code == 0, said(inst).constData());
    // Keeps two equally empty or nearly empty outputs from passing the comparison below.
    QVERIFY2(inst.out.count("\nG1 ") > 20, inst.out.constData());
    QCOMPARE(built.exit_code, 0);
    QCOMPARE(inst.out, built.out);
}

void TestInstall::moved_install_runs_the_selftest() {
    const QString moved = tmp.filePath("moved/elsewhere");
    QVERIFY(QDir().mkpath(tmp.filePath("moved")));
    // rename() does not create the parent folder, hence the mkpath before it. Afterwards nothing
    // is left at the old prefix, so a path fixed at install time would no longer resolve.
    QVERIFY(QDir().rename(prefix, moved));
    prefix = moved;
    const QString report = tmp.filePath("report.txt");
    const Run r = run(installed("bin/volmarin"), {"--selftest", report});
    // Read before the exit code is checked, so a failure message can include the report.
    const QString lines = text_of(report);
    QVERIFY2(r.exit_code == 0, (said(r) + lines.toUtf8()).constData());
    QVERIFY2(lines.split('\n').contains("OK"), qPrintable(lines));
}

// The probe has to run from the installed bin folder, because its own place there is what makes it
// answer like the installed program. It is removed again before the checks, which may return
// early.
void TestInstall::moved_install_finds_the_icon() {
    const QString probe = installed("bin/resource_probe");
    QVERIFY(QFile::copy(RESOURCE_PROBE, probe));
    const Run r = run(probe, {"ikona.ico"});
    QFile::remove(probe);
    QCOMPARE(r.exit_code, 0);
    const QString found = QFileInfo(QString::fromUtf8(r.out).trimmed()).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, so without this check two
    // missing files would compare as equal.
    QVERIFY2(!found.isEmpty(), r.out.constData());
    QCOMPARE(found, QFileInfo(installed("share/volmarin/ikona.ico")).canonicalFilePath());
}

// Starts only a QCoreApplication, so the test itself needs no display; loading and comparing
// QImage objects works without one.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
