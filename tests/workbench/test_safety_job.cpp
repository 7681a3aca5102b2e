// A job against the simulated controller as an operator meets it: the checklist warns when the
// wire is not at the start, nothing that changes the path is at hand while the machine cuts, the
// trace runs along the planned path, GRBL's codes come with their meaning, and the export offers
// a file name and an extension.
#include <QAction>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <cmath>

#include "canvas.h"
#include "gcode_words.h"
#include "grbl_codes.h"
#include "import.h"
#include "job_checklist.h"
#include "machine_test_window.h"

namespace {

// Records the default button of every question besides what the shared seam records, and the
// folder the save dialog opens with.
class SafetyDialogs : public AnsweringDialogs {
 public:
    QMessageBox::StandardButton question(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override {
        defaults.push_back(default_button);
        return AnsweringDialogs::question(parent, text, buttons, default_button);
    }
    QString save_file(QWidget*, const QString&, const QString& dir, const QString&) override {
        offered = dir;
        return typed;
    }

    std::vector<QMessageBox::StandardButton> defaults;
    QString offered;
    QString typed;  // what the operator types in the save dialog; empty: cancel
};

// The 40 x 30 mm plate with its square window at (20, 20), cut from a start at (10, 10).
void add_plate(MainWindow& w, double feed = 150) {
    w.cut->sp_feed->setValue(feed);
    geometry::CutObject obj("plate", geometry::load_file(VOLMARIN_TEST_DATA "/machine/plate.svg"));
    obj.x = 20;
    obj.y = 20;
    w.cut->sp_sx->setValue(10);
    w.cut->sp_sy->setValue(10);
    w.objects->_add_object(std::move(obj));
    w.preview->update_preview();
}

bool move_wire(MainWindow& w, double x, double y) {
    w.grbl->send(QString("G0 X%1 Y%2").arg(x).arg(y));
    const bool there = QTest::qWaitFor(
        [&] { return w.job->work_pos == geometry::Point(x, y) && w.grbl->state() == QLatin1String("Idle"); }, 5000);
    if (!there && w.job->work_pos)
        qWarning("the wire stands at %g %g, %s", w.job->work_pos->x, w.job->work_pos->y, qPrintable(w.grbl->state()));
    return there;
}

// The distance from p to the nearest point of the polyline.
double distance_to(const std::vector<geometry::Point>& line, const geometry::Point& p) {
    double best = INFINITY;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const geometry::Point a = line[i], b = line[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    return best;
}

}  // namespace

class TestSafetyJob : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;
    SafetyDialogs* dialogs = nullptr;

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        w = std::make_unique<MainWindow>();
        auto d = std::make_unique<SafetyDialogs>();
        dialogs = d.get();
        w->dialogs = std::move(d);
    }
    void cleanup() {
        if (w && w->job->job_running) w->job->stop_job();
        w.reset();
    }

    void checklist_warns_when_the_wire_is_away_data();
    void checklist_warns_when_the_wire_is_away();
    void not_ready_names_the_state_as_the_status_line();
    void edits_wait_for_the_end_of_the_job();
    void trace_runs_along_the_planned_path();
    void codes_come_with_their_meaning_data();
    void codes_come_with_their_meaning();
    void console_and_abort_explain_the_code();
    void export_offers_a_name_and_an_extension_data();
    void export_offers_a_name_and_an_extension();
};

void TestSafetyJob::checklist_warns_when_the_wire_is_away_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("warning");  // empty: the plain checklist
    QTest::newRow("at the start") << 10.0 << 10.0 << QString();
    QTest::newRow("0.5 mm off") << 10.5 << 10.0 << QString();
    QTest::newRow("0.6 mm off")
        << 10.0 << 10.6 << "⚠ Zicata NE e na start pozicijata: X10.00 Y10.60 (0.6 mm od startot). Prvo pomesti ja.";
    QTest::newRow("inside the letters") << 318.81 << 172.45
                                        << "⚠ Zicata NE e na start pozicijata: X318.81 Y172.45 (348.9 mm od startot). "
                                           "Prvo pomesti ja.";
}

void TestSafetyJob::checklist_warns_when_the_wire_is_away() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, warning);
    QVERIFY(connect_sim(*w, 50));
    add_plate(*w);
    QVERIFY(move_wire(*w, x, y));
    dialogs->answer = QMessageBox::No;
    w->job->b_start->click();

    const QString plain = machine::job_checklist(10, 10);
    const QString expected = warning.isEmpty() ? plain
                                               : "<b style='color:#d32f2f'>" + warning.toHtmlEscaped() + "</b><br>" +
                                                     QString(plain).replace("\n", "<br>");
    QCOMPARE(dialogs->texts("question"), QStringList{expected});
    QCOMPARE(dialogs->defaults, std::vector{QMessageBox::No});
    QVERIFY(!w->job->job_running);
    QVERIFY(!w->grbl->job_active());
}

void TestSafetyJob::not_ready_names_the_state_as_the_status_line() {
    QVERIFY(connect_sim(*w, 1));
    add_plate(*w);
    w->machine->cb_step->setCurrentText("100");
    w->machine->sp_jogf->setValue(10);
    w->machine->jog_buttons[2]->click();
    QTRY_VERIFY(w->machine->lbl_status->text().contains("Dvizenje"));
    w->job->start_job();
    QCOMPARE(dialogs->texts("warning").size(), 1);
    QVERIFY2(dialogs->texts("warning").front().startsWith("Masinata ne e podgotvena (sostojba: Dvizenje).\n"),
             qPrintable(dialogs->texts("warning").front()));
    w->job->stop_job();
}

// While the machine cuts, the objects, the cut settings and every command that changes them are
// out of reach, and a re-plan asked for anyway waits: the canvas shows the path being cut.
void TestSafetyJob::edits_wait_for_the_end_of_the_job() {
    QVERIFY(connect_sim(*w, 20));
    add_plate(*w);
    QVERIFY(move_wire(*w, 10, 10));
    const geometry::CutPath planned = w->preview->segs;
    const QPainterPath drawn = w->cut_item->path();
    w->job->b_start->click();
    QVERIFY(w->job->job_running);

    const std::vector<QAction*> edits = {
        w->a_new,   w->a_open_project, w->a_open_files, w->a_text,      w->a_shape,    w->a_undo,   w->a_cut,
        w->a_paste, w->a_duplicate,    w->a_delete,     w->a_rot_right, w->a_rot_left, w->a_rot_180};
    for (QAction* a : edits) QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    QVERIFY(!w->del_shortcut->isEnabled());
    QVERIFY(!w->objects->isEnabled());
    QVERIFY(!w->cut->isEnabled());
    QVERIFY(!w->canvas->isInteractive());
    QVERIFY(w->a_export->isEnabled());

    // An object moved behind the controls' back is not re-planned while the job runs.
    w->objects->items.front()->setPos(w->objects->items.front()->pos() + QPointF(30, 0));
    w->objects->items.front()->obj.x += 30;
    w->preview->schedule_preview();
    w->preview->update_preview();
    QCOMPARE(w->preview->segs, planned);
    QCOMPARE(w->cut_item->path(), drawn);

    w->job->stop_job();
    QTRY_VERIFY_WITH_TIMEOUT(!w->job->job_running, 10000);
    for (QAction* a : edits) QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    QVERIFY(w->objects->isEnabled());
    QVERIFY(w->cut->isEnabled());
    QVERIFY(w->canvas->isInteractive());
    QTRY_VERIFY(w->preview->segs != planned);  // the re-plan it waited for
}

// At the simulator's top speed the polled positions lie far apart; the trace still runs along
// the path: every point of it lies on the job's G-code path, and it turns at the path's corners.
void TestSafetyJob::trace_runs_along_the_planned_path() {
    QVERIFY(connect_sim(*w, 50));
    add_plate(*w, 600);
    QVERIFY(move_wire(*w, 10, 10));
    std::vector<geometry::Point> path{{10, 10}};
    for (const std::string& line : w->preview->make_gcode()) {
        const auto x = machine::gcode_word(line, 'X');
        const auto y = machine::gcode_word(line, 'Y');
        if (x || y) path.push_back({x.value_or(path.back().x), y.value_or(path.back().y)});
    }
    w->job->b_start->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->job->job_running, 20000);
    QCOMPARE(dialogs->texts("information"), QStringList{"Secenjeto e zavrseno."});

    QVERIFY(w->job->trace.size() > 5);
    for (const geometry::Point& p : w->job->trace)
        QVERIFY2(distance_to(path, p) < 1e-6, qPrintable(QString("%1 %2").arg(p.x).arg(p.y)));
    // It turns the path's corners instead of cutting across: it holds more than the polls' points.
    QVERIFY(std::find(path.begin() + 1, path.end(), w->job->trace[w->job->trace.size() - 2]) != path.end());
}

void TestSafetyJob::codes_come_with_their_meaning_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("error 20") << "GRESKA: error:20"
                              << "GRESKA: error:20 (nepodrzana ili nevazecka G-kod komanda)";
    QTest::newRow("error 1") << "GRESKA: error:1"
                             << "GRESKA: error:1 (nedostasuva bukva na komandata)";
    QTest::newRow("error 38") << "error:38"
                              << "error:38 (brojot na alatot e pregolem)";
    QTest::newRow("error 9 in the abort")
        << "GRBL vrati error:9 na linija 7: G1 X1"
        << "GRBL vrati error:9 na linija 7: G1 X1 (G-kodot e zaklucen vo alarm ili vo dvizenje)";
    QTest::newRow("alarm 1") << "Masinata vleze vo alarm (ALARM:1)."
                             << "Masinata vleze vo alarm (ALARM:1). (udrena kranja granica (hard limit))";
    QTest::newRow("alarm 9") << "ALARM:9"
                             << "ALARM:9 (homing: granicniot prekinuvac ne e najden)";
    QTest::newRow("undefined error 18") << "GRESKA: error:18"
                                        << "GRESKA: error:18";
    QTest::newRow("error 39") << "error:39"
                              << "error:39";
    QTest::newRow("alarm 10") << "ALARM:10"
                              << "ALARM:10";
    QTest::newRow("alarm 0") << "ALARM:0"
                             << "ALARM:0";
    QTest::newRow("no number") << "error:"
                               << "error:";
    QTest::newRow("no code") << "Secenjeto e prekinato."
                             << "Secenjeto e prekinato.";
    QTest::newRow("explained already") << "error:2 (pogresen zapis na broj)"
                                       << "error:2 (pogresen zapis na broj)";
}

void TestSafetyJob::codes_come_with_their_meaning() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(machine::with_code_meaning(text.toStdString())), expected);
}

// Every defined code has its words; the two GRBL leaves out have none.
void TestSafetyJob::console_and_abort_explain_the_code() {
    for (int code = 1; code <= 38; ++code) QCOMPARE(machine::error_meaning(code).empty(), code == 18 || code == 19);
    for (int code = 1; code <= 9; ++code) QVERIFY(!machine::alarm_meaning(code).empty());

    w->log("GRESKA: error:22");
    QVERIFY(console_lines(*w).contains("GRESKA: error:22 (brzinata (F) ne e postavena)"));

    // A job that the controller aborts with an error: the box and the console explain it once.
    QVERIFY(connect_sim(*w, 50));
    add_plate(*w);
    QVERIFY(move_wire(*w, 10, 10));
    w->job->b_start->click();
    QVERIFY(w->job->job_running);
    w->job->on_job_finished(false, "GRBL vrati error:20 na linija 3: G5");
    const QString told = "GRBL vrati error:20 na linija 3: G5 (nepodrzana ili nevazecka G-kod komanda)";
    QCOMPARE(dialogs->texts("warning"), QStringList{told});
    QCOMPARE(console_lines(*w).filter("GRBL vrati"), QStringList{told});
}

void TestSafetyJob::export_offers_a_name_and_an_extension_data() {
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("offered");  // relative to last_dir
    QTest::addColumn<QString>("written");  // relative to last_dir
    QTest::newRow("project, bare name") << "/tmp/natpis.vmp"
                                        << "rez"
                                        << "natpis.nc"
                                        << "rez.nc";
    QTest::newRow("no project, own extension") << ""
                                               << "rez.gcode"
                                               << "plate.nc"
                                               << "rez.gcode";
    QTest::newRow("no project, .nc") << ""
                                     << "plate.nc"
                                     << "plate.nc"
                                     << "plate.nc";
}

void TestSafetyJob::export_offers_a_name_and_an_extension() {
    QFETCH(QString, project);
    QFETCH(QString, typed);
    QFETCH(QString, offered);
    QFETCH(QString, written);
    QTemporaryDir dir;
    w->settings.setValue("last_dir", dir.path());
    w->project->project_path = project;
    add_plate(*w);
    dialogs->typed = dir.filePath(typed);
    w->a_export->trigger();

    QCOMPARE(dialogs->offered, dir.filePath(offered));
    const QString file = dir.filePath(written);
    QVERIFY(QFileInfo::exists(file));
    const QString saved = "G-kodot e zacuvan: " + file;
    QVERIFY(console_lines(*w).contains(saved));
    QCOMPARE(w->statusBar()->currentMessage(), saved);
}

QTEST_MAIN(TestSafetyJob)
#include "test_safety_job.moc"
