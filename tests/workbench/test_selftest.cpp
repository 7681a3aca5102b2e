// The self-test: the volmarin program run with --selftest as a real process (healthy, without a
// display, with an image format missing from its plugins, with a report it cannot write), and
// its stages run in-process with a drawing that stands apart from the text.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "geos.h"
#include "selftest_stages.h"

using workbench::SelftestRun;
using workbench::SelftestStage;

namespace {

// The report of a healthy installation, line by line.
const QStringList HEALTHY = {
    "^svg konturi: 2$",
    "^dxf konturi: 2$",
    "^tekst konturi: [1-9][0-9]*$",
    "^delovi na bukvi: 8$",  // ТЕКСТ ABC
    "^vmetnat znak, parcinja so postament: 1$",
    "^proekt zacuvaj/otvori: OK$",
    "^slika png: 2 konturi$",
    "^slika jpg: 2 konturi$",
    "^pat auto: [1-9][0-9]* linii G-kod$",
    "^pat top: [1-9][0-9]* linii G-kod$",
    "^virtuelna masina: OK$",
    "^OK$",
};

// A drawing of two parts: a square at its foot and, well above it, a dot that touches nothing.
constexpr char DRAWING_APART[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10mm\" height=\"50mm\" viewBox=\"0 0 10 50\">"
    "<rect x=\"0\" y=\"40\" width=\"10\" height=\"10\"/><circle cx=\"5\" cy=\"5\" r=\"3\"/></svg>";

struct Finished {
    int code = -1;
    QByteArray err;
};

// Runs the program with its temporary folders (the self-test's scratch folder) in `tmp`.
Finished run_program(const QString& exe, const QStringList& args, QProcessEnvironment env, const QString& tmp) {
    env.insert("TMPDIR", tmp);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, args);
    if (!p.waitForStarted() || !p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return {};
    return {p.exitCode(), p.readAllStandardError()};
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether lines [0, n) are those of a healthy run; names the first that is not.
QString healthy_mismatch(const QList<QByteArray>& lines, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        if (i >= lines.size()) return QString("line %1 missing").arg(i + 1);
        if (!QRegularExpression(HEALTHY.at(i)).match(QString::fromUtf8(lines.at(i))).hasMatch())
            return QString("line %1: %2").arg(i + 1).arg(QString::fromUtf8(lines.at(i)));
    }
    return {};
}

// The program and its library copied into `dir`, with a qt.conf whose plugin folder holds the
// platform plugins and no image format plugin: the JPEG format is gone.
QString program_without_image_formats(const QTemporaryDir& dir) {
    const QString plugins = dir.filePath("plugins");
    QDir().mkpath(plugins);
    QFile::link(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms", plugins + "/platforms");
    const QString exe = dir.filePath(QFileInfo(VOLMARIN_EXE).fileName());
    QFile::copy(VOLMARIN_EXE, exe);
    QFile::copy(VOLMARIN_APP_LIBRARY, dir.filePath(QFileInfo(VOLMARIN_APP_LIBRARY).fileName()));
    QFile conf(dir.filePath("qt.conf"));
    if (!conf.open(QIODevice::WriteOnly)) return {};
    conf.write("[Paths]\nPlugins = " + plugins.toUtf8() + "\n");
    return exe;
}

void write_drawing_apart(SelftestRun& run) {
    QFile f(run.scratch + "/t.svg");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("t.svg");
    f.write(DRAWING_APART);
}

// Failing stages of every kind of error, for the diagnostic text.
void throws_runtime_error(SelftestRun&) { throw std::runtime_error("nema mesto"); }
void throws_geos_error(SelftestRun&) { throw geometry::geos::GeosError("TopologyException"); }
void throws_int(SelftestRun&) { throw 42; }
void adds_a_line(SelftestRun& run) { run.lines.push_back("pred greskata"); }
void never_runs(SelftestRun& run) { run.lines.push_back("posle greskata"); }

}  // namespace

class TestSelftest : public QObject {
    Q_OBJECT
 private slots:
    void healthy_run_writes_twelve_lines_data();
    void healthy_run_writes_twelve_lines();
    void missing_jpeg_format_ends_the_run_at_the_images();
    void unwritable_report_goes_to_standard_error();
    void no_report_path_is_a_usage_error();
    void drawing_apart_from_the_text_fails_its_stage();
    void error_text_names_kind_message_and_stage();
};

void TestSelftest::healthy_run_writes_twelve_lines_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("without_display");
    QTest::newRow("new report") << QByteArray() << false;
    QTest::newRow("existing report overwritten") << QByteArray(5000, 'x').append("\nOK\n") << false;
    QTest::newRow("no display and no platform named") << QByteArray() << true;
}

void TestSelftest::healthy_run_writes_twelve_lines() {
    QFETCH(QByteArray, before);
    QFETCH(bool, without_display);
    QTemporaryDir dir;
    const QString report = dir.filePath("izvestaj.txt");
    if (!before.isEmpty()) {
        QFile f(report);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (without_display) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    }

    const Finished done = run_program(VOLMARIN_EXE, {"--selftest", report}, env, dir.path());
    const QByteArray text = read_all(report);
    QVERIFY2(done.code == 0, done.err + "\n" + text);
    QVERIFY(!text.endsWith('\n'));
    QVERIFY(!text.contains('\r'));
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.size(), 12);
    const QString mismatch = healthy_mismatch(lines, 12);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The scratch folder stays with what the run wrote.
    const QStringList scratch = QDir(dir.path()).entryList({"Volmarin-*"}, QDir::Dirs);
    QCOMPARE(scratch.size(), 1);
    QCOMPARE(QDir(dir.filePath(scratch.front())).entryList(QDir::Files, QDir::Name),
             (QStringList{"slika.jpg", "slika.png", "t.dxf", "t.svg"}));
}

void TestSelftest::missing_jpeg_format_ends_the_run_at_the_images() {
    QTemporaryDir dir;
    const QString exe = program_without_image_formats(dir);
    QVERIFY(!exe.isEmpty());
    const QString report = dir.filePath("izvestaj.txt");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("QT_PLUGIN_PATH");

    const Finished done = run_program(exe, {"--selftest", report}, env, dir.path());
    QCOMPARE(done.code, 1);
    const QList<QByteArray> lines = read_all(report).split('\n');
    // Every stage before the images, and the PNG, which needs no plugin.
    const QString mismatch = healthy_mismatch(lines, 7);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(lines.size(), 8);
    QVERIFY2(lines.at(7).startsWith("Greska vo fazata \"sliki\": std::runtime_error: Slikata ne moze da se zacuva: "),
             lines.at(7));
    QVERIFY(lines.at(7).endsWith("/slika.jpg"));
}

void TestSelftest::unwritable_report_goes_to_standard_error() {
    QTemporaryDir dir;
    const QString report = dir.filePath("nema/izvestaj.txt");
    // Qt warns on standard error when the runtime folder is unset; give it one so that only
    // the report is there.
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    const Finished done = run_program(VOLMARIN_EXE, {"--selftest", report}, env, dir.path());
    QCOMPARE(done.code, 1);
    const qsizetype said = done.err.indexOf("Izvestajot ne moze da se zapise vo " + report.toUtf8());
    QVERIFY2(said >= 0, done.err);
    // The report follows the line that says so.
    const QString mismatch = healthy_mismatch(done.err.mid(said).split('\n').mid(1), 12);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch + "\n" + done.err));
    QVERIFY(!QFile::exists(report));
}

void TestSelftest::no_report_path_is_a_usage_error() {
    QTemporaryDir dir;
    const Finished done =
        run_program(VOLMARIN_EXE, {"a.vmp", "--selftest"}, QProcessEnvironment::systemEnvironment(), dir.path());
    QCOMPARE(done.code, 1);
    QVERIFY2(done.err.contains("Upotreba: volmarin --selftest IZVESTAJ"), done.err);
}

void TestSelftest::drawing_apart_from_the_text_fails_its_stage() {
    using namespace workbench;
    // Stages 1 to 4 with t.svg replaced before stage 4 reads it, then stage 5.
    const SelftestStage stages[] = {
        SELFTEST_STAGES[1], SELFTEST_STAGES[2], SELFTEST_STAGES[3], {"t.svg", write_drawing_apart},
        SELFTEST_STAGES[4], SELFTEST_STAGES[5],
    };
    QCOMPARE(SELFTEST_STAGES[4].name, "vmetnat znak");
    QTemporaryDir dir;
    SelftestRun run;
    run.scratch = dir.path();
    QCOMPARE(run_stages(run, stages), 1);

    QCOMPARE(run.lines.size(), 6u);  // stages 1 to 3, the count of pieces and the error
    QList<QByteArray> lines;
    for (const std::string& line : run.lines) lines.push_back(QByteArray::fromStdString(line));
    const QString mismatch = healthy_mismatch(lines, 4);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(lines.at(4), "vmetnat znak, parcinja so postament: 2");
    const QList<QByteArray> error = lines.at(5).split('\n');
    QCOMPARE(error.at(0),
             "Greska vo fazata \"vmetnat znak\": workbench::SelftestFailure: "
             "vmetnatiot znak ne e spoen so postamentot");
    // The calls that led to the failed check follow, innermost first.
    QVERIFY(error.size() > 2);
    QVERIFY2(error.at(1).startsWith("    #0 "), error.at(1));
    QVERIFY(!run.inserted.empty());
}

void TestSelftest::error_text_names_kind_message_and_stage() {
    const struct {
        void (*stage)(SelftestRun&);
        const char* text;
    } cases[] = {
        {throws_runtime_error, "Greska vo fazata \"s\": std::runtime_error: nema mesto"},
        {throws_geos_error, "Greska vo fazata \"s\": geometry::geos::GeosError: TopologyException"},
        {throws_int, "Greska vo fazata \"s\": int (bez poraka)"},
    };
    for (const auto& c : cases) {
        const SelftestStage stages[] = {{"a", adds_a_line}, {"s", c.stage}, {"b", never_runs}};
        SelftestRun run;
        QCOMPARE(run_stages(run, stages), 1);
        QCOMPARE(run.lines, (std::vector<std::string>{"pred greskata", c.text}));
    }
    const SelftestStage passing[] = {{"a", adds_a_line}};
    SelftestRun run;
    QCOMPARE(run_stages(run, passing), 0);
    QCOMPARE(run.lines, (std::vector<std::string>{"pred greskata", "OK"}));
}

QTEST_MAIN(TestSelftest)
#include "test_selftest.moc"
