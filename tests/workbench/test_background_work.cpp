// The window's long steps off its thread: the progress dialog after half a second while the
// event loop goes on, cancel leaving the document as it was, late results dropped, and a
// window or runner that goes while a worker still runs.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "insert_editor.h"
#include "main_window.h"
#include "preview_answers.h"
#include "project_file.h"
#include "text_dialog.h"
#include "text_symbols.h"

namespace {

// Holds each work on its worker until the test lets it go. Shared with the workers, which may
// outlive the window of a test.
struct Gate {
    // Starts with no permits, so a work that reaches acquire() blocks its worker until let_go() is
    // called.
    QSemaphore permits;
    // entered counts the works that have reached the gate and passed those that got through it.
    // The difference is what is still held, which lets a test tell a work that never began from
    // one that was cancelled while running.
    std::atomic<int> entered{0};
    std::atomic<int> passed{0};
    std::atomic<QThread*> thread{nullptr};

    // Each work takes one permit, so 1000 leave the gate open for the works that follow in the
    // same test, and calling this again from cleanup does no harm.
    void let_go() { permits.release(1000); }
};

// The hook holds the gate by shared pointer, so a worker that wakes late still finds it. The
// thread is stored before entered is raised: whoever sees entered above zero can read a valid
// thread.
std::function<void()> hold_at(const std::shared_ptr<Gate>& gate) {
    return [gate] {
        gate->thread = QThread::currentThread();
        ++gate->entered;
        gate->permits.acquire();
        ++gate->passed;
    };
}

// Acts once on the progress dialog of a window as soon as it shows, from the event loop the
// long step keeps running.
class WhenDialogShows {
 public:
    // Polls every 10 ms on the thread of the test, which works only while the step under test
    // keeps an event loop running. The window is held by reference and must outlive this object;
    // destroying the object stops the timer and ends the connection.
    WhenDialogShows(QWidget& window, std::function<void(QProgressDialog&)> act) : _act(std::move(act)) {
        QObject::connect(&_poll, &QTimer::timeout, [this, &window] {
            for (QProgressDialog* d : window.findChildren<QProgressDialog*>())
                if (d->isVisible() && !_done) {
                    // Set before the action runs, because the action may itself run events and let
                    // the timer fire again. Otherwise one dialog could be cancelled or closed
                    // twice.
                    _done = true;
                    _act(*d);
                }
        });
        _poll.start(10);
    }
    bool shown() const { return _done; }

 private:
    std::function<void(QProgressDialog&)> _act;
    QTimer _poll;
    bool _done = false;
};

// Cancels the runner's step once its work has begun on the worker.
void abandon_once_begun(BackgroundWork& runner, const Gate& gate) {
    auto* poll = new QTimer(&runner);
    QObject::connect(poll, &QTimer::timeout, &runner, [&runner, &gate, poll] {
        // Waiting for entered makes sure that the cancel meets a work already running, not one
        // still waiting to start.
        if (gate.entered.load() == 0) return;
        runner.abandon();
        // The timer is inside its own signal here, so it is deleted later from the event loop and
        // not on the spot.
        poll->deleteLater();
    });
    poll->start(5);
}

// The first push button found in the dialog is taken as its cancel button.
void click_cancel(QProgressDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>(), Qt::LeftButton); }
void press_escape(QProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }

bool a_progress_dialog_is_visible(const QWidget& window) {
    for (const QProgressDialog* d : window.findChildren<QProgressDialog*>())
        if (d->isVisible()) return true;
    return false;
}

// Counts every progress dialog that shows anywhere in the application.
class ShownDialogs : public QObject {
 public:
    // A filter on the application sees the events of the objects on its thread, so a dialog that
    // shows for a moment between two polls is counted too.
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }
    int count = 0;

 protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<QProgressDialog*>(o)) ++count;
        // False lets the event go on to its receiver; true would keep the dialog from handling its
        // own show event.
        return false;
    }
};

// A drawing of n × n squares of 4 mm.
QString write_grid_svg(const QString& path, int n) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    f.write(QString("<svg xmlns='http://www.w3.org/2000/svg' width='%1mm' height='%1mm' viewBox='0 0 %1 %1'>\n")
                .arg(n * 10)
                .toUtf8());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            f.write(QString("<rect x='%1' y='%2' width='4' height='4'/>\n").arg(i * 10).arg(j * 10).toUtf8());
    f.write("</svg>\n");
    return path;
}

// The first point is repeated at the end to close the contour.
geometry::CutObject rect_object(const std::string& name, double w, double h) {
    return geometry::CutObject(name, {{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}});
}

QStringList object_names(const MainWindow& w) {
    QStringList out;
    for (const ObjItem* item : w.objects->items) out << QString::fromStdString(item->obj.name);
    return out;
}

// Records the thread it is freed on.
struct Probe {
    std::shared_ptr<std::atomic<QThread*>> freed_on;
    // The check covers a probe that is freed before freed_on was assigned.
    ~Probe() {
        if (freed_on) *freed_on = QThread::currentThread();
    }
};

// The real text dialog on the window's record: edit acts on it, then OK. Its file chooser
// answers drawing; its warnings join the others.
class TextDialogAnswers : public Answers {
 public:
    std::function<void(sources::TextDialog&)> edit;
    QString drawing;

    // Runs the dialog without a modal loop: it is built, changed by edit, brought up to date and
    // accepted by a click, all in one call. The preview is computed before the click so that
    // polys() belongs to the final text. If OK does not accept, the answer is empty, as for a
    // cancelled dialog.
    std::optional<TextAnswer> text_dialog(QWidget* parent, const std::optional<nlohmann::ordered_json>& record,
                                          const sources::ReadContoursFn& read) override {
        sources::TextDialogHooks hooks = sources::default_text_hooks();
        hooks.open_file = [this](QWidget*, const QString&, const QString&, const QString&) { return drawing; };
        hooks.warning = [this](QWidget*, const QString&, const QString& text) { warnings << text; };
        // Passes on the reader given by the window, so a file inserted from the dialog goes
        // through the window's background work and its gate.
        hooks.read = read;
        sources::TextDialog dlg(parent, record, hooks);
        edit(dlg);
        dlg.update_preview();
        dlg.b_ok->click();
        if (dlg.result() != QDialog::Accepted) return std::nullopt;
        return TextAnswer{dlg.polys(), dlg.params()};
    }
};

}  // namespace

class TestBackgroundWork : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    QTemporaryDir files;
    QString grid, grid2;
    std::unique_ptr<MainWindow> w;
    // Points into the object that w->dialogs owns, so it is valid only until the dialogs are
    // replaced or the window is destroyed. A test that installs other answers has to set it again.
    Answers* ask = nullptr;
    std::shared_ptr<Gate> gate;

    // Works begun after this call stop at a new gate. Call it after the steps that should run
    // freely, or they block with nobody to let them go.
    void hold_work() {
        gate = std::make_shared<Gate>();
        w->background.before_each = hold_at(gate);
    }

 private slots:
    void initTestCase() {
        // Comes before the first window is built, so that the tests never touch the settings of
        // the user.
        isolate_settings(settings_dir);
        // A test closes its window: the application goes on to the next test.
        QApplication::setQuitOnLastWindowClosed(false);
        grid = write_grid_svg(files.filePath("grid.svg"), 20);
        grid2 = write_grid_svg(files.filePath("grid2.svg"), 3);
    }
    void init() {
        w = std::make_unique<MainWindow>();
        auto answers = std::make_unique<Answers>();
        ask = answers.get();
        w->dialogs = std::move(answers);
        // The first plan now, before any work is held.
        w->preview->preview_timer->stop();
        QVERIFY(w->preview->update_preview());
    }
    void cleanup() {
        // The gate opens before the window is destroyed. The window waits for its workers, so the
        // other order would hang after a test that failed with a work still held.
        if (gate) gate->let_go();
        w.reset();
        gate.reset();
    }

    void long_import_shows_the_dialog_after_half_a_second_while_the_loop_runs();
    void cancelled_import_adds_nothing_and_its_late_result_is_dropped();
    void quick_steps_show_no_dialog();
    void cancelled_insert_into_a_text_keeps_the_text();
    void cancelled_project_open_keeps_the_open_document();
    void cancelled_plan_drops_the_path_until_the_next_plan();
    void export_whose_plan_is_cancelled_asks_for_no_file();
    void replan_due_during_another_step_follows_it();
    void closing_the_window_during_an_import_adds_nothing();
    void late_report_of_a_cancelled_step_completes_no_later_step();
    void work_errors_reach_the_caller_unless_cancelled();
    void runner_destroyed_while_its_worker_runs();
};

void TestBackgroundWork::long_import_shows_the_dialog_after_half_a_second_while_the_loop_runs() {
    hold_work();
    ask->files = {grid};
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    qint64 shown_after = -1;
    int ticks_at_show = -1;
    QString label, button;
    Qt::WindowModality modality = Qt::NonModal;
    // The import cannot finish before the gate opens, and the gate opens only here. The dialog
    // therefore has to appear whatever the speed of the computer, and open_files() returns soon
    // after it was seen.
    WhenDialogShows watch(*w, [&](QProgressDialog& d) {
        shown_after = clock.elapsed();
        ticks_at_show = ticks;
        label = d.labelText();
        button = d.findChild<QPushButton*>()->text();
        modality = d.windowModality();
        gate->let_go();
    });
    // Started right before the call, so the measured time begins with the step itself and not with
    // the setup.
    clock.start();
    w->open_files();

    QVERIFY(watch.shown());
    QVERIFY2(shown_after >= BackgroundWork::SHOW_AFTER_MS, qPrintable(QString::number(shown_after)));
    QVERIFY(ticks_at_show > 0);  // the window's own timers fired while the work ran
    QCOMPARE(label, "Se cita fajlot...\ngrid.svg");
    QCOMPARE(button, QString("Otkazi"));
    QCOMPARE(modality, Qt::WindowModal);
    // The hook ran on the thread that does the reading, which must not be the window's.
    QVERIFY(gate->thread.load() != QThread::currentThread());
    QCOMPARE(object_names(*w), QStringList{"grid.svg"});
    QCOMPARE(w->history.undo_stack.size(), std::size_t{1});
    QVERIFY(ask->warnings.isEmpty());
    QVERIFY(!a_progress_dialog_is_visible(*w));
}

void TestBackgroundWork::cancelled_import_adds_nothing_and_its_late_result_is_dropped() {
    w->objects->add_object(rect_object("stays", 20, 10));
    hold_work();
    // Two files are chosen, so that the cancel of the first can be shown to drop the second as
    // well.
    ask->files = {grid, grid2};
    WhenDialogShows watch(*w, click_cancel);
    w->open_files();

    QVERIFY(watch.shown());
    QCOMPARE(object_names(*w), QStringList{"stays"});
    QCOMPARE(w->objects->obj_list->count(), 1);
    // The one undo step is that of adding "stays"; the cancelled import left none.
    QCOMPARE(w->history.undo_stack.size(), std::size_t{1});
    QVERIFY(ask->warnings.isEmpty());
    QVERIFY(!a_progress_dialog_is_visible(*w));
    QCOMPARE(gate->entered.load(), 1);  // the file chosen after it was not begun

    // The reading goes on to its end on the worker; what it gives goes nowhere.
    gate->let_go();
    QVERIFY(w->background.wait_for_workers(60000));
    QCOMPARE(gate->passed.load(), 1);
    // A result posted by the worker would be waiting in the queue now. Delivering the queue makes
    // the checks below prove that it is dropped and not merely late.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(object_names(*w), QStringList{"stays"});
    QCOMPARE(w->history.undo_stack.size(), std::size_t{1});

    // Nothing of it lingers: the next open adds its own file.
    ask->files = {grid2};
    // The gate has permits left, so this reading passes the hook without stopping.
    w->open_files();
    QCOMPARE(object_names(*w), (QStringList{"stays", "grid2.svg"}));
}

void TestBackgroundWork::cancelled_insert_into_a_text_keeps_the_text() {
    auto answers = std::make_unique<TextDialogAnswers>();
    // Taken before the move below, after which the local pointer is empty.
    TextDialogAnswers* texts = answers.get();
    ask = answers.get();
    w->dialogs = std::move(answers);
    texts->drawing = grid;
    bool shown = false;
    QString text_after_cancel;
    nlohmann::ordered_json inserts_after_cancel;
    int held_after_cancel = 0;
    texts->edit = [&](sources::TextDialog& d) {
        d.ed->setPlainText("A");
        d.ed->moveCursor(QTextCursor::End);
        // Called inside edit, when the dialog is already open, so the held work is the reading of
        // the inserted file.
        hold_work();
        {
            WhenDialogShows watch(*w, click_cancel);
            d.insert_file();
            shown = watch.shown();
        }
        // The state is copied here and checked after add_text() has returned. A failing QCOMPARE
        // inside this callback would only leave the callback, and the rest of the test would go
        // on.
        text_after_cancel = d.ed->toPlainText();
        inserts_after_cancel = d.params()["inserts"];
        held_after_cancel = gate->entered.load();
        // Read quickly this time, the drawing goes in.
        gate->let_go();
        w->background.wait_for_workers(60000);
        // Without the hook the second insert runs straight through and does not pass the gate.
        w->background.before_each = {};
        d.insert_file();
    };

    w->texts->add_text();

    QVERIFY(shown);
    QCOMPARE(held_after_cancel, 1);
    QCOMPARE(text_after_cancel, QString("A"));
    QVERIFY(inserts_after_cancel.empty());
    QVERIFY(texts->warnings.isEmpty());
    QVERIFY(!a_progress_dialog_is_visible(*w));
    QCOMPARE(w->objects->items.size(), std::size_t{1});
    const nlohmann::ordered_json& record = *w->objects->items[0]->obj.text;
    // U+E000 is the character that stands for the inserted drawing in the text. It follows the "A"
    // because the cursor was moved to the end, and the single entry in inserts belongs to it.
    QVERIFY(record["text"] == sources::to_utf8(U"A\uE000"));
    QCOMPARE(record["inserts"].size(), std::size_t{1});
}

void TestBackgroundWork::quick_steps_show_no_dialog() {
    const QString project = files.filePath("one.vmp");
    workbench::write_project_atomic(project.toStdString(),
                                    workbench::project_text(workbench::project_dict({rect_object("saved", 30, 30)},
                                                                                    nlohmann::ordered_json::object())));
    ShownDialogs shown;
    // One file is read as a drawing. The other is an image, whose outline comes from the traced
    // answer set below.
    ask->files = {grid2, data_file("broken.png")};
    ask->traced = geometry::Polys{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
    w->open_files();
    QCOMPARE(object_names(*w), (QStringList{"grid2.svg", "broken.png"}));
    QVERIFY(w->preview->update_preview());
    QVERIFY(!w->preview->segs.empty());
    // With no unsaved changes the project can be opened straight away.
    w->project->mark_saved();
    w->project->open_project(project);
    QCOMPARE(object_names(*w), QStringList{"saved"});
    QCOMPARE(shown.count, 0);
}

void TestBackgroundWork::cancelled_project_open_keeps_the_open_document() {
    const QString project = files.filePath("two.vmp");
    workbench::write_project_atomic(project.toStdString(), workbench::project_text(workbench::project_dict(
                                                               {rect_object("a", 10, 10), rect_object("b", 5, 5)},
                                                               nlohmann::ordered_json::object())));
    w->objects->add_object(rect_object("open now", 20, 10));
    // The title and the list of recent projects are noted from a saved state, so that any trace of
    // the cancelled opening shows as a difference below.
    w->project->mark_saved();
    w->project->_update_title();
    const QString title = w->windowTitle();
    const QString recent = w->settings.value("recent_projects", QString()).toString();
    hold_work();
    QString label;
    WhenDialogShows watch(*w, [&](QProgressDialog& d) {
        label = d.labelText();
        // Escape is the other way to cancel and has to act like a click on the button.
        press_escape(d);
    });
    w->project->open_project(project);

    QCOMPARE(label, QString("Se otvora proektot..."));
    gate->let_go();
    // The worker finishes reading the project after the cancel. Its result is given the chance to
    // arrive before the document is checked.
    QVERIFY(w->background.wait_for_workers(60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(object_names(*w), QStringList{"open now"});
    QCOMPARE(w->history.undo_stack.size(), std::size_t{1});
    QVERIFY(w->project->project_path.isEmpty());
    QVERIFY(!w->project->is_dirty());
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->settings.value("recent_projects", QString()).toString(), recent);
    QVERIFY(ask->warnings.isEmpty());
}

void TestBackgroundWork::cancelled_plan_drops_the_path_until_the_next_plan() {
    w->objects->add_object(rect_object("a", 30, 20));
    w->preview->preview_timer->stop();
    QVERIFY(w->preview->update_preview());
    QVERIFY(!w->preview->segs.empty());
    hold_work();
    QString label;
    WhenDialogShows watch(*w, [&](QProgressDialog& d) {
        label = d.labelText();
        click_cancel(d);
    });
    // False tells the caller that there is no plan it may use; the export test below depends on
    // the same answer.
    QVERIFY(!w->preview->update_preview());

    QCOMPARE(label, QString("Se planira patekata..."));
    // The earlier path is removed too. It was still valid before the cancel, but keeping it would
    // show a plan that nobody confirmed for the present state.
    QVERIFY(w->preview->segs.empty());
    QVERIFY(w->cut_item->path().isEmpty());
    QVERIFY(w->lead_item->path().isEmpty());
    QCOMPARE(w->cut->lbl_info->text(),
             QString("Planiranjeto e otkazano. Patekata ke se isplanira pri slednata promena."));
    QCOMPARE(object_names(*w), QStringList{"a"});
    gate->let_go();
    QVERIFY(w->background.wait_for_workers(60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(w->preview->segs.empty());

    // The next edit plans again, on a worker, and the plan is applied on the window's thread.
    QThread* planned_on = nullptr;
    // The connection is tied to this local object, so it ends with the test and cannot write to
    // planned_on after that variable is gone.
    QObject context;
    connect(w->preview.get(), &PathPreview::planned, &context, [&] { planned_on = QThread::currentThread(); });
    // An edit of the position starts the re-plan through the window's own timer, so the result is
    // awaited and not checked at once.
    w->objects->sp_x->setValue(w->objects->sp_x->value() + 5);
    QTRY_VERIFY(planned_on);
    QCOMPARE(planned_on, QThread::currentThread());
    QVERIFY(gate->thread.load() != QThread::currentThread());
    QVERIFY(!w->preview->segs.empty());
    QVERIFY(!w->cut_item->path().isEmpty());
    QVERIFY(w->cut->lbl_info->text().startsWith("Dolzina na rez: "));
}

void TestBackgroundWork::export_whose_plan_is_cancelled_asks_for_no_file() {
    w->objects->add_object(rect_object("a", 30, 20));
    // The re-plan due after adding the object is stopped, so the work that gets cancelled is the
    // one begun by the export.
    w->preview->preview_timer->stop();
    ask->save_path = files.filePath("out.nc");
    hold_work();
    WhenDialogShows watch(*w, click_cancel);
    w->preview->export_gcode();
    QVERIFY(watch.shown());
    // The export plans before it asks for a file name, so a cancelled plan means no question, no
    // message and no file.
    QCOMPARE(ask->save_asked, 0);
    QVERIFY(ask->infos.isEmpty());
    QVERIFY(!QFileInfo::exists(ask->save_path));
}

void TestBackgroundWork::replan_due_during_another_step_follows_it() {
    const QString project = files.filePath("other.vmp");
    workbench::write_project_atomic(
        project.toStdString(),
        workbench::project_text(workbench::project_dict({rect_object("x", 5, 5)}, nlohmann::ordered_json::object())));
    w->objects->add_object(rect_object("a", 30, 20));  // its re-plan is due in 60 ms
    w->project->mark_saved();
    hold_work();
    int begun_while_open = -1;
    WhenDialogShows watch(*w, [&](QProgressDialog& d) {
        // The dialog shows after half a second, long after the 60 ms of the re-plan. A count of 1
        // here means that the plan came due and waited.
        begun_while_open = gate->entered.load();
        click_cancel(d);
    });
    w->project->open_project(project);

    QCOMPARE(begun_while_open, 1);  // the plan did not start on top of the reading
    QVERIFY(w->preview->segs.empty());
    gate->let_go();
    QTRY_VERIFY(!w->preview->segs.empty());
    // Two works in all: the cancelled reading, then the one plan that had waited for it.
    QCOMPARE(gate->entered.load(), 2);
    QCOMPARE(object_names(*w), QStringList{"a"});
}

void TestBackgroundWork::closing_the_window_during_an_import_adds_nothing() {
    // The window has to be visible for its close to be observable below.
    w->show();
    hold_work();
    ask->files = {grid, grid2};
    {
        // Closes the window from inside the event loop that open_files() is running, so the call
        // has to return by itself on a window that is already hidden. The scope ends the watch
        // before the window it refers to is destroyed.
        WhenDialogShows watch(*w, [this](QProgressDialog&) { w->close(); });
        w->open_files();
        QVERIFY(watch.shown());
    }
    QVERIFY(!w->isVisible());
    QVERIFY(w->objects->items.empty());
    QCOMPARE(gate->entered.load(), 1);
    // The window goes while its worker may still read: it waits for it.
    gate->let_go();
    w.reset();
    // The count is 1 as soon as the reset returns, which shows that the destructor waited for the
    // worker.
    QCOMPARE(gate->passed.load(), 1);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestBackgroundWork::late_report_of_a_cancelled_step_completes_no_later_step() {
    QWidget host;
    BackgroundWork runner(host);
    auto held = std::make_shared<Gate>();
    auto freed_on = std::make_shared<std::atomic<QThread*>>(nullptr);
    runner.before_each = hold_at(held);
    // Cancels from a timer once the work is held at the gate; run() then returns an empty optional
    // although its worker is still blocked.
    abandon_once_begun(runner, *held);
    const std::optional<std::shared_ptr<Probe>> first = runner.run<std::shared_ptr<Probe>>("first", [freed_on] {
        // This runs only after the gate opens, long after run() has returned, so nobody is left to
        // receive the probe.
        auto probe = std::make_shared<Probe>();
        probe->freed_on = freed_on;
        return probe;
    });
    QVERIFY(!first);
    QVERIFY(!runner.busy());

    // The cancelled step still holds its worker; the next one is not kept waiting for it.
    runner.before_each = nullptr;
    // Runs to its end while the first worker is still held. value_or(-1) turns a missing result
    // into a failed comparison.
    QCOMPARE(runner.run<int>("second", [] { return 2; }).value_or(-1), 2);
    held->let_go();
    QVERIFY(runner.wait_for_workers(60000));
    // The first step has reported by now. Were its report taken for that of a later step, this one
    // would end early or with a result that is not its own.
    QCOMPARE(runner.run<int>("third", [] { return 3; }).value_or(-1), 3);
    // The dropped result was made and freed on the worker, never handed out.
    QVERIFY(freed_on->load() != nullptr);
    QVERIFY(freed_on->load() != QThread::currentThread());
}

void TestBackgroundWork::work_errors_reach_the_caller_unless_cancelled() {
    QWidget host;
    BackgroundWork runner(host);
    QString caught;
    try {
        // The exception is thrown on the worker and has to come out of run() on the calling thread
        // with its type and message kept.
        runner.run<int>("x", []() -> int { throw std::runtime_error("no such file"); });
    } catch (const std::runtime_error& ex) {
        caught = ex.what();
    }
    QCOMPARE(caught, QString("no such file"));

    auto held = std::make_shared<Gate>();
    runner.before_each = hold_at(held);
    abandon_once_begun(runner, *held);
    // The work throws after the cancel. The error must vanish like a late result: run() returns
    // empty, and nothing is thrown here or when the queue is delivered.
    QVERIFY(!runner.run<int>("y", []() -> int { throw std::runtime_error("too late"); }));
    held->let_go();
    QVERIFY(runner.wait_for_workers(60000));
    QCoreApplication::sendPostedEvents();
}

void TestBackgroundWork::runner_destroyed_while_its_worker_runs() {
    QWidget host;
    auto runner = std::make_unique<BackgroundWork>(host);
    auto held = std::make_shared<Gate>();
    runner->before_each = hold_at(held);
    abandon_once_begun(*runner, *held);
    QVERIFY(!runner->run<int>("z", [] { return 1; }));
    QCOMPARE(held->passed.load(), 0);  // still held at the gate
    // Let go as the runner goes: the worker wakes on its own thread while the destructor
    // waits for it.
    held->let_go();
    runner.reset();
    QCOMPARE(held->passed.load(), 1);
    // Anything the worker posted to the runner is delivered after the runner is gone and must
    // reach nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestBackgroundWork)
#include "test_background_work.moc"
