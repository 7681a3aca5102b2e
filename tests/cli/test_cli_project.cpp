// volmarin-gcode on a saved project gives the bytes the workbench's export gives for it.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "../workbench/project_test_window.h"

namespace {

// Compares the G-code that volmarin-gcode makes from a project file with the export of a workbench
// window living in the test process. A test fills the window or opens a hand-written project in
// it, takes the expected bytes through exported, then runs the program through cutter on the saved
// file. Every test gets its own settings store and temporary folder from init, and its window is a
// local that is gone before cleanup removes them. A table of refused projects covers the exit
// codes and messages.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run cutter(const QStringList& args) {
    QProcess p;
    p.start(VOLMARIN_GCODE_EXE, args);
    // A program that does not start or runs past 60 seconds gives the default Run with code -1, so
    // the test fails on the code instead of comparing partial output.
    if (!p.waitForFinished(60000)) return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What "Izvezi G-kod..." writes for the window's current state.
QByteArray exported(TestWindow& w, const QString& path) {
    // The path has to be set before export_gcode runs, since the export writes there and the file
    // is read back right after.
    w.dlg->files = {path};
    w->preview->export_gcode();
    return contents(path);
}

// A small sign: a mirrored, rotated frame with a hole and a plain square.
void lay_out(TestWindow& w) {
    geometry::CutObject frame(
        "okvir", {{{0, 0}, {80, 0}, {80, 40}, {0, 40}, {0, 0}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}}});
    frame.x = 60;
    frame.y = 40;
    frame.rot = 12.5;
    // The minus sign mirrors the frame and 1.2 is the scale, so the 80 wide outline becomes 96
    // wide before it is turned.
    frame.sx = -1.2;
    w->objects->add_object(frame);
    w->objects->add_object(square("kvadrat", 25, 200, 120));
}

}  // namespace

class TestCliProject : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedSettings> store;
    std::unique_ptr<QTemporaryDir> dir;

    QString file(const QString& name) const { return dir->filePath(name); }

 private slots:
    void init() {
        store = std::make_unique<IsolatedSettings>();
        dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        // Released in the reverse order of init, so the settings store outlives the folder.
        dir.reset();
        store.reset();
    }

    void saved_project_cuts_as_the_export();
    void options_override_the_project();
    void hand_written_cut_record_goes_through_the_fields();
    void refused_projects_data();
    void refused_projects();
};

void TestCliProject::saved_project_cuts_as_the_export() {
    TestWindow w;
    lay_out(w);
    w->cut->sp_feed->setValue(450);
    w->cut->sp_kerf->setValue(0.5);
    w->cut->cb_mode->setCurrentIndex(1);  // "top"
    w->cut->sp_margin->setValue(15);
    w->cut->sp_sx->setValue(5);
    w->cut->sp_sy->setValue(7.25);
    w->cut->sp_dwell->setValue(2);
    w->cut->cb_return->setChecked(false);
    w->cut->start_code = "M3 S1000";
    w->cut->end_code = "M5";
    // Saved and exported with no change in between, so the project and the expected bytes describe
    // the same state.
    QVERIFY(w->project->_write_project(file("znak.vmp")));
    const QByteArray expected = exported(w, file("window.nc"));
    // Guards the comparison below: contents returns an empty array for an unreadable file, and two
    // empty arrays would compare equal.
    QVERIFY(expected.contains("M3 S1000"));

    const Run r = cutter({file("znak.vmp"), "-o", file("cli.nc")});
    QVERIFY2(r.code == 0, r.err.constData());
    QCOMPARE(contents(file("cli.nc")), expected);
    QVERIFY(r.out.contains("Otvoren proekt: " + file("znak.vmp").toUtf8() + "  (2 objekti)"));
}

void TestCliProject::options_override_the_project() {
    TestWindow w;
    lay_out(w);
    w->cut->sp_feed->setValue(450);
    w->cut->cb_mode->setCurrentIndex(2);  // "bottom"
    // The upper-case ending checks that the program knows a project file by its suffix whatever
    // the case.
    QVERIFY(w->project->_write_project(file("znak.VMP")));

    // Changed only after saving: the file still holds feed 450 and the "bottom" mode, while the
    // expected export has the values the options will set. Ignoring an option would therefore show
    // in the bytes.
    w->cut->sp_feed->setValue(900);
    w->cut->cb_mode->setCurrentIndex(0);
    w->cut->cb_return->setChecked(false);
    const QByteArray expected = exported(w, file("window.nc"));

    // Mixes the accepted forms: an option ahead of the file, a value joined by an equals sign, and
    // a switch without a value.
    const Run r = cutter({"--feed", "900", file("znak.VMP"), "--mode=auto", "--no-return", "-o", "-"});
    QVERIFY2(r.code == 0, r.err.constData());
    // With "-o -" the G-code goes to standard output, which must then hold nothing else, not even
    // the line about the opened project.
    QCOMPARE(r.out, expected);
}

void TestCliProject::hand_written_cut_record_goes_through_the_fields() {
    // Out of range, more decimals than the fields keep, an unknown mode, keys missing.
    write_text(file("rucno.vmp"),
               R"({"objects":[{"name":"a","base":[[[0,0],[50,0],[50,30],[0,30],[0,0]]],)"
               R"("x":20,"y":20,"sx":1,"sy":1,"rot":0,"text":null}],)"
               R"("cut":{"feed":25000,"kerf":0.1234,"dwell":1.26,"mode":"spiral","start_x":-3.14159}})");
    TestWindow w;
    w->project->open_project(file("rucno.vmp"));
    QCOMPARE(w->objects->items.size(), 1u);
    const QByteArray expected = exported(w, file("window.nc"));
    // The feed of 25000 from the file comes out as 10000, the field's upper limit. This proves
    // that the window did correct the record, so the program has to correct it in the same way.
    QVERIFY(expected.contains("F10000"));

    const Run r = cutter({file("rucno.vmp"), "-o", file("cli.nc")});
    QVERIFY2(r.code == 0, r.err.constData());
    QCOMPARE(contents(file("cli.nc")), expected);
}

void TestCliProject::refused_projects_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The "@" stands for the temporary folder. Qt Test calls the data function before init, when
    // this row's folder does not exist yet, so the test function fills it in later.
    QTest::newRow("feed of the wrong type")
        << QStringList{"@bad.vmp", "-o", "-"} << 1 << "Ne mozam da go otvoram proektot:\n@bad.vmp\n\n";
    QTest::newRow("missing file") << QStringList{"@none.vmp", "-o", "-"} << 1
                                  << "Ne mozam da go otvoram proektot:\n@none.vmp\n\n";
    QTest::newRow("empty project") << QStringList{"@empty.vmp", "-o", "-"} << 1 << "Nema sto da se izveze.";
    // Code 2 marks a wrong command line, code 1 a project that cannot be used; two projects count
    // as the former, although bad.vmp could not be opened either.
    QTest::newRow("two projects") << QStringList{"@empty.vmp", "@bad.vmp", "-o", "-"} << 2 << "eden proekt";
}

void TestCliProject::refused_projects() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    // The feed is a word where a number is needed; the JSON itself is valid, so the refusal must
    // come from reading the field.
    write_text(file("bad.vmp"), R"({"objects":[],"cut":{"feed":"brzo"}})");
    write_text(file("empty.vmp"), R"({"objects":[]})");
    args.replaceInStrings("@", dir->path() + "/");
    message.replace("@", dir->path() + "/");

    const Run r = cutter(args);
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    // A refused project must not put anything on standard output, where a caller using "-o -"
    // expects G-code.
    QVERIFY(r.out.isEmpty());
}

QTEST_MAIN(TestCliProject)
#include "test_cli_project.moc"
