// The cut player in the window on a clock of the test's own: its controls, the label through the
// dwell, a lead, a cut, the return and the end, speeds, seeking, the done path, the reset of a
// re-plan; and continuing a cut from a point of its path, on a pseudo-terminal and on the
// simulated controller after a STOP.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <limits>

#include "cut_player.h"
#include "gcode.h"
#include "import.h"
#include "machine_test_window.h"
#include "path_tail.h"
#include "pty_peer.h"
#include "sim_odometer.h"

namespace {

const QString DONE = "Secenjeto e zavrseno.";

// A 40 x 30 mm plate with a 10 mm square window at (20, 20), its path starting at `start`.
void add_plate(MainWindow& w, double feed, double dwell, geometry::Point start = {10, 10}) {
    w.cut->sp_feed->setValue(feed);
    w.cut->sp_dwell->setValue(dwell);
    w.cut->sp_sx->setValue(start.x);
    w.cut->sp_sy->setValue(start.y);
    geometry::CutObject obj("plate", geometry::load_file(VOLMARIN_TEST_DATA "/machine/plate.svg"));
    obj.x = 20;
    obj.y = 20;
    w.objects->_add_object(std::move(obj));
    w.preview->update_preview();
}

// The point at path length d and the edge it lies on, walking the path as it is written.
geometry::PathPoint point_along(const geometry::Polyline& pts, double d) {
    double left = d;
    std::size_t i = 0;
    while (i + 2 < pts.size() && left >= geometry::dist(pts[i], pts[i + 1])) {
        left -= geometry::dist(pts[i], pts[i + 1]);
        ++i;
    }
    const double f = left / geometry::dist(pts[i], pts[i + 1]);
    return {{pts[i].x + (pts[i + 1].x - pts[i].x) * f, pts[i].y + (pts[i + 1].y - pts[i].y) * f}, i, d, 0.0, 0.0};
}

// The first edge that holds p, with the path length up to p.
geometry::PathPoint point_on_path(const geometry::Polyline& pts, const geometry::Point& p) {
    double along = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const double len = geometry::dist(pts[i], pts[i + 1]);
        if (std::abs(geometry::dist(pts[i], p) + geometry::dist(p, pts[i + 1]) - len) < 1e-6)
            return {p, i, along + geometry::dist(pts[i], p), 0.0, 0.0};
        along += len;
    }
    return {p, pts.size(), 0.0, 0.0, 0.0};
}

// The full job's lines up to its first move, the move to `at`, then the job's own moves after
// the edge `at` lies on. Without a dwell, and as the plate's points never print alike, the move
// line of point k is the k-th after the first move.
QStringList tail_of_job(const std::vector<std::string>& full, const geometry::PathPoint& at, int feed) {
    const std::size_t head = 5;  // the header; no start code
    QStringList out;
    for (std::size_t i = 0; i < head; ++i) out << QString::fromStdString(full[i]);
    out << QString("G1 X%1 Y%2 F%3")
               .arg(QString::fromStdString(geometry::_f(at.p.x)), QString::fromStdString(geometry::_f(at.p.y)))
               .arg(feed);
    for (std::size_t i = head + 1 + at.edge; i < full.size(); ++i) out << QString::fromStdString(full[i]);
    return out;
}

QStringList as_list(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& l : lines) out << QString::fromStdString(l);
    return out;
}

void connect_pty(MainWindow& w, const testing_support::PtyPeer& peer) {
    const QString dev = QString::fromStdString(peer.device());
    w.machine->cb_port->addItem(dev, dev);
    w.machine->cb_port->setCurrentIndex(w.machine->cb_port->count() - 1);
    w.machine->b_connect->click();
}

std::string status_at(double x, double y, const char* state = "Idle") {
    return QString("<%1|MPos:%2,%3,0.000|FS:0,0|WCO:0.000,0.000,0.000>")
        .arg(state)
        .arg(x, 0, 'f', 3)
        .arg(y, 0, 'f', 3)
        .toStdString();
}

std::string ok_to_all(const std::string&) { return "ok\r\n"; }

// The points a painter path passes through, a point repeated in place counted once.
std::vector<QPointF> path_corners(const QPainterPath& path) {
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        if (out.empty() || QLineF(out.back(), path.elementAt(i)).length() > 1e-9) out.push_back(path.elementAt(i));
    return out;
}

}  // namespace

class TestCutPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;
    AnsweringDialogs* dialogs = nullptr;
    double now = 100.0;  // the player's clock, s

    CutPlayer& player() { return *w->player; }
    // Plays at 1x from the start and stops the clock at playback time t.
    void play_to(double t) {
        player().cb_pv_speed->setCurrentIndex(0);
        player().pv_toggle();
        now += t;
        player().pv_tick();
    }
    geometry::Polyline path_points() const { return geometry::path_points(w->preview->segs); }

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        w = std::make_unique<MainWindow>();
        dialogs = &install_dialogs(*w);
        w->player->clock = [this] { return now; };
    }
    void cleanup() {
        if (w && w->job->job_running) w->job->stop_job();
        w.reset();
    }

    void controls_as_built();
    void label_through_the_cut_data();
    void label_through_the_cut();
    void end_then_play_again();
    void speed_scales_the_clock();
    void seeking();
    void done_path_follows_the_wire_both_ways();
    void replan_clears_the_player();
    void path_of_one_point_cannot_play();
    void buttons_follow_the_machine_data();
    void buttons_follow_the_machine();
    void continue_streams_the_rest_on_a_pseudo_terminal_data();
    void continue_streams_the_rest_on_a_pseudo_terminal();
    void stop_then_continue_finishes_the_cut();
};

void TestCutPlayer::controls_as_built() {
    CutPlayer& p = player();
    QCOMPARE(p.b_preview->text(), QString("▶ Pregled"));
    QCOMPARE(p.b_preview->toolTip(), QString("Animacija na secenjeto so postavenite parametri (bez masina)"));
    QStringList speeds;
    for (int i = 0; i < p.cb_pv_speed->count(); ++i) {
        speeds << p.cb_pv_speed->itemText(i);
        QCOMPARE(p.cb_pv_speed->itemData(i).typeId(), QMetaType::Double);
    }
    QCOMPARE(speeds, (QStringList{"1x", "2x", "5x", "10x", "25x", "50x", "100x"}));
    QCOMPARE(p.cb_pv_speed->itemData(5).toDouble(), 50.0);
    QCOMPARE(p.cb_pv_speed->currentText(), QString("10x"));
    QCOMPARE(p.cb_pv_speed->toolTip(), QString("Brzina na animacijata (1x = vistinsko vreme)"));
    QCOMPARE(p.pv_slider->orientation(), Qt::Horizontal);
    QCOMPARE(p.pv_slider->minimum(), 0);
    QCOMPARE(p.pv_slider->maximum(), 1000);
    QVERIFY(p.lbl_pv->text().isEmpty());
    QCOMPARE(p.pv_timer->interval(), 33);
    QVERIFY(!p.pv_timer->isSingleShot());
    QVERIFY(!p.pv_timer->isActive());
    QVERIFY(w->done_item->path().isEmpty());
    QVERIFY(!w->wire_item->isVisible());
    // In the job box, under the progress bar; the continue command beside the start row.
    QVERIFY(w->job->isAncestorOf(&p));
    QVERIFY(w->job->layout()->indexOf(&p) > w->job->layout()->indexOf(w->job->progress));
    QCOMPARE(w->job->b_continue->text(), QString("⏭ Nastavi od pozicija"));
    QCOMPARE(w->job->b_continue->toolTip(),
             QString("Secenjeto prodolzuva od tockata na patot najbliska do pozicijata na zicata (ili na plejerot)."));
}

// The plate at 10 mm/s after a 5 s dwell: 228.3 mm, 27.8 s in all.
void TestCutPlayer::label_through_the_cut_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QPointF>("wire");
    QTest::newRow("dwell") << 2.0 << "0:02 / 0:28   X 10.0  Y 10.0   Zagrevanje na start" << QPointF(10, 10);
    QTest::newRow("lead") << 5.0 + std::sqrt(50.0) / 10 << "0:06 / 0:28   X 15.0  Y 15.0   Vlez / premin"
                          << QPointF(15, 15);
    QTest::newRow("cut") << 5.0 + (std::sqrt(200.0) + 15) / 10 << "0:08 / 0:28   X 20.0  Y 35.0   Rez po formata"
                         << QPointF(20, 35);
    QTest::newRow("return") << 5.0 + (200 + 1.5 * std::sqrt(200.0)) / 10
                            << "0:27 / 0:28   X 15.0  Y 15.0   Vrakjanje na start" << QPointF(15, 15);
    QTest::newRow("end") << 40.0 << "0:28 / 0:28   X 10.0  Y 10.0   Gotovo" << QPointF(10, 10);
}

void TestCutPlayer::label_through_the_cut() {
    QFETCH(double, t);
    QFETCH(QString, label);
    QFETCH(QPointF, wire);
    add_plate(*w, 600, 5);
    play_to(t);
    QCOMPARE(player().lbl_pv->text(), label);
    QVERIFY(w->wire_item->isVisible());
    QVERIFY(std::abs(w->wire_item->pos().x() - wire.x()) < 1e-9 && std::abs(w->wire_item->pos().y() - wire.y()) < 1e-9);
    const QPainterPath done = w->done_item->path();
    QCOMPARE(QPointF(done.elementAt(done.elementCount() - 1)), w->wire_item->pos());
    QCOMPARE(QPointF(done.elementAt(0)), QPointF(10, 10));
    // The slider shows the time without moving the playback onto its own steps.
    QCOMPARE(player().pv_slider->value(), int(std::lround(player().pv_t / player().pv_data->total * 1000)));
    QCOMPARE(player().pv_t, std::min(t, player().pv_data->total));
}

void TestCutPlayer::end_then_play_again() {
    add_plate(*w, 600, 5);
    play_to(40);
    QVERIFY(!player().pv_timer->isActive());
    QCOMPARE(player().b_preview->text(), QString("▶ Pregled"));
    QCOMPARE(player().pv_slider->value(), 1000);
    QCOMPARE(player().pv_t, player().pv_data->total);

    w->trace_item->setPath(QPainterPath(QPointF(1, 1)));
    w->trace_item->setPath(w->trace_item->path() + QPainterPath(QPointF(2, 3)));
    player().b_preview->click();
    QVERIFY(player().pv_timer->isActive());
    QCOMPARE(player().b_preview->text(), QString("⏸ Pregled"));
    QCOMPARE(player().pv_t, 0.0);
    QVERIFY(w->trace_item->path().isEmpty());  // the job trace makes way for the playback
    player().b_preview->click();
    QVERIFY(!player().pv_timer->isActive());
    QCOMPARE(player().b_preview->text(), QString("▶ Pregled"));
}

// Time comes from the clock, so a late tick loses nothing; 10x plays the 27.8 s in 2.78 s.
void TestCutPlayer::speed_scales_the_clock() {
    add_plate(*w, 600, 5);
    QCOMPARE(player().cb_pv_speed->currentData().toDouble(), 10.0);
    player().pv_toggle();
    const double total = player().pv_data->total;
    now += 0.033;
    player().pv_tick();
    QCOMPARE(player().pv_t, 0.33);
    now += 1.5;  // a late tick
    player().pv_tick();
    QVERIFY(std::abs(player().pv_t - 15.33) < 1e-9);
    player().cb_pv_speed->setCurrentIndex(1);  // 2x from here on
    now += 1.0;
    player().pv_tick();
    QVERIFY(std::abs(player().pv_t - 17.33) < 1e-9);
    QVERIFY(player().pv_timer->isActive());
    now += (total - 17.33) / 2 + 1e-6;
    player().pv_tick();
    QVERIFY(!player().pv_timer->isActive());
    QCOMPARE(player().lbl_pv->text().right(6), QString("Gotovo"));
}

void TestCutPlayer::seeking() {
    add_plate(*w, 600, 5);
    // From the cleared state: the table is built, the wire shown, nothing plays. Half the time
    // is short of half the path, as the dwell comes first.
    player().pv_slider->setValue(500);
    QVERIFY(player().pv_data);
    QVERIFY(!player().pv_timer->isActive());
    const double total = player().pv_data->total;
    QCOMPARE(player().pv_t, total / 2);
    QVERIFY(w->wire_item->isVisible());
    const geometry::Point half = point_along(path_points(), (total / 2 - 5) * 10).p;
    QVERIFY(std::abs(w->wire_item->pos().x() - half.x) < 1e-9 && std::abs(w->wire_item->pos().y() - half.y) < 1e-9);
    QCOMPARE(player().lbl_pv->text(), QString("0:14 / 0:28   X 45.0  Y 30.0   Rez po formata"));

    // While playing, the playback goes on from where the slider put it.
    player().cb_pv_speed->setCurrentIndex(0);
    player().pv_toggle();
    player().pv_slider->setValue(250);
    QCOMPARE(player().pv_t, total / 4);
    now += 1.0;
    player().pv_tick();
    QCOMPARE(player().pv_t, total / 4 + 1.0);
    QVERIFY(player().pv_timer->isActive());
}

// Forward the done path grows in place, a step back rebuilds it; either way it runs from the
// first point through every point passed to the wire, as one line.
void TestCutPlayer::done_path_follows_the_wire_both_ways() {
    add_plate(*w, 600, 5);
    const geometry::Polyline pts = path_points();
    const double length = geometry::path_length(w->preview->segs);
    const double total = player()._pv_build()->total;
    for (double t : {1.0, 6.0, 8.0, 12.0, 9.0, 9.5, 13.914, 20.0, 27.0, 40.0, 3.0, 5.0, 26.0, 26.2}) {
        player().pv_seek(int(std::lround(t / total * 1000)));
        const double d = std::clamp((player().pv_t - 5) * 10, 0.0, length);
        const geometry::PathPoint at =
            d >= length ? geometry::PathPoint{pts.back(), pts.size() - 2, d, 0, 0} : point_along(pts, d);
        std::vector<QPointF> expected;
        for (std::size_t i = 0; i <= at.edge; ++i) expected.emplace_back(pts[i].x, pts[i].y);
        if (QLineF(expected.back(), QPointF(at.p.x, at.p.y)).length() > 1e-9) expected.emplace_back(at.p.x, at.p.y);
        const QPainterPath done = w->done_item->path();
        QCOMPARE(done.elementAt(0).type, QPainterPath::MoveToElement);
        for (int i = 1; i < done.elementCount(); ++i) QCOMPARE(done.elementAt(i).type, QPainterPath::LineToElement);
        const std::vector<QPointF> got = path_corners(done);
        QCOMPARE(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            QVERIFY2(QLineF(got[i], expected[i]).length() < 1e-9, qPrintable(QString("t %1, point %2").arg(t).arg(i)));
    }
}

void TestCutPlayer::replan_clears_the_player() {
    add_plate(*w, 600, 5);
    play_to(8);
    QVERIFY(player().pv_timer->isActive());
    w->cut->sp_feed->setValue(300);  // re-plans after the usual delay
    QTRY_VERIFY(!player().pv_data);
    QVERIFY(!player().pv_timer->isActive());
    QCOMPARE(player().b_preview->text(), QString("▶ Pregled"));
    QCOMPARE(player().pv_t, 0.0);
    QVERIFY(w->done_item->path().isEmpty());
    QVERIFY(!w->wire_item->isVisible());
    QCOMPARE(player().pv_slider->value(), 0);
    QVERIFY(player().lbl_pv->text().isEmpty());
    // The new table takes the new feed: twice the time for the path.
    player().pv_slider->setValue(1000);
    QVERIFY(std::abs(player().pv_data->total - (5 + geometry::path_length(w->preview->segs) / 5)) < 1e-9);
}

void TestCutPlayer::path_of_one_point_cannot_play() {
    w->preview->segs = {{geometry::SegKind::cut, {{5, 5}, {5, 5 + 4e-7}}}};
    player().pv_toggle();
    QVERIFY(!player().pv_timer->isActive());
    QVERIFY(!player().pv_data);
    player().pv_slider->setValue(300);
    QVERIFY(!player().pv_data);
    QVERIFY(!w->wire_item->isVisible());
    QVERIFY(player().lbl_pv->text().isEmpty());
}

void TestCutPlayer::buttons_follow_the_machine_data() {
    QTest::addColumn<QString>("state");  // empty: not connected
    QTest::addColumn<bool>("path");
    QTest::addColumn<bool>("job");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("resume");
    QTest::newRow("disconnected, path") << "" << true << false << true << false;
    QTest::newRow("idle, no path") << "Idle" << false << false << false << false;
    QTest::newRow("idle, path") << "Idle" << true << false << true << true;
    QTest::newRow("alarm, path") << "Alarm" << true << false << true << false;
    QTest::newRow("job running") << "Idle" << true << true << false << false;
}

void TestCutPlayer::buttons_follow_the_machine() {
    QFETCH(QString, state);
    QFETCH(bool, path);
    QFETCH(bool, job);
    QFETCH(bool, preview);
    QFETCH(bool, resume);
    testing_support::PtyPeer peer;
    if (!state.isEmpty()) {
        peer.set_status(status_at(30, 20, qPrintable(state)));
        // A job line stays unanswered, so a job runs as long as the test looks.
        peer.start([](const std::string& line) { return line.rfind("G1", 0) == 0 ? std::string() : "ok\r\n"; });
        connect_pty(*w, peer);
        QTRY_COMPARE(w->grbl->state(), state);
        QTRY_VERIFY(w->job->work_pos.has_value());
    }
    if (path) add_plate(*w, 600, 0);
    if (job) {
        w->job->b_start->click();
        QVERIFY(w->job->job_running);
    }
    QCOMPARE(player().b_preview->isEnabled(), preview);
    QCOMPARE(w->job->b_continue->isEnabled(), resume);
}

// The machine reports where the wire stands, or the player holds still at half the path, which
// lies on the second pass through the channel to the window: the player's pass is kept, where
// the point nearest to it would be on the first.
void TestCutPlayer::continue_streams_the_rest_on_a_pseudo_terminal_data() {
    QTest::addColumn<QPointF>("machine");
    QTest::addColumn<int>("slider");  // -1: the player stays cleared
    QTest::addColumn<QString>("reach");
    QTest::newRow("machine beside the path") << QPointF(60.5, 35) << -1 << "• Zicata e 0.50 mm od patot";
    QTest::newRow("player at half the path")
        << QPointF(0, 0) << 500 << "⚠ Zicata e 57.01 mm od patot i do nego kje sece pravo niz stiroporot!";
}

void TestCutPlayer::continue_streams_the_rest_on_a_pseudo_terminal() {
    QFETCH(QPointF, machine);
    QFETCH(int, slider);
    QFETCH(QString, reach);
    testing_support::PtyPeer peer;
    peer.set_status(status_at(machine.x(), machine.y()));
    peer.start(ok_to_all);
    connect_pty(*w, peer);
    add_plate(*w, 150, 0);
    QTRY_VERIFY(w->job->b_continue->isEnabled());
    if (slider >= 0) player().pv_slider->setValue(slider);

    const geometry::Polyline pts = path_points();
    const double length = geometry::path_length(w->preview->segs);
    const geometry::PathPoint from = slider < 0 ? point_on_path(pts, {60, 35}) : point_along(pts, length / 2);
    QVERIFY(from.edge < pts.size());
    w->job->b_continue->click();
    const QString where = QString("• Prodolzuva od X%1 Y%2 (%3 % od patot)")
                              .arg(QString::number(from.p.x, 'g', 6), QString::number(from.p.y, 'g', 6),
                                   QString::number(from.along / length * 100, 'f', 0));
    const QStringList checklist{"Pred da pocnes proveri:",
                                "",
                                where,
                                reach,
                                "• Stiroporot e pricvrsten i e vo rabotnata povrsina",
                                "• Zicata e zagreana",
                                "",
                                "Da pocne secenjeto?"};
    QCOMPARE(dialogs->texts("question"), QStringList{checklist.join('\n')});
    QVERIFY(w->job->job_running);
    QVERIFY(!w->wire_item->isVisible());  // a job start clears the player
    QTRY_VERIFY_WITH_TIMEOUT(!w->job->job_running, 10000);
    QCOMPARE(dialogs->texts("information"), QStringList{DONE});
    QStringList got;
    for (const std::string& l : peer.lines()) got << QString::fromStdString(l);
    QCOMPARE(got, tail_of_job(w->preview->make_gcode(), from, 150));
}

// The machine stops 40 % into the plate, STOP resets it there, and the continued cut ends the
// job: the wire has travelled the plan's length, and the second job was the rest of the first.
void TestCutPlayer::stop_then_continue_finishes_the_cut() {
    auto sim = std::make_shared<testing_support::SimOdometer>();
    add_plate(*w, 600, 0, {0, 0});  // the simulated machine starts at the start point
    const double length = geometry::path_length(w->preview->segs);
    sim->hold_at = 0.4 * length;
    w->grbl->attach_port(sim->make_port(), "SIM", 115200);
    QTRY_VERIFY(w->job->b_start->isEnabled() && w->grbl->state() == "Idle");
    w->job->b_start->click();
    QTRY_VERIFY(sim->travelled() >= 0.4 * length);
    w->job->b_stop->click();
    QTRY_VERIFY(!w->job->job_running);
    QCOMPARE(dialogs->texts("warning"), QStringList{"Secenjeto e prekinato."});
    QTRY_VERIFY(console_lines(*w).contains(QString::fromUtf8(machine::BANNER)));
    sim->hold_at = std::numeric_limits<double>::infinity();
    const geometry::Point stopped = sim->position();
    QTRY_VERIFY(w->job->work_pos && geometry::dist(*w->job->work_pos, stopped) < 1e-3 &&
                w->job->b_continue->isEnabled());

    const std::size_t first_job = sim->lines().size();
    w->job->b_continue->click();
    QVERIFY(w->job->job_running);
    QTRY_VERIFY_WITH_TIMEOUT(!w->job->job_running, 20000);
    QCOMPARE(dialogs->texts("information"), QStringList{DONE});
    QVERIFY2(std::abs(sim->travelled() - length) < 1.0,
             qPrintable(QString("travelled %1 of %2 mm").arg(sim->travelled()).arg(length)));
    const std::vector<std::string> lines = sim->lines();
    const QStringList second = as_list({lines.begin() + std::ptrdiff_t(first_job), lines.end()});
    QCOMPARE(second, tail_of_job(w->preview->make_gcode(), point_on_path(path_points(), stopped), 600));
}

QTEST_MAIN(TestCutPlayer)
#include "test_cut_player.moc"
