// The start-up check's pieces on Linux, in this process: environment defaults, the processor
// lines from cpuinfo files, the report's folders and file, the BLAS file lines and the choice of
// dialog tool.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform_linux.h"
#include "startcheck.h"

using namespace startcheck;

namespace {

const QByteArray BOM = "\xEF\xBB\xBF";

QString data_file(const char* name) { return QString(VOLMARIN_TEST_DATA) + "/" + name; }

// Makes missing parent folders and replaces an existing file. A failed QVERIFY leaves only this
// helper: the test is marked as failed, but its remaining steps still run.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives empty bytes for a file that cannot be read, so a comparison with expected contents fails
// there.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A variable given as "-" is removed from the environment.
void put_env(const char* name, const QByteArray& value) {
    if (value == "-")
        qunsetenv(name);
    else
        qputenv(name, value);
}

// Turns the UTF-8 lines into a type for which QCOMPARE shows the differing entry.
QStringList qt_lines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines) out << QString::fromStdString(line);
    return out;
}

}  // namespace

// The tests call the start-up check directly and steer it through constructor arguments, temporary
// folders and environment variables. Those variables belong to the whole process, and HOME,
// XDG_DATA_HOME and the thread settings stay changed after a test. Each test therefore has to set
// the variables its result depends on.
class TestStartcheck : public QObject {
    Q_OBJECT
 private slots:
    void environment_defaults_only_where_absent_data();
    void environment_defaults_only_where_absent();
    void processor_lines_from_cpuinfo_data();
    void processor_lines_from_cpuinfo();
    void report_goes_to_the_first_folder_that_takes_it_data();
    void report_goes_to_the_first_folder_that_takes_it();
    void report_file_is_utf8_with_bom_and_crlf();
    void report_lines_hold_the_error_text_line_by_line();
    void app_files_list_blas_and_runtime_files();
    void app_files_without_any_give_one_line();
    void dialog_tool_is_the_first_found_data();
    void dialog_tool_is_the_first_found();
};

void TestStartcheck::environment_defaults_only_where_absent_data() {
    QTest::addColumn<QByteArray>("before");  // the value given to each of the three, "-" for none
    QTest::addColumn<QByteArray>("omp_before");
    QTest::addColumn<QByteArray>("omp_after");
    QTest::newRow("all absent") << QByteArray("-") << QByteArray("-") << QByteArray("1");
    QTest::newRow("already 4") << QByteArray("-") << QByteArray("4") << QByteArray("4");
    QTest::newRow("empty stays empty") << QByteArray("-") << QByteArray("") << QByteArray("");
    // The others keep their 8 while the absent one gets its default, so each variable is decided
    // by itself.
    QTest::newRow("others set") << QByteArray("8") << QByteArray("-") << QByteArray("1");
}

void TestStartcheck::environment_defaults_only_where_absent() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, omp_before);
    QFETCH(QByteArray, omp_after);
    put_env("OPENBLAS_NUM_THREADS", before);
    put_env("OPENBLAS_CORETYPE", before);
    put_env("OMP_NUM_THREADS", omp_before);

    set_environment_defaults(LinuxPlatform());

    // qgetenv returns empty bytes both for an unset variable and for an empty one. Only this check
    // shows that the empty value was left in place and not removed.
    QVERIFY(qEnvironmentVariableIsSet("OMP_NUM_THREADS"));
    QCOMPARE(qgetenv("OMP_NUM_THREADS"), omp_after);
    QCOMPARE(qgetenv("OPENBLAS_NUM_THREADS"), before == "-" ? QByteArray("1") : before);
    QCOMPARE(qgetenv("OPENBLAS_CORETYPE"), before == "-" ? QByteArray("Prescott") : before);
}

void TestStartcheck::processor_lines_from_cpuinfo_data() {
    QTest::addColumn<QString>("cpuinfo");
    QTest::addColumn<QString>("name_line");
    QTest::addColumn<QString>("features_line");
    QTest::newRow("Broadwell server, trailing blanks")
        << data_file("cpuinfo_xeon_broadwell") << "Procesor: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz"
        << "Mozznosti: SSE2=da SSE3=da SSSE3=da SSE4.1=da SSE4.2=da "
           "AVX=da AVX2=da";
    // The runs of blanks inside the name must survive; only those at its end are cut off.
    QTest::newRow("Core 2, SSE4.1 without SSE4.2")
        << data_file("cpuinfo_core2_duo") << "Procesor: Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz"
        << "Mozznosti: SSE2=da SSE3=da SSSE3=da SSE4.1=da SSE4.2=ne AVX=ne AVX2=ne";
    // A feature has to match a whole word of the flags. Linux lists SSE3 under the name pni, which
    // must still give da here.
    QTest::newRow("Phenom II, SSE4a is not SSE4.1")
        << data_file("cpuinfo_phenom_ii") << "Procesor: AMD Phenom(tm) II X4 955 Processor"
        << "Mozznosti: SSE2=da SSE3=da SSSE3=ne SSE4.1=ne SSE4.2=ne AVX=ne AVX2=ne";
    const QString arm = data_file("cpuinfo_aarch64");
    // The file can be read but lacks the fields, so the lines name the missing field; in the next
    // row the system's error text stands there instead.
    QTest::newRow("ARM without either field") << arm << "Procesor: ? (nema \"model name\" vo " + arm + ")"
                                              << "Mozznosti: ? (nema \"flags\" vo " + arm + ")";
    const QString gone = data_file("no_such_cpuinfo");
    QTest::newRow("unreadable") << gone << "Procesor: ? (" + gone + ": No such file or directory)"
                                << "Mozznosti: ? (" + gone + ": No such file or directory)";
}

void TestStartcheck::processor_lines_from_cpuinfo() {
    QFETCH(QString, cpuinfo);
    QFETCH(QString, name_line);
    QFETCH(QString, features_line);
    // The path given to the constructor replaces the machine's own cpuinfo. The result is always
    // two lines, the name first, even when neither could be found.
    const QStringList lines = qt_lines(_cpu_info(LinuxPlatform(cpuinfo.toStdString())));
    QCOMPARE(lines, QStringList({name_line, features_line}));
}

void TestStartcheck::report_goes_to_the_first_folder_that_takes_it_data() {
    // Paths below the temporary folder; "-" for a variable left out, "file:" for a file in place of
    // the folder of that name.
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("xdg_data_home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Desktop") << "h"
                             << "dir"
                             << "-"
                             << "h/Desktop/Volmarin-greska.txt";
    // The folder is missing but can be made, so it still goes before the data folder that is set.
    QTest::newRow("Desktop made") << "h"
                                  << "none"
                                  << "data"
                                  << "h/Desktop/Volmarin-greska.txt";
    QTest::newRow("Desktop a file, XDG_DATA_HOME") << "h"
                                                   << "file"
                                                   << "data"
                                                   << "data/Volmarin/Volmarin-greska.txt";
    QTest::newRow("Desktop a file, default data folder") << "h"
                                                         << "file"
                                                         << "-"
                                                         << "h/.local/share/Volmarin/Volmarin-greska.txt";
    // An empty variable counts as not set and gives the default below the home folder.
    QTest::newRow("Desktop a file, empty XDG_DATA_HOME") << "h"
                                                         << "file"
                                                         << ""
                                                         << "h/.local/share/Volmarin/Volmarin-greska.txt";
    // A relative path would depend on the folder the program was started from, so it is passed
    // over for the default.
    QTest::newRow("Desktop a file, relative XDG_DATA_HOME") << "h"
                                                            << "file"
                                                            << "rel"
                                                            << "h/.local/share/Volmarin/Volmarin-greska.txt";
    // With a file in place of the home folder, neither Desktop nor .local can be made below it,
    // and no place remains.
    QTest::newRow("home a file") << "file:h"
                                 << "none"
                                 << "-"
                                 << "";
}

void TestStartcheck::report_goes_to_the_first_folder_that_takes_it() {
    QFETCH(QString, home);
    QFETCH(QString, desktop);
    QFETCH(QString, xdg_data_home);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    // The mark is removed to get the bare name, so "file:h" gives the path h, which is then
    // written as a file.
    const QString home_path = tmp.filePath(QString(home).remove("file:"));
    if (home.startsWith("file:"))
        write_file(home_path, "not a folder");
    else
        QDir().mkpath(home_path);
    // For "none" neither line applies and the Desktop stays missing.
    if (desktop == "dir") QDir().mkpath(home_path + "/Desktop");
    if (desktop == "file") write_file(home_path + "/Desktop", "not a folder");
    qputenv("HOME", home_path.toUtf8());
    // Keeps four cases apart: the variable removed, relative, empty, or a full path below the
    // temporary folder.
    if (xdg_data_home == "-")
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdg_data_home == "rel"    ? QByteArray("rel/data")
                                 : xdg_data_home.isEmpty() ? QByteArray()
                                                           : tmp.filePath(xdg_data_home).toUtf8());

    const std::optional<std::filesystem::path> path = report(LinuxPlatform(), "Greska");

    if (expected.isEmpty()) {
        QVERIFY(!path);
        // The line breaks on both sides show that the note stands on a line of its own, where the
        // path would be.
        QVERIFY(QString::fromStdString(message_text(path)).contains("\n(не може да се запише)\n"));
        return;
    }
    QVERIFY(path);
    QCOMPARE(QString::fromStdString(path->string()), tmp.filePath(expected));
    // Reads from the expected place and not from the returned path, so the file must really be
    // there.
    QVERIFY(read_file(tmp.filePath(expected)).startsWith(BOM + "VOLMARIN - greska pri startuvanje\r\n"));
    QVERIFY(QString::fromStdString(message_text(path)).contains("\n" + tmp.filePath(expected) + "\n"));
}

void TestStartcheck::report_file_is_utf8_with_bom_and_crlf() {
    QTemporaryDir tmp;
    qputenv("HOME", tmp.path().toUtf8());
    // A longer earlier report is replaced whole.
    write_file(tmp.filePath("Desktop/Volmarin-greska.txt"), QByteArray(20000, 'x'));
    const LinuxPlatform platform;
    // The Cyrillic word shows that the bytes stay UTF-8, and the bare LF must come out as CRLF.
    const std::string error = "Ne mozam: библиотека\nvtor red";

    const std::optional<std::filesystem::path> path = report(platform, error);

    QVERIFY(path);
    const QByteArray bytes = read_file(QString::fromStdString(path->string()));
    QVERIFY(bytes.startsWith(BOM));
    QVERIFY(!bytes.endsWith("\n"));
    QByteArray expected = BOM;
    // Builds the expected file from a second call with the same error, so report_lines must give
    // the same lines each time.
    for (const std::string& line : report_lines(platform, error)) expected += QByteArray::fromStdString(line) + "\r\n";
    // CRLF separates the lines and does not end the last one, so the final pair is cut off.
    expected.chop(2);
    QCOMPARE(bytes, expected);
    // The first empty pair is the gap between the lines about the system and the error text.
    QVERIFY(bytes.endsWith("\r\n\r\nNe mozam: библиотека\r\nvtor red"));
    QCOMPARE(bytes.count("\r\n"), bytes.count("\n"));
}

void TestStartcheck::report_lines_hold_the_error_text_line_by_line() {
    // Mixes both kinds of line end. Each ends one line, no CR stays behind, and the doubled LF
    // keeps an empty line.
    const QStringList lines = qt_lines(report_lines(LinuxPlatform(), "prv\r\nvtor\n\ntret"));
    // This link leads to the running program, which here is the test itself, so the report must
    // name the test's own file and folder.
    const QString exe = QFileInfo("/proc/self/exe").canonicalFilePath();
    QCOMPARE(lines.mid(0, 3), QStringList({"VOLMARIN - greska pri startuvanje",
                                           "Isprati go ovoj fajl na podrska@volmarin.example", ""}));
    QVERIFY2(QRegularExpression(R"(^Windows: \d+\.\d+ build \d+ .* \(Linux .+\)$)").match(lines[3]).hasMatch(),
             qPrintable(lines[3]));
    // Either answer will do, since it depends on how the test was built.
    QVERIFY(lines[4] == "Windows 64-bit: da" || lines[4] == "Windows 64-bit: ne");
    QVERIFY(lines[5].startsWith("C++ runtime: "));
    QCOMPARE(lines[6], "Programa: " + exe);
    QCOMPARE(lines[9], "Folder: " + QFileInfo(exe).path());
    // The first empty entry is the gap before the error and the second comes from the text itself.
    QCOMPARE(lines.mid(lines.size() - 5), QStringList({"", "prv", "vtor", "", "tret"}));
}

void TestStartcheck::app_files_list_blas_and_runtime_files() {
    QTemporaryDir tmp;
    // The files are written with known lengths, as the listing gives each size in bytes: "12345"
    // must appear as (5), and an empty file as (0).
    write_file(tmp.filePath("libopenblas.so.0"), "12345");
    write_file(tmp.filePath("lib/sub/libopenblas64_p-r0.3.21.dll"), "123");
    write_file(tmp.filePath("MSVCP140.dll"), "12");
    write_file(tmp.filePath("vcruntime140_1.dll"), "1");
    write_file(tmp.filePath("numpy/.libs/libscipy_openblas-1.so"), "");
    // These three must stay out: another runtime number, a runtime name that does not start the
    // file name, and a library that has nothing to do with either group.
    write_file(tmp.filePath("msvcp120.dll"), "not listed");
    write_file(tmp.filePath("my_vcruntime140.dll"), "not listed");
    write_file(tmp.filePath("libgeos.so"), "not listed");
    QDir().mkpath(tmp.filePath("openblas"));  // a folder, not a file

    const QStringList lines = qt_lines(_app_files(tmp.path().toStdString()));

    // Paths are relative to the folder and sorted by character code, so capitals come first and
    // MSVCP140.dll stands before lib. Files in subfolders take their place by their whole path.
    QCOMPARE(lines, QStringList({
                        "Folder: " + tmp.path(),
                        "  MSVCP140.dll (2)",
                        "  lib/sub/libopenblas64_p-r0.3.21.dll (3)",
                        "  libopenblas.so.0 (5)",
                        "  numpy/.libs/libscipy_openblas-1.so (0)",
                        "  vcruntime140_1.dll (1)",
                    }));
}

void TestStartcheck::app_files_without_any_give_one_line() {
    QTemporaryDir tmp;
    write_file(tmp.filePath("volmarin"), "launcher");
    const QString none = "  (ne se najdeni BLAS ili fajlovi od bibliotekata za nizi!)";
    QCOMPARE(qt_lines(_app_files(tmp.path().toStdString())), QStringList({"Folder: " + tmp.path(), none}));
    // A folder that does not exist gives the same two lines as one without matches, so the report
    // can still be written.
    const QString gone = tmp.filePath("gone");
    QCOMPARE(qt_lines(_app_files(gone.toStdString())), QStringList({"Folder: " + gone, none}));
}

void TestStartcheck::dialog_tool_is_the_first_found_data() {
    QTest::addColumn<QStringList>("tools");  // executables put on PATH; "name!" is not executable
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QString>("chosen");
    // Listed against the order of preference, so that the tool made first is not the one expected.
    const QStringList all = {"xmessage", "kdialog", "zenity"};
    QTest::newRow("all three") << all << QByteArray(":0") << QByteArray("-") << "zenity";
    QTest::newRow("no zenity") << QStringList{"xmessage", "kdialog"} << QByteArray(":0") << QByteArray("-")
                               << "kdialog";
    QTest::newRow("only xmessage") << QStringList{"xmessage"} << QByteArray(":0") << QByteArray("-") << "xmessage";
    // Being found by name is not enough: a file that cannot be run is passed over and the search
    // goes on to the next tool.
    QTest::newRow("zenity not executable")
        << QStringList{"zenity!", "xmessage"} << QByteArray(":0") << QByteArray("-") << "xmessage";
    QTest::newRow("none") << QStringList{} << QByteArray(":0") << QByteArray("-") << "";
    // Either display variable is enough by itself.
    QTest::newRow("Wayland only") << all << QByteArray("-") << QByteArray("wayland-0") << "zenity";
    QTest::newRow("no display") << all << QByteArray("-") << QByteArray("-") << "";
    // An empty value counts as no display, so no tool is chosen although all three are there.
    QTest::newRow("empty display") << all << QByteArray("") << QByteArray("-") << "";
}

void TestStartcheck::dialog_tool_is_the_first_found() {
    QFETCH(QStringList, tools);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QString, chosen);
    QTemporaryDir first;
    QTemporaryDir second;
    // The tools sit in the second folder of PATH, so that the search goes past the first.
    for (QString tool : tools) {
        const bool executable = !tool.endsWith('!');
        tool.remove('!');
        write_file(second.filePath(tool), "#!/bin/sh\nexit 0\n");
        // write_file gives no right to execute, so a tool marked with "!" stays a plain file.
        if (executable) QFile::setPermissions(second.filePath(tool), QFile::ReadOwner | QFile::ExeOwner);
    }
    const QByteArray saved_path = qgetenv("PATH");
    // The two colons leave an empty entry in the middle, which must not end the search before the
    // second folder.
    qputenv("PATH", (first.path() + "::" + second.path()).toUtf8());
    put_env("DISPLAY", display);
    put_env("WAYLAND_DISPLAY", wayland);

    const std::vector<std::string> command = dialog_command("Volmarin", "red 1\nred 2");

    // Restored before the checks, because a failing check returns from the function at once and
    // would leave the changed PATH to later tests.
    qputenv("PATH", saved_path);
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    if (chosen.isEmpty()) {
        QVERIFY(command.empty());
        return;
    }
    QVERIFY(!command.empty());
    // The command starts with the full path, so running it does not need another search through
    // PATH.
    QCOMPARE(QString::fromStdString(command.front()), second.filePath(chosen));
    // zenity takes the text within an option, the other tools as a bare last argument. In both
    // forms the line break stays inside one argument.
    QCOMPARE(QString::fromStdString(command.back()), chosen == "zenity" ? "--text=red 1\nred 2" : "red 1\nred 2");
}

QTEST_GUILESS_MAIN(TestStartcheck)
#include "test_startcheck.moc"
