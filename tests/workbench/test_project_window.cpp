// The window's project commands: open, save, save as, new, the title, the save question,
// the recent-projects submenu and a project named on the command line.
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "canvas.h"
#include "project_file.h"
#include "project_test_window.h"

namespace {

// Two objects and a cut record with only the feed and the mode.
const QByteArray SPARSE_PROJECT =
    R"({"app":"Volmarin","format":1,"version":"3.0.1","objects":[)"
    R"({"name":"a","base":[[[0,0],[10,0],[10,10],[0,10],[0,0]]],"x":5,"y":6,"sx":1,"sy":1,"rot":0,"text":null},)"
    R"({"name":"b","base":[[[0,0],[20,0],[20,5],[0,0]]],"x":50,"y":60,"sx":-1,"sy":2,"rot":30,"text":null}],)"
    R"("cut":{"feed":450,"mode":"top"}})";

// Takes the labels in menu order, newest project first, with the mnemonic digit included, so one
// comparison checks the order, the numbering and the names.
QStringList recent_texts(const MainWindow& w) {
    QStringList out;
    for (QAction* a : w.project->m_recent->actions()) out << a->text();
    return out;
}

// The index counts from 0, so entry 4 is the fifth label. An index past the end gives a null
// pointer, which callers here dereference without a check.
QAction* recent_entry(const MainWindow& w, int i) { return w.project->m_recent->actions().value(i); }

// How long the status bar keeps its current message, in ms; 0 until it is replaced.
int message_ms(const MainWindow& w) {
    // QStatusBar has no getter for a message's time, so this reads the timer that it keeps as a
    // child while a timed message is showing.
    const QTimer* t = w.statusBar()->findChild<QTimer*>();
    // The interval is the full time the message was given, not what is left of it, so a test can
    // compare it exactly.
    return t && t->isActive() ? t->interval() : 0;
}

// Waits until the title timer has run after whatever re-plan is pending.
bool title_settled(const MainWindow& w) {
    // The spy counts only timeouts from here on, so one that has already fired does not satisfy
    // the wait. The result is false if none comes within 3 seconds.
    QSignalSpy fired(w.preview->title_timer, &QTimer::timeout);
    return fired.wait(3000);
}

}  // namespace

// Qt Test runs init and cleanup around each test function and around each row of a _data table, so
// no test sees the settings or files of another. The windows are locals of the test functions and
// are therefore destroyed before cleanup takes the settings and the folder away.
class TestProjectWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedSettings> store;
    // Owns the scratch folder; resetting the pointer removes the folder with everything the test
    // left in it.
    std::unique_ptr<QTemporaryDir> files;

    // Only builds a path and creates nothing. It is valid between init and cleanup, while the
    // folder exists.
    QString file(const QString& name) const { return files->filePath(name); }

 private slots:
    void init() {
        // Has to be in place before the test creates a window or a QSettings, since tests rely on
        // starting with no stored values, such as an empty recent list.
        store = std::make_unique<IsolatedSettings>();
        files = std::make_unique<QTemporaryDir>();
    }
    // Runs after a failed test too: a failing QCOMPARE or QVERIFY returns from the test function,
    // and cleanup still follows.
    void cleanup() {
        files.reset();
        store.reset();
    }

    void open_applies_objects_and_a_sparse_cut_record();
    void feed_change_marks_the_title();
    void save_as_names_the_file_data();
    void save_as_names_the_file();
    void saved_project_reopens_identical();
    void undo_back_to_the_saved_state_is_clean();
    void bad_project_leaves_the_document_data();
    void bad_project_leaves_the_document();
    void failed_save_keeps_the_old_file();
    void save_follows_a_link_and_refuses_a_read_only_file();
    void save_question_answers_data();
    void save_question_answers();
    void save_question_only_when_work_would_be_lost_data();
    void save_question_only_when_work_would_be_lost();
    void close_with_only_a_cut_change_asks_nothing();
    void cancelled_close_keeps_window_and_settings();
    void recent_list_keeps_the_last_ten();
    void deleted_recent_file_is_forgotten();
    void command_line_opens_the_first_project();
};

void TestProjectWindow::open_applies_objects_and_a_sparse_cut_record() {
    write_text(file("p.vmp"), SPARSE_PROJECT);
    TestWindow w;
    w->cut->sp_kerf->setValue(0.5);  // not in the file: must stay
    // Unsaved work in the window, so that opening has to get past the save question, and an object
    // that must be gone afterwards.
    w->objects->add_object(square("old", 5));
    // The dialog has to start in this stored folder. After the open the setting must hold the
    // folder of the opened file instead.
    w->settings.setValue("project_dir", "/somewhere/else");
    w.dlg->answers = {QMessageBox::Discard};
    w.dlg->files = {file("p.vmp")};

    w->a_open_project->trigger();

    QCOMPARE(w.dlg->file_dirs, QStringList{"/somewhere/else"});

    QCOMPARE(w->objects->items.size(), 2u);
    QCOMPARE(w->objects->items[1]->obj.name, std::string("b"));
    QCOMPARE(w->objects->items[1]->obj.sx, -1.0);
    QCOMPARE(w->objects->items[1]->obj.rot, 30.0);
    QCOMPARE(w->cut->sp_feed->value(), 450.0);
    QCOMPARE(w->cut->cb_mode->currentData().toString(), QString("top"));
    QVERIFY(w->cut->sp_margin->isEnabled());
    // The file's cut record has no kerf, so a missing key means "leave the setting alone", not
    // "reset to the default".
    QCOMPARE(w->cut->sp_kerf->value(), 0.5);
    QCOMPARE(w->objects->selected_item(), nullptr);
    QCOMPARE(w->windowTitle(), QString("Volmarin - p.vmp"));
    // The title is already right straight after opening. Checking it again once the timer has run
    // shows that the recomputed title gets no " *", so the loaded state counts as the saved one.
    QVERIFY(title_settled(*w.w));
    QCOMPARE(w->windowTitle(), QString("Volmarin - p.vmp"));
    QVERIFY(w->console->toPlainText().endsWith("Otvoren proekt: " + file("p.vmp") + "  (2 objekti)"));
    QCOMPARE(w->settings.value("project_dir").toString(), files->path());
    QCOMPARE(recent_texts(*w.w), QStringList{"&1  p.vmp"});

    // Opening empties the history.
    w->edits->undo();
    QCOMPARE(w.status(), QString("Nema sto da se vrati."));
}

void TestProjectWindow::feed_change_marks_the_title() {
    TestWindow w;
    // Has to come before anything that runs the event loop, because the timer then replaces the
    // bare name.
    QCOMPARE(w->windowTitle(), QString("Volmarin"));  // until the title timer first runs
    QTRY_COMPARE(w->windowTitle(), QString("Volmarin - nov proekt"));
    w->cut->sp_feed->setValue(310);
    QTRY_COMPARE(w->windowTitle(), QString("Volmarin - nov proekt *"));
    // Dirty is a comparison of states, not a flag set by edits: 300 to 310 adds the star and 310
    // back to 300 removes it. This needs 300 to be the feed a window with empty settings starts
    // with.
    w->cut->sp_feed->setValue(300);  // back to the state taken at start: clean again
    QTRY_COMPARE(w->windowTitle(), QString("Volmarin - nov proekt"));
}

// The rule behind the rows: ".vmp" is appended unless the name already ends in it, in either case.
// Another extension is kept as part of the name, so "moj.txt" becomes "moj.txt.vmp".
void TestProjectWindow::save_as_names_the_file_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "moj"
                                  << "moj.vmp";
    QTest::newRow("capital extension kept") << "moj.VMP"
                                            << "moj.VMP";
    QTest::newRow("other extension") << "moj.txt"
                                     << "moj.txt.vmp";
}

void TestProjectWindow::save_as_names_the_file() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    TestWindow w;
    w->settings.setValue("project_dir", files->path());
    w->objects->add_object(square("k", 10, 3, 4));
    w.dlg->files = {file(typed)};

    w->a_save_as->trigger();

    // With no project file yet, the dialog is offered the default name "proekt.vmp" in the stored
    // folder.
    QCOMPARE(w.dlg->file_dirs, QStringList{file("proekt.vmp")});
    QVERIFY(QFileInfo(file(written)).isFile());
    // Saving goes through a ".tmp" file next to the project; none may be left after a successful
    // save.
    QVERIFY(!QFileInfo(file(written) + ".tmp").exists());
    QCOMPARE(w->project->project_path, file(written));
    QCOMPARE(w->windowTitle(), "Volmarin - " + written);
    QCOMPARE(w.status(), "Zacuvano: " + file(written));
    QCOMPARE(message_ms(*w.w), 5000);
    QVERIFY(!w->project->is_dirty());

    // "Zacuvaj proekt" now writes to the same file without asking.
    w->objects->items[0]->obj.x = 30;
    w->a_save->trigger();
    // The one queued name was used up by the first save, and the single recorded dialog shows that
    // the second save did not ask.
    QVERIFY(w.dlg->files.empty());
    QCOMPARE(w.dlg->file_dirs.size(), 1);
    const workbench::Project p = workbench::read_project(file(written).toStdString());
    QCOMPARE(p.objects.size(), 1u);
    QCOMPARE(p.objects[0].x, 30.0);

    // "Zacuvaj proekt kako..." now starts at the project's own file.
    QVERIFY(!w->project->save_project_as());
    // No file name is queued now, so the dialog acts as cancelled and the call returns false, but
    // the path it was started with is still recorded.
    QCOMPARE(w.dlg->file_dirs.last(), file(written));
}

void TestProjectWindow::saved_project_reopens_identical() {
    // Lives outside the block so that the first window is gone before the second one loads the
    // file.
    std::string fp;
    {
        TestWindow w;
        w->cut->sp_feed->setValue(777);
        w->cut->sp_kerf->setValue(-0.35);
        w->cut->cb_mode->setCurrentIndex(2);
        w->cut->sp_aw->setValue(900);
        // The line break inside the code must survive being written to the file and read back.
        w->cut->start_code = "M3 S1000\nG4 P1";
        w->cut->end_code = "M5";
        // A name outside ASCII and a size with five decimals, to catch loss in text encoding or in
        // rounding of numbers.
        geometry::CutObject a = square("Ж kvadrat", 12.34567);
        a.rot = 17.5;
        a.sy = -1.5;
        w->objects->add_object(a);
        w->objects->add_object(square("b", 3, 100, 200));
        w->objects->add_object(square("c", 7, -5, 0.125));
        // Typed without an extension, so the file is written as "full.vmp", which is the name
        // opened below.
        w.dlg->files = {file("full")};
        // A project without a file falls through to the dialog, so plain save also works the first
        // time.
        QVERIFY(w->project->save_project());
        fp = w->project->_fingerprint();
    }
    TestWindow w;
    w->project->open_project(file("full.vmp"));
    QCOMPARE(w->project->_fingerprint(), fp);
    QCOMPARE(w->cut->end_code, QString("M5"));
    // Looks at the canvas rather than the spin box: the loaded width of 900 has to reach the
    // drawing area as well.
    QCOMPARE(w->canvas->area.width(), 900.0);
    QVERIFY(w.dlg->warnings.isEmpty());
}

void TestProjectWindow::undo_back_to_the_saved_state_is_clean() {
    TestWindow w;
    // Fractions and a rotation make the comparison strict: after the undo the state must match the
    // saved one exactly, not just roughly.
    geometry::CutObject a = square("a", 12.34567, 3.5, 4.25);
    a.rot = 10;
    w->objects->add_object(a);
    w.dlg->files = {file("u.vmp")};
    QVERIFY(w->project->save_project());
    w->objects->add_object(square("b", 5));
    // The star is set by the title timer and not by the edit itself, hence the polling comparison
    // here and after the undo.
    QTRY_COMPARE(w->windowTitle(), QString("Volmarin - u.vmp *"));
    w->edits->undo();
    QTRY_COMPARE(w->windowTitle(), QString("Volmarin - u.vmp"));
    QVERIFY(!w->project->is_dirty());
}

// Each reason is a piece of text that the warning must contain; for a wrong or missing field it is
// enough that the field is named in quotes.
void TestProjectWindow::bad_project_leaves_the_document_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    // The text is 13 characters long, so the error is reported at column 14, just past its end.
    QTest::newRow("not JSON")
        << QByteArray("{\"objects\": [")
        << "ne e vaziecki JSON: greska vo red 1, kolona 14: tekstot zavrsuva pred krajot na vrednosta";
    QTest::newRow("feed as text") << QByteArray(R"({"objects":[],"cut":{"feed":"fast"}})") << "\"feed\"";
    QTest::newRow("x as text") << QByteArray(
                                      R"({"objects":[{"name":"a","base":[],"x":"1","y":0,"sx":1,"sy":1,"rot":0}]})")
                               << "\"x\"";
    // The first record is valid and only the second fails, so a loader that applied records as it
    // read them would be caught here.
    QTest::newRow("second record lacks rot")
        << QByteArray(R"({"objects":[{"name":"a","base":[],"x":1,"y":0,"sx":1,"sy":1,"rot":0},)"
                      R"({"name":"b","base":[],"x":1,"y":0,"sx":1,"sy":1}]})")
        << "\"rot\"";
    QTest::newRow("objects not a list") << QByteArray(R"({"objects":{"a":1}})") << "\"objects\"";
}

void TestProjectWindow::bad_project_leaves_the_document() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    write_text(file("bad.vmp"), text);
    TestWindow w;
    w->objects->add_object(square("keep", 10, 1, 2));
    w->cut->sp_feed->setValue(123);
    // With Discard queued, the document cannot owe its survival to a cancelled save question; the
    // open itself has to fail before it changes anything.
    w.dlg->answers = {QMessageBox::Discard};

    w->project->open_project(file("bad.vmp"));

    QCOMPARE(w.dlg->warnings.size(), 1);
    const QString warning = w.dlg->warnings[0];
    // The warning is built as a fixed sentence, the path, an empty line and then the reason.
    QVERIFY2(warning.startsWith("Ne mozam da go otvoram proektot:\n" + file("bad.vmp") + "\n\n"), qPrintable(warning));
    QVERIFY2(warning.contains(reason), qPrintable(warning));
    QCOMPARE(w->objects->items.size(), 1u);
    QCOMPARE(w->objects->items[0]->obj.name, std::string("keep"));
    QCOMPARE(w->cut->sp_feed->value(), 123.0);
    QVERIFY(w->project->project_path.isEmpty());
    // The one entry is the add above. A failed open must neither clear the history, as a
    // successful one does, nor add to it.
    QCOMPARE(w->history.undo_stack.size(), 1u);
}

void TestProjectWindow::failed_save_keeps_the_old_file() {
    TestWindow w;
    w->objects->add_object(square("a", 10));
    w.dlg->files = {file("p.vmp")};
    QVERIFY(w->project->save_project_as());
    QFile f(file("p.vmp"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The exact bytes are kept, so even a partly rewritten file would show up in the comparison
    // below.
    const QByteArray before = f.readAll();
    f.close();

    // The temporary file cannot be made where a folder of that name stands.
    QVERIFY(QDir(files->path()).mkdir("p.vmp.tmp"));
    w->objects->add_object(square("b", 20));
    QVERIFY(!w->project->save_project());

    QCOMPARE(w.dlg->warnings.size(), 1);
    QVERIFY(w.dlg->warnings[0].startsWith("Ne mozam da go zacuvam proektot:\n" + file("p.vmp") + "\n\n"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // The failed save must not take the current state as saved, or the second object could later
    // be dropped without a question.
    QVERIFY(w->project->is_dirty());
    QCOMPARE(w->project->project_path, file("p.vmp"));
}

// A project reached through a link is saved into the link's target, the link kept; once the
// target is read-only the save is refused with the reason and the file left as it was.
void TestProjectWindow::save_follows_a_link_and_refuses_a_read_only_file() {
    TestWindow w;
    w->objects->add_object(square("a", 10));
    // The link is relative and its target does not exist yet, so the first save has to create
    // "real.vmp" through a dangling link.
    QVERIFY(QFile::link("real.vmp", file("link.vmp")));
    w.dlg->files = {file("link.vmp")};
    QVERIFY(w->project->save_project_as());
    // Renaming a temporary file onto the link's own path would replace the link with a plain file,
    // so the save must resolve the target first.
    QVERIFY(QFileInfo(file("link.vmp")).isSymLink());
    QVERIFY(QFileInfo(file("real.vmp")).isFile());
    QCOMPARE(workbench::read_project(file("real.vmp").toStdString()).objects.size(), 1u);
    QVERIFY(!QFileInfo::exists(file("real.vmp.tmp")));

    // On Unix a rename needs write permission on the folder, not on the file it replaces, so a
    // temporary file could still be moved over this one. The refusal therefore has to come from a
    // check of the file itself.
    QVERIFY(QFile::setPermissions(file("real.vmp"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    w->objects->add_object(square("b", 20));
    QVERIFY(!w->project->save_project());
    QCOMPARE(w.dlg->warnings.size(), 1);
    // The warning names the link, which is the path the project was saved under, and not the
    // target that is read-only.
    QVERIFY2(w.dlg->warnings[0].startsWith("Ne mozam da go zacuvam proektot:\n" + file("link.vmp") + "\n\n") &&
                 w.dlg->warnings[0].endsWith(": fajlot e samo za citanje"),
             qPrintable(w.dlg->warnings[0]));
    QCOMPARE(workbench::read_project(file("real.vmp").toStdString()).objects.size(), 1u);
    QVERIFY(QFileInfo(file("link.vmp")).isSymLink());
    QVERIFY(w->project->is_dirty());
}

// "cleared" says whether the new project was started, and "written" whether "s.vmp" exists
// afterwards.
void TestProjectWindow::save_question_answers_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("save_to");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("written");
    QTest::newRow("save") << int(QMessageBox::Save) << "s.vmp" << true << true;
    // Cancelling the file dialog after choosing Save has to stop the whole command, as Cancel
    // does; otherwise the work would be cleared unsaved.
    QTest::newRow("save, dialog cancelled") << int(QMessageBox::Save) << "" << false << false;
    QTest::newRow("discard") << int(QMessageBox::Discard) << "" << true << false;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << "" << false << false;
}

void TestProjectWindow::save_question_answers() {
    QFETCH(int, answer);
    QFETCH(QString, save_to);
    QFETCH(bool, cleared);
    QFETCH(bool, written);
    TestWindow w;
    w->objects->add_object(square("a", 10));
    w.dlg->answers = {QMessageBox::StandardButton(answer)};
    // An empty name queues nothing, which stands for a cancelled file dialog.
    if (!save_to.isEmpty()) w.dlg->files = {file(save_to)};

    w->a_new->trigger();

    QCOMPARE(w.dlg->questions, QStringList{"Da se zacuvaat promenite vo proektot?"});
    QCOMPARE(w->objects->items.empty(), cleared);
    QCOMPARE(QFileInfo::exists(file("s.vmp")), written);
    if (cleared) {
        QVERIFY(w->project->project_path.isEmpty());
        // Compared without polling: the new project sets its title at once and does not wait for
        // the timer.
        QCOMPARE(w->windowTitle(), QString("Volmarin - nov proekt"));
        QVERIFY(w->history.undo_stack.empty());
    }
}

// Taken together, the rows say that a changed project is asked about if it has objects or already
// has a file. Cut settings alone do not count in a new project, while a saved project that was
// emptied does, even with no objects left.
void TestProjectWindow::save_question_only_when_work_would_be_lost_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("asked");
    QTest::newRow("saved, unchanged") << "saved" << false;
    QTest::newRow("new, only a cut setting changed") << "cut changed" << false;
    QTest::newRow("saved, then every object deleted") << "emptied" << true;
    QTest::newRow("saved, then a cut setting changed") << "saved, cut changed" << true;
    QTest::newRow("new, with an object") << "new object" << true;
}

void TestProjectWindow::save_question_only_when_work_would_be_lost() {
    QFETCH(QString, state);
    QFETCH(bool, asked);
    TestWindow w;
    if (state != "cut changed") w->objects->add_object(square("a", 10));
    // Matches three rows: the two that start with "saved", and "emptied". Only "cut changed" and
    // "new object" stay without a file.
    if (state.startsWith("saved") || state == "emptied") {
        w.dlg->files = {file("p.vmp")};
        QVERIFY(w->project->save_project());
    }
    // The ending matches both "cut changed" and "saved, cut changed", so the same edit is tried
    // with and without a project file.
    if (state.endsWith("cut changed")) w->cut->sp_feed->setValue(640);
    if (state == "emptied") {
        w->edits->select_all();
        w->objects->delete_selected();
    }
    w.dlg->answers = {QMessageBox::Cancel};
    const QString path = w->project->project_path;
    // For "emptied" this is 0, the same as in a new project, so in that row only the path shows
    // that the project was kept.
    const std::size_t objects = w->objects->items.size();

    w->a_new->trigger();

    QCOMPARE(w.dlg->questions.size(), asked ? 1 : 0);
    // Cancelled, the question leaves the project as it was; unasked, the new project starts.
    QCOMPARE(w->project->project_path, asked ? path : QString());
    QCOMPARE(w->objects->items.size(), asked ? objects : 0u);
}

void TestProjectWindow::close_with_only_a_cut_change_asks_nothing() {
    TestWindow w;
    w->cut->sp_feed->setValue(640);
    // The state is dirty and closing still asks nothing, so the question depends on more than
    // is_dirty.
    QVERIFY(w->project->is_dirty());
    QVERIFY(w->close());
    QVERIFY(w.dlg->questions.isEmpty());
    // A separate QSettings object shows that the close stored the feed, so the change is not lost
    // although no project was saved.
    QSettings fresh("Volmarin", "Volmarin");
    QCOMPARE(fresh.value("feed").toDouble(), 640.0);
}

void TestProjectWindow::cancelled_close_keeps_window_and_settings() {
    TestWindow w;
    // The window must be shown first, or the visibility check after the refused close would fail
    // whatever the close did.
    w.w->show();
    w->objects->add_object(square("a", 10));
    w->cut->sp_feed->setValue(640);
    w.dlg->answers = {QMessageBox::Cancel};
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(w.dlg->questions.size(), 1);
    QSettings fresh("Volmarin", "Volmarin");
    // Settings may be written only once the close is accepted; the store starts empty, so the key
    // being there would mean an early write.
    QVERIFY(!fresh.contains("feed"));
}

void TestProjectWindow::recent_list_keeps_the_last_ten() {
    TestWindow w;
    QVERIFY(!w->project->m_recent->menuAction()->isEnabled());
    // Eleven opens into ten places: p1 drops out and the list runs from p11 down to p2. The tenth
    // label uses the digit 0, so each entry keeps a one-key mnemonic.
    for (int i = 1; i <= 11; ++i) {
        const QString p = file(QString("p%1.vmp").arg(i));
        // An empty JSON object opens as a project without objects, so no open in this loop has
        // work to ask about.
        write_text(p, "{}");
        w->project->open_project(p);
    }
    const QStringList texts = recent_texts(*w.w);
    QCOMPARE(texts.size(), 10);
    QCOMPARE(texts.front(), QString("&1  p11.vmp"));
    QCOMPARE(texts.back(), QString("&0  p2.vmp"));
    QVERIFY(w->project->m_recent->menuAction()->isEnabled());
    QCOMPARE(recent_entry(*w.w, 0)->toolTip(), file("p11.vmp"));
    QCOMPARE(recent_entry(*w.w, 0)->statusTip(), file("p11.vmp"));

    // Reopening one moves it to the front without doubling it; the list survives a restart.
    recent_entry(*w.w, 4)->trigger();
    QCOMPARE(w->project->project_path, file("p7.vmp"));
    TestWindow again;
    QCOMPARE(recent_texts(*again.w).mid(0, 2), (QStringList{"&1  p7.vmp", "&2  p11.vmp"}));
    // Still ten entries: p7 was moved, not added a second time.
    QCOMPARE(recent_texts(*again.w).size(), 10);
}

void TestProjectWindow::deleted_recent_file_is_forgotten() {
    write_text(file("gone.vmp"), SPARSE_PROJECT);
    TestWindow w;
    w->project->open_project(file("gone.vmp"));
    // Starting a new project leaves the recent list as it is, so the entry is still there to be
    // clicked after its file is removed.
    w->project->new_project();
    w->objects->add_object(square("mine", 4));
    QVERIFY(QFile::remove(file("gone.vmp")));
    w.dlg->answers = {QMessageBox::Discard};

    recent_entry(*w.w, 0)->trigger();

    QCOMPARE(w.dlg->warnings.size(), 1);
    QVERIFY(w.dlg->warnings[0].startsWith("Ne mozam da go otvoram proektot:\n" + file("gone.vmp") + "\n\n"));
    QVERIFY(w->project->m_recent->actions().isEmpty());
    QVERIFY(!w->project->m_recent->menuAction()->isEnabled());
    // The removal is stored straight away as an empty JSON list, so the entry does not return with
    // the next window.
    QCOMPARE(w->settings.value("recent_projects").toString(), QString("[]"));
    // The open fails after the save question was answered with Discard, and the current object
    // still has to stay.
    QCOMPARE(w->objects->items.size(), 1u);
    QCOMPARE(w->objects->items[0]->obj.name, std::string("mine"));
}

void TestProjectWindow::command_line_opens_the_first_project() {
    // The capital extension checks that arguments are matched without regard to case.
    write_text(file("first.VMP"), SPARSE_PROJECT);
    write_text(file("second.vmp"), SPARSE_PROJECT);
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program runs as a separate process, so it gets its own settings folder through the
    // environment, where QSettings on Linux looks for it.
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess p;
    p.setProcessEnvironment(env);
    // The missing file and the option must be skipped, the first existing project opened and the
    // one after it ignored.
    p.start(VOLMARIN_EXE, {file("missing.vmp"), "--verbose", file("first.VMP"), file("second.vmp")});
    QVERIFY(p.waitForStarted());
    // The open writes the recent list at once; the program keeps running afterwards.
    const QString conf = config.filePath("Volmarin/Volmarin.conf");
    // Builds a new QSettings for each poll, since another process writes the file. Until that
    // happens the value is empty and the search below simply fails and is tried again.
    auto recent = [&] {
        QSettings s(conf, QSettings::IniFormat);
        return QString::fromStdString(
            workbench::recent_json(workbench::parse_recent(s.value("recent_projects").toString().toStdString())));
    };
    // Allows 20 seconds because the whole program has to start before it can open the file.
    QTRY_VERIFY_WITH_TIMEOUT(recent().contains("first.VMP"), 20000);
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished();
    // Checked only after the process has ended, so it can no longer add the second project behind
    // the test's back.
    QVERIFY2(!recent().contains("second.vmp"), qPrintable(recent()));
    QVERIFY(!recent().contains("missing.vmp"));
}

QTEST_MAIN(TestProjectWindow)
#include "test_project_window.moc"
