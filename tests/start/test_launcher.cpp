// The volmarin launcher as a real process: the healthy start, the test argument, a missing or
// broken program library, the environment it hands on, and where the report lands. Every run has
// its home folder in a temporary place, no display and a PATH without dialog tools, so no
// message box can open; the message then goes to standard error.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The UTF-8 byte order mark, which the report must start with.
const QByteArray BOM = "\xEF\xBB\xBF";
const QString REPORT = "Volmarin-greska.txt";
// The line that follows the folder line when no matching file is found there.
const QString NO_FILES = "  (ne se najdeni BLAS ili fajlovi od bibliotekata za nizi!)";
// Both answers are accepted for each feature, since they depend on the processor that runs the
// test; the names and their order are fixed, and the anchors allow nothing else on the line.
const QString FEATURES = R"(^Mozznosti: SSE2=(da|ne) SSE3=(da|ne) SSSE3=(da|ne) SSE4\.1=(da|ne) SSE4\.2=(da|ne) )"
                         R"(AVX=(da|ne) AVX2=(da|ne)$)";

// What one process left behind. The exit code stays -1 when the program did not start or did not
// end in time, and is -2 when it crashed, so neither can pass for an expected code.
struct Run {
    int exit_code = -1;
    QByteArray out;
    QString err;
};

// A report file split for the checks. Without a gap after the folder line everything is in head
// and error is empty; a file that cannot be opened leaves all three empty.
struct Report {
    QStringList head;   // the lines up to the empty line after the file lines
    QStringList error;  // the lines after it
    QByteArray bytes;
};

// The separate surroundings of one test: a home folder, copies of the launcher and any reports
// live below one temporary folder, which goes away with the object. Paths taken from it are valid
// only while it lives.
class Place {
 public:
    // Only the home folder is made, not its Desktop, so a test can put a file in that place or
    // leave it to the launcher to make the folder.
    Place() { QDir().mkpath(home()); }
    QString home() const { return tmp.filePath("home"); }
    QString path(const QString& name) const { return tmp.filePath(name); }
    QString desktop_report() const { return home() + "/Desktop/" + REPORT; }

    // Runs the program with this place's home folder; "-" as a value removes the variable.
    Run run(const QString& exe, const QStringList& args, const QMap<QString, QString>& vars = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Settings of the machine that runs the tests must not leak in: the thread variables would
        // hide the defaults, and LD_LIBRARY_PATH could supply a library that a test leaves out on
        // purpose.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "LD_LIBRARY_PATH",
                                 "OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "OPENBLAS_CORETYPE"})
            env.remove(name);
        env.insert("HOME", home());
        env.insert("PATH", no_tools.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Applied last, so that a test can override what is set above, as the dialog test does
        // with PATH. An empty value sets the variable to empty, which differs from removing it.
        for (auto it = vars.begin(); it != vars.end(); ++it)
            it.value() == "-" ? env.remove(it.key()) : env.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(exe, args);
        Run r;
        // A program that showed its window would not end on its own.
        if (!p.waitForFinished(60000)) {
            // A program that could not be started comes here too, without the wait. The second
            // wait collects the killed process before its object is destroyed.
            p.kill();
            p.waitForFinished();
            return r;
        }
        // exitCode() means nothing after a crash, hence the separate value.
        r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A folder with a copy of the launcher and, when given, a library under the program library's name.
    QString launcher_copy(const QString& folder, const QString& library = {},
                          const QString& library_folder = {}) const {
        QDir().mkpath(path(folder));
        const QString exe = path(folder) + "/volmarin";
        // An empty result tells the caller that the copy failed. QFile::copy does not overwrite,
        // so a folder can take the launcher only once per place.
        if (!QFile::copy(VOLMARIN_EXE, exe)) return {};
        if (!library.isEmpty()) {
            // Without a folder of its own the library goes beside the launcher.
            const QString lib_folder = library_folder.isEmpty() ? path(folder) : path(library_folder);
            QDir().mkpath(lib_folder);
            QFile::copy(library, lib_folder + "/" + VOLMARIN_APP_NAME);
        }
        return exe;
    }

    // Searches the whole place and not just the expected folder, so comparing the list also shows
    // that no second report was written elsewhere.
    QStringList reports() const {
        QStringList found;
        // Hidden is needed for the search to enter .local, where the default data folder lies.
        QDirIterator it(tmp.path(), {REPORT}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }

 private:
    QTemporaryDir tmp;
    // Stays empty and serves as the whole PATH, so no dialog tool can be found by accident.
    QTemporaryDir no_tools;
};

// Cuts off the length of the mark without looking at it, so a test that cares about the mark must
// check bytes. Splitting at CRLF leaves a lone LF inside a line, where the comparisons would show
// it.
Report read_report(const QString& path) {
    Report r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return r;
    r.bytes = f.readAll();
    QStringList lines = QString::fromUtf8(r.bytes.mid(BOM.size())).split("\r\n");
    // Line 3 is empty too; the error part follows the first empty line after the folder line.
    const qsizetype folder = lines.indexOf(QRegularExpression("Folder: .*"));  // matches whole lines
    // A negative start would make indexOf count from the end of the list, so a missing folder line
    // is handled apart.
    const qsizetype gap = folder < 0 ? -1 : lines.indexOf("", folder);
    r.head = gap < 0 ? lines : lines.mid(0, gap);
    r.error = gap < 0 ? QStringList() : lines.mid(gap + 1);
    return r;
}

// The exact text the user gets, with the report's path alone on the fourth line. When no report
// could be written, the caller passes the launcher's note about that in place of the path.
QString message(const QString& report_path) {
    return QStringList({"Програмата не може да се стартува на овој компјутер.", "", "Направен е извештај за грешката:",
                        report_path, "", "Испратете го тој фајл на podrska@volmarin.example.", "",
                        "Ако имате антивирус, проверете дали во карантин има фајл од Volmarin (на пр. openblas) "
                        "и вратете го."})
        .join('\n');
}

// Finds the pattern anywhere in the text; a pattern that must cover the whole line carries its own
// anchors.
bool matches(const QString& pattern, const QString& text) { return QRegularExpression(pattern).match(text).hasMatch(); }

// Runs the tool in the test's own environment, unlike Place::run. If the tool is not there the
// result is one empty line, so a caller has to check for something it surely prints.
QStringList lines_of(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n');
}

}  // namespace

// Each test makes its own Place, runs the launcher there as a separate process and then compares
// the exit code, the reports found, their contents and standard error. A slot whose name ends in
// _data supplies the rows for the slot without that ending, and the two must agree on column names
// and types. No test depends on another having run.
class TestLauncher : public QObject {
    Q_OBJECT
 private slots:
    void launcher_links_neither_qt_nor_geos();
    void healthy_start_writes_no_report();
    void test_argument_writes_the_whole_report_data();
    void test_argument_writes_the_whole_report();
    void broken_program_library_is_reported_data();
    void broken_program_library_is_reported();
    void program_library_in_lib_folder_is_found();
    void environment_defaults_reach_the_program_data();
    void environment_defaults_reach_the_program();
    void unwritable_desktop_sends_the_report_to_local_data_data();
    void unwritable_desktop_sends_the_report_to_local_data();
    void message_goes_to_the_first_dialog_tool();
};

void TestLauncher::launcher_links_neither_qt_nor_geos() {
    const QStringList launcher = lines_of("ldd", {VOLMARIN_EXE});
    // Shows that ldd gave a real listing; on empty output the next check would pass without
    // proving anything.
    QVERIFY2(launcher.filter("libc.so").size() == 1, qPrintable(launcher.join('\n')));
    QVERIFY2(launcher.filter(QRegularExpression("libQt|libgeos")).isEmpty(), qPrintable(launcher.join('\n')));
    // The program library is what holds them.
    const QStringList app = lines_of("ldd", {VOLMARIN_APP});
    QVERIFY2(!app.filter("libQt6Widgets").isEmpty(), qPrintable(app.join('\n')));
    QVERIFY2(!app.filter("libgeos").isEmpty(), qPrintable(app.join('\n')));
}

void TestLauncher::healthy_start_writes_no_report() {
    Place place;
    const QString answer = place.path("selftest.txt");
    const Run r = place.run(VOLMARIN_EXE, {"--selftest", answer});
    // A failed start also ends with 1, so the code alone does not decide. The answer file, the
    // absent message and the absent report tell the two apart.
    QVERIFY2(r.exit_code == 0 || r.exit_code == 1, qPrintable(r.err));
    QVERIFY2(QFileInfo(answer).size() > 0, "the program's own answer was not written");
    QVERIFY(!r.err.contains("Програмата не може"));
    QCOMPARE(place.reports(), QStringList());
}

void TestLauncher::test_argument_writes_the_whole_report_data() {
    QTest::addColumn<bool>("with_library");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("built program") << true << QStringList{"--test-start-error"};
    // The argument must be noticed in any position, even before another one the program knows.
    QTest::newRow("among other arguments") << true << QStringList{"x.vmp", "--test-start-error", "--selftest"};
    // The check comes before loading anything.
    QTest::newRow("without the program library") << false << QStringList{"--test-start-error"};
}

void TestLauncher::test_argument_writes_the_whole_report() {
    QFETCH(bool, with_library);
    QFETCH(QStringList, args);
    Place place;
    // The copy has no library beside it, so the report can come only from the launcher itself.
    const QString exe = with_library ? QString(VOLMARIN_EXE) : place.launcher_copy("alone");
    QVERIFY(!exe.isEmpty());

    const Run r = place.run(exe, args);

    QCOMPARE(r.exit_code, 1);
    QCOMPARE(place.reports(), QStringList{place.desktop_report()});
    const Report rep = read_report(place.desktop_report());
    QVERIFY(rep.bytes.startsWith(BOM));
    // Equal counts mean that no LF stands without its CR.
    QCOMPARE(rep.bytes.count("\r\n"), rep.bytes.count('\n'));
    QVERIFY(!rep.bytes.endsWith("\n"));
    // Eleven lines come before the gap: three of heading, five on system and processor, then the
    // program path among them, the folder and its file line.
    QCOMPARE(rep.head.size(), 11);
    QCOMPARE(rep.head.mid(0, 3), QStringList({"VOLMARIN - greska pri startuvanje",
                                              "Isprati go ovoj fajl na podrska@volmarin.example", ""}));
    QVERIFY2(matches(R"(^Windows: \d+\.\d+ build \d+ .* \(Linux \S+\)$)", rep.head[3]), qPrintable(rep.head[3]));
    QCOMPARE(rep.head[4], QString("Windows 64-bit: da"));  // built for x86-64
    QVERIFY2(matches(R"(^C\+\+ runtime: \S.*glibc \d)", rep.head[5]), qPrintable(rep.head[5]));
    // The launcher reports the resolved path, so links on the way to the file must be resolved
    // here as well.
    QCOMPARE(rep.head[6], "Programa: " + QFileInfo(exe).canonicalFilePath());
    // A question mark stands at the start of the value when the processor name could not be read.
    QVERIFY2(matches("^Procesor: .", rep.head[7]) && !rep.head[7].startsWith("Procesor: ?"), qPrintable(rep.head[7]));
    QVERIFY2(matches(FEATURES, rep.head[8]), qPrintable(rep.head[8]));
    QCOMPARE(rep.head[9], "Folder: " + QFileInfo(exe).canonicalPath());
    QCOMPARE(rep.head[10], NO_FILES);
    QVERIFY(!rep.error.isEmpty());
    QVERIFY2(rep.error[0].startsWith("TEST: "), qPrintable(rep.error.join('\n')));
    // The error part must hold a call trace that reaches main. The word boundary keeps
    // volmarin_main from matching, as an underscore counts as part of a word.
    QVERIFY2(!rep.error.filter(QRegularExpression(R"(\bmain\+0x)")).isEmpty(), qPrintable(rep.error.join('\n')));
    // With no display and no tools on PATH, the message has to land on standard error.
    QVERIFY(r.err.contains(message(place.desktop_report())));
}

void TestLauncher::broken_program_library_is_reported_data() {
    QTest::addColumn<QString>("library");  // copied beside the launcher under the program library's name
    QTest::addColumn<QStringList>("named");
    QTest::newRow("removed") << QString() << QStringList{VOLMARIN_APP_NAME, "No such file or directory"};
    QTest::newRow("a dependency missing")
        << QString(PROBE_NEEDS_DEP) << QStringList{"libvolmarin_probe_dep.so", "cannot open shared object file"};
    // The missing function has to be noticed while the library is loaded. Were it looked up only
    // at the first call, the system's loader would end the process itself and no report would be
    // written.
    QTest::newRow("a function missing") << QString(PROBE_NEEDS_SYMBOL)
                                        << QStringList{"undefined symbol", "volmarin_probe_absent"};
    // This library loads without trouble but exports volmarin_start instead, so the failure comes
    // from looking up the entry function.
    QTest::newRow("no entry function") << QString(PROBE_NO_ENTRY) << QStringList{"volmarin_main"};
}

void TestLauncher::broken_program_library_is_reported() {
    QFETCH(QString, library);
    QFETCH(QStringList, named);
    Place place;
    const QString exe = place.launcher_copy("bin", library);
    QVERIFY(!exe.isEmpty());

    const Run r = place.run(exe, {});

    QCOMPARE(r.exit_code, 1);
    QCOMPARE(place.reports(), QStringList{place.desktop_report()});
    const Report rep = read_report(place.desktop_report());
    const QString error = rep.error.join('\n');
    // The error must be the real one and not that of the test argument.
    QVERIFY2(!error.startsWith("TEST: "), qPrintable(error));
    for (const QString& text : named) QVERIFY2(error.contains(text), qPrintable(error));
    // The full path shows the user which place was tried, not just the library's name.
    QVERIFY2(error.contains(QFileInfo(exe).canonicalPath() + "/" + VOLMARIN_APP_NAME), qPrintable(error));
    QVERIFY2(error.contains(QRegularExpression(R"(\bmain\+0x)")), qPrintable(error));
    QVERIFY(r.err.contains(message(place.desktop_report())));
    // These are the system loader's own words when a program's linked libraries are not found.
    // They would mean that the process ended before main could report anything.
    QVERIFY2(!r.err.contains("error while loading shared libraries"), qPrintable(r.err));
}

void TestLauncher::program_library_in_lib_folder_is_found() {
    Place place;
    // The library goes to lib/volmarin beside the bin folder and not next to the launcher, so it
    // can be found only by way of the launcher's own location.
    const QString exe = place.launcher_copy("inst/bin", PROBE_ENV, "inst/lib/volmarin");
    const Run r = place.run(exe, {"prvo", "--vtoro"});
    QCOMPARE(r.exit_code, 3);  // the probe's own exit code
    // The path and both arguments arrive in order, and the line end right after them shows that
    // nothing was added.
    QVERIFY2(r.out.contains("argv: " + exe.toUtf8() + " prvo --vtoro\n"), r.out.constData());
    QCOMPARE(place.reports(), QStringList());
}

void TestLauncher::environment_defaults_reach_the_program_data() {
    QTest::addColumn<QString>("omp");  // OMP_NUM_THREADS given to the launcher, "-" for none
    QTest::addColumn<QString>("coretype");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("none set") << "-"
                              << "-"
                              << QByteArray("OPENBLAS_NUM_THREADS=1\nOMP_NUM_THREADS=1\nOPENBLAS_CORETYPE=Prescott\n");
    QTest::newRow("4 stays") << "4"
                             << "-"
                             << QByteArray("OPENBLAS_NUM_THREADS=1\nOMP_NUM_THREADS=4\nOPENBLAS_CORETYPE=Prescott\n");
    // A variable set to nothing counts as set, so the default 1 must not replace it.
    QTest::newRow("empty stays") << ""
                                 << "Haswell"
                                 << QByteArray("OPENBLAS_NUM_THREADS=1\nOMP_NUM_THREADS=\nOPENBLAS_CORETYPE=Haswell\n");
}

void TestLauncher::environment_defaults_reach_the_program() {
    QFETCH(QString, omp);
    QFETCH(QString, coretype);
    QFETCH(QByteArray, expected);
    Place place;
    const QString exe = place.launcher_copy("bin", PROBE_ENV);
    // OPENBLAS_NUM_THREADS is left out here and removed by run, which is why all rows expect its
    // default 1.
    const Run r = place.run(exe, {}, {{"OMP_NUM_THREADS", omp}, {"OPENBLAS_CORETYPE", coretype}});
    QCOMPARE(r.exit_code, 3);
    // The probe prints the variables first, in the order of its own list, and argv after them;
    // hence only the start is compared.
    QVERIFY2(r.out.startsWith(expected), r.out.constData());
}

void TestLauncher::unwritable_desktop_sends_the_report_to_local_data_data() {
    QTest::addColumn<QString>("xdg_data_home");  // below the temporary place; "-" for none
    QTest::addColumn<QString>("expected");       // the report's place, "" for none
    QTest::newRow("XDG_DATA_HOME") << "data"
                                   << "data/Volmarin/" + REPORT;
    QTest::newRow("its default") << "-"
                                 << "home/.local/share/Volmarin/" + REPORT;
    QTest::newRow("nowhere") << "file"
                             << "";
}

void TestLauncher::unwritable_desktop_sends_the_report_to_local_data() {
    QFETCH(QString, xdg_data_home);
    QFETCH(QString, expected);
    Place place;
    // A plain file where the folder belongs stops the launcher from making or using it, whatever
    // rights the user running the tests has.
    QFile desktop(place.home() + "/Desktop");
    QVERIFY(desktop.open(QIODevice::WriteOnly));
    desktop.write("a file where the folder would be");
    desktop.close();
    // The data folder is then a file too, so no Volmarin folder can be made in it and no place is
    // left.
    if (xdg_data_home == "file") QFile::copy(desktop.fileName(), place.path("file"));
    // The dash passes through unchanged for run to remove the variable; other values become full
    // paths in the temporary place.
    const QString data = xdg_data_home == "-" ? "-" : place.path(xdg_data_home);

    const Run r = place.run(VOLMARIN_EXE, {"--test-start-error"}, {{"XDG_DATA_HOME", data}});

    QCOMPARE(r.exit_code, 1);
    if (expected.isEmpty()) {
        QCOMPARE(place.reports(), QStringList());
        QVERIFY2(r.err.contains(message("(не може да се запише)")), qPrintable(r.err));
        return;
    }
    QCOMPARE(place.reports(), QStringList{place.path(expected)});
    // value(0) gives an empty string when there is no error part, where an index would go past the
    // end.
    QVERIFY(read_report(place.path(expected)).error.value(0).startsWith("TEST: "));
    QVERIFY(r.err.contains(message(place.path(expected))));
}

void TestLauncher::message_goes_to_the_first_dialog_tool() {
    Place place;
    // Stand-ins for the dialog tools that write down how they were called.
    const QString tools = place.path("tools");
    QDir().mkpath(tools);
    for (const QString tool : {"zenity", "kdialog"}) {
        QFile f(tools + "/" + tool);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$DIALOG_LOG.${0##*/}\"\n");
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    const QString log = place.path("dialog");

    const Run r =
        place.run(VOLMARIN_EXE, {"--test-start-error"}, {{"PATH", tools}, {"DISPLAY", ":0"}, {"DIALOG_LOG", log}});

    QCOMPARE(r.exit_code, 1);
    QFile shown(log + ".zenity");
    QVERIFY2(shown.open(QIODevice::ReadOnly), "zenity was not run");
    // The message keeps its line breaks inside a single pair of brackets, which shows that it was
    // passed as one argument.
    QCOMPARE(QString::fromUtf8(shown.readAll()),
             "[--error]\n[--no-markup]\n[--title=Volmarin]\n[--text=" + message(place.desktop_report()) + "]\n");
    // One dialog is enough: after the first tool the second is not tried, and standard error stays
    // free of the message.
    QVERIFY(!QFile::exists(log + ".kdialog"));
    QVERIFY(!r.err.contains("Програмата не може"));
}

// Needs no display itself, as it creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestLauncher)
#include "test_launcher.moc"
