// The machine box against the simulated controller: ports, connecting, state display, jogging,
// zero, the command buttons and the manual command line.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <map>

#include "machine_test_window.h"

namespace {

// Looks a button up by the name the data rows use for it, not by the text on the button. The table
// is built anew on each call, because init() replaces the window and the old pointers die with it.
// The order of jog_buttons is fixed here as Y+, X-, X+, Y-. A name not in the table makes at()
// throw instead of handing back a null button.
QPushButton* panel_button(MainWindow& w, const QString& name) {
    const std::map<QString, QPushButton*> by_name = {
        {"Y+", w.machine->jog_buttons[0]}, {"X-", w.machine->jog_buttons[1]},
        {"X+", w.machine->jog_buttons[2]}, {"Y-", w.machine->jog_buttons[3]},
        {"→0", w.machine->b_gozero},       {"Home", w.machine->b_home},
        {"Odkluci", w.machine->b_unlock},  {"Postavi nula tuka", w.machine->b_setzero}};
    return by_name.at(name);
}

}  // namespace

// Each test function, and each data row of one, runs between its own init() and cleanup(), so it
// starts with a new window whose port listing has already arrived. The settings go to a temporary
// folder once for the whole run and are emptied after each test, so a port saved by one test
// cannot choose the port in the next. Tests about the listing itself drop that window and make
// another with make_window(false).
class TestMachinePanel : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;
    AnsweringDialogs* dialogs = nullptr;

    // The serial ports are listed by a worker after the window is made; unless told otherwise
    // the window is handed over once they are in the list.
    void make_window(bool wait_for_ports = true) {
        // The new window is built before the assignment destroys the old one, so a test that must
        // not have two alive calls w.reset() first.
        w = std::make_unique<MainWindow>();
        dialogs = &install_dialogs(*w);
        // A spy records only what is emitted after it was made, so it has to be in place before
        // the event loop runs and the listing comes in. It lives only in this function: a caller
        // that passes false makes its own.
        QSignalSpy listed(w->machine, &MachineBox::ports_listed);
        // A failure here returns from this helper only, not from the caller, but the test is still
        // marked as failed.
        if (wait_for_ports) QVERIFY(listed.wait(10000));
    }

 private slots:
    void initTestCase() { isolate_settings(settings_dir); }
    void init() { make_window(); }
    void cleanup() {
        // The window goes first, so anything it might save while being destroyed is cleared too.
        w.reset();
        QSettings("Volmarin", "Volmarin").clear();
    }

    void port_list_selects_the_saved_port_data();
    void port_list_selects_the_saved_port();
    void port_chosen_before_the_listing_stays();
    void status_label_names_the_state_data();
    void status_label_names_the_state();
    void connect_and_disconnect_the_simulator();
    void connect_refusals_data();
    void connect_refusals();
    void buttons_send_their_lines_data();
    void buttons_send_their_lines();
    void jog_moves_the_marker();
    void manual_command_line();
    void simulator_speed_row();
};

// The rows cover no choice, a saved entry that is sure to be listed, and a saved device that is
// not there, for which the first entry is expected.
void TestMachinePanel::port_list_selects_the_saved_port_data() {
    QTest::addColumn<QString>("saved");
    QTest::newRow("nothing saved") << "";
    QTest::newRow("the simulator") << "SIM";
    QTest::newRow("a port no longer present") << "/dev/ttyVOLMARIN-gone";
}

void TestMachinePanel::port_list_selects_the_saved_port() {
    QFETCH(QString, saved);
    // The window from init() was made without the saved port. The setting is written while no
    // window exists, so the next one finds it from its constructor on.
    w.reset();
    QSettings("Volmarin", "Volmarin").setValue("port", saved);
    make_window(false);
    QSignalSpy listed(w->machine, &MachineBox::ports_listed);

    // Until the worker has listed the serial ports, the list holds the simulated controller.
    QCOMPARE(w->machine->cb_port->count(), 1);
    QCOMPARE(w->machine->cb_port->currentData().toString(), QString("SIM"));
    QVERIFY(listed.wait(10000));

    // The number of serial ports depends on the computer running the test, so the simulator is
    // looked for at the end: with two ports n is 3 and it sits at index 2, with none n is 1 and it
    // sits at index 0.
    const int n = w->machine->cb_port->count();
    QVERIFY(n >= 1);
    QCOMPARE(w->machine->cb_port->itemText(n - 1), QString("SIM - Virtuelna masina (simulacija)"));
    QCOMPARE(w->machine->cb_port->itemData(n - 1).toString(), QString("SIM"));
    // findData() gives -1 for a port that is not listed, and then index 0 must be current: the
    // first serial port, or the simulator where there is none.
    const int saved_at = w->machine->cb_port->findData(saved);
    QCOMPARE(w->machine->cb_port->currentIndex(), saved_at >= 0 ? saved_at : 0);
    // isHidden() is asked because the window is never shown here: isVisible() would be false for
    // the row in either case.
    QCOMPARE(!w->machine->sim_row->isHidden(), w->machine->cb_port->currentData().toString() == "SIM");

    // Refreshing keeps the current choice rather than going back to the saved one.
    w->machine->cb_port->setCurrentIndex(n - 1);
    // The saved port now differs from the chosen one, so the refresh cannot get the right answer
    // by reading the setting.
    QSettings("Volmarin", "Volmarin").setValue("port", "/dev/ttyVOLMARIN-other");
    w->machine->refresh_ports();
    QCOMPARE(w->machine->cb_port->currentData().toString(), QString("SIM"));
    QVERIFY(!w->machine->sim_row->isHidden());
}

// A port chosen or put in the list before the listing comes stays chosen and listed.
void TestMachinePanel::port_chosen_before_the_listing_stays() {
    // The saved port is the simulator and the chosen one a made-up device, so the two disagree.
    // The device goes in at index 0, ahead of the simulator, and must still be there and current
    // after the listing, with the simulator last.
    w.reset();
    QSettings("Volmarin", "Volmarin").setValue("port", "SIM");
    make_window(false);
    QSignalSpy listed(w->machine, &MachineBox::ports_listed);
    const QString dev = "/dev/ttyVOLMARIN-early";
    w->machine->cb_port->insertItem(0, dev, dev);
    w->machine->cb_port->setCurrentIndex(0);
    QVERIFY(listed.wait(10000));
    QCOMPARE(w->machine->cb_port->currentData().toString(), dev);
    QCOMPARE(w->machine->cb_port->findData(dev), 0);
    QCOMPARE(w->machine->cb_port->itemData(w->machine->cb_port->count() - 1).toString(), QString("SIM"));
}

// Each row holds the whole rich text for a report at 1.5, -2.25, so the two decimals are checked
// as well. Run, Hold and Alarm have colours of their own; the other states share the light grey,
// and a state without a translation shows its own name.
void TestMachinePanel::status_label_names_the_state_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Idle") << "Idle"
                          << "<span style='color:#e0e0e0'>Podgotvena</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("Run") << "Run"
                         << "<span style='color:#66bb6a'>Raboti</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("Hold") << "Hold"
                          << "<span style='color:#ffa726'>Pauza</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("Alarm") << "Alarm"
                           << "<span style='color:#ff5252'>ALARM</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("Jog") << "Jog"
                         << "<span style='color:#e0e0e0'>Dvizenje</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("Door") << "Door"
                          << "<span style='color:#e0e0e0'>Vrata</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("Home") << "Home"
                          << "<span style='color:#e0e0e0'>Homing</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("Check") << "Check"
                           << "<span style='color:#e0e0e0'>Proverka</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("Sleep") << "Sleep"
                           << "<span style='color:#e0e0e0'>Spie</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    QTest::newRow("unknown") << "Tool"
                             << "<span style='color:#e0e0e0'>Tool</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
    // Garbage on the line must show as sent, neither as markup nor as a placeholder filled twice.
    QTest::newRow("unknown, with markup and %")
        << "T<b>%3"
        << "<span style='color:#e0e0e0'>T&lt;b&gt;%3</span> &nbsp; X: 1.50 &nbsp; Y: -2.25";
}

void TestMachinePanel::status_label_names_the_state() {
    QFETCH(QString, state);
    QFETCH(QString, shown);
    // Connected, since a report while disconnected only confirms "Nepovrzano".
    QVERIFY(connect_sim(*w));
    // The report is handed in directly, so states can be tested without bringing the simulator
    // into them. The checks follow without waiting, which leaves the simulator's own reports no
    // turn to overwrite the label.
    w->machine->on_status(state, 1.5, -2.25);
    QCOMPARE(w->machine->lbl_status->text(), shown);
    QVERIFY(w->machine_item->isVisible());
    QCOMPARE(w->machine_item->pos(), QPointF(1.5, -2.25));
    QVERIFY(w->job->trace.empty());  // no job: no trace
}

// Goes once round from disconnected to connected and back, checking at each stage that the button
// text, the enabled widgets and the marker agree.
void TestMachinePanel::connect_and_disconnect_the_simulator() {
    QCOMPARE(w->machine->b_connect->text(), QString("Povrzi"));
    for (QWidget* mw : w->machine->machine_widgets) QVERIFY(!mw->isEnabled());

    QVERIFY(connect_sim(*w));
    QCOMPARE(w->machine->b_connect->text(), QString("Prekini"));
    QVERIFY(!w->machine->cb_port->isEnabled());
    QVERIFY(!w->machine->cb_baud->isEnabled());
    QVERIFY(w->job->b_stop->isEnabled());
    for (QWidget* mw : w->machine->machine_widgets) QVERIFY(mw->isEnabled());
    // Fixing the count keeps the loops over machine_widgets from passing on an empty list; a
    // widget added to the list has to be counted here.
    QCOMPARE(w->machine->machine_widgets.size(), std::size_t(9));
    QVERIFY(w->machine_item->isVisible());
    QVERIFY(console_lines(*w).contains("Povrzano na SIM (115200)"));

    // The same button disconnects. Its effects on the window are checked at once, while the
    // console message below is waited for.
    w->machine->b_connect->click();
    QVERIFY(!w->grbl->connected());
    QCOMPARE(w->machine->b_connect->text(), QString("Povrzi"));
    QCOMPARE(w->machine->lbl_status->text(), QString("Nepovrzano"));
    QVERIFY(!w->machine_item->isVisible());
    QVERIFY(w->machine->cb_port->isEnabled());
    QVERIFY(!w->job->b_stop->isEnabled());
    // A status report already on its way must not bring the marker back.
    QTRY_VERIFY(console_lines(*w).contains("Vrskata e prekinata."));
    QVERIFY(!w->machine_item->isVisible());
    QVERIFY(dialogs->shown.empty());
}

// The second column is only the start of the warning, since the rest of the text for a port that
// fails to open comes from the system.
void TestMachinePanel::connect_refusals_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("warning_start");
    QTest::newRow("no port selected") << ""
                                      << "Nema izbran port. Prikluci ja masinata i pritisni ↻.";
    QTest::newRow("port cannot be opened") << "/dev/ttyVOLMARIN-none"
                                           << "Ne mozam da se povrzam na /dev/ttyVOLMARIN-none:\n";
}

void TestMachinePanel::connect_refusals() {
    QFETCH(QString, device);
    QFETCH(QString, warning_start);
    // Emptying the list leaves no current port, which is the first row's case. In the second row
    // the added device becomes current by being the only entry.
    w->machine->cb_port->clear();
    if (!device.isEmpty()) w->machine->cb_port->addItem(device, device);
    w->machine->b_connect->click();

    QCOMPARE(dialogs->texts("warning").size(), 1);
    const QString shown = dialogs->texts("warning").front();
    QVERIFY2(shown.startsWith(warning_start), qPrintable(shown));
    if (!device.isEmpty()) QVERIFY(shown.size() > warning_start.size());  // the error's own text follows
    QVERIFY(!w->grbl->connected());
    QCOMPARE(w->machine->b_connect->text(), QString("Povrzi"));
    QVERIFY(w->machine->cb_port->isEnabled());
}

// Steps are written with three decimals and the feed with none: Y- at step 100 and feed 10 gives
// Y-100.000 F10. Jogs are relative (G91), going to zero is absolute (G90). Home, unlock and zero
// carry neither step nor feed, so their rows only fill those columns.
void TestMachinePanel::buttons_send_their_lines_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("step");
    QTest::addColumn<double>("feed");
    QTest::addColumn<QString>("line");
    QTest::newRow("X+ 10") << "X+"
                           << "10" << 600.0 << "$J=G91 G21 X10.000 Y0.000 F600";
    QTest::newRow("X- 0.1") << "X-"
                            << "0.1" << 600.0 << "$J=G91 G21 X-0.100 Y0.000 F600";
    QTest::newRow("Y+ 5") << "Y+"
                          << "5" << 1250.0 << "$J=G91 G21 X0.000 Y5.000 F1250";
    QTest::newRow("Y- 100") << "Y-"
                            << "100" << 10.0 << "$J=G91 G21 X0.000 Y-100.000 F10";
    QTest::newRow("go to zero") << "→0"
                                << "10" << 900.0 << "G90 G1 X0 Y0 F900";
    QTest::newRow("home") << "Home"
                          << "10" << 600.0 << "$H";
    QTest::newRow("unlock") << "Odkluci"
                            << "10" << 600.0 << "$X";
    QTest::newRow("zero here") << "Postavi nula tuka"
                               << "10" << 600.0 << "G10 L20 P1 X0 Y0";
}

void TestMachinePanel::buttons_send_their_lines() {
    QFETCH(QString, button);
    QFETCH(QString, step);
    QFETCH(double, feed);
    QFETCH(QString, line);
    QVERIFY(connect_sim(*w));
    w->machine->cb_step->setCurrentText(step);
    w->machine->sp_jogf->setValue(feed);
    panel_button(*w, button)->click();
    // The console shows each sent line behind "> ", so this looks at what was sent and not at the
    // answer.
    QTRY_VERIFY(console_lines(*w).contains("> " + line));
}

// The second jog waits until the label shows the idle state at X 10.00. Ending at (10, 10) shows
// that steps add to the position: the Y jog leaves X where the first one put it.
void TestMachinePanel::jog_moves_the_marker() {
    QVERIFY(connect_sim(*w));
    w->machine->cb_step->setCurrentText("10");
    panel_button(*w, "X+")->click();
    QTRY_COMPARE(w->machine_item->pos(), QPointF(10, 0));
    QTRY_VERIFY(w->machine->lbl_status->text().contains("Podgotvena</span> &nbsp; X: 10.00 &nbsp; Y: 0.00"));
    panel_button(*w, "Y+")->click();
    QTRY_COMPARE(w->machine_item->pos(), QPointF(10, 10));
}

// send_manual() is called directly while disconnected, because a disabled line takes no key
// presses.
void TestMachinePanel::manual_command_line() {
    // Disconnected: the line is off and its text stays.
    QVERIFY(!w->machine->cmd->isEnabled());
    w->machine->cmd->setText("$$");
    w->machine->send_manual();
    QCOMPARE(w->machine->cmd->text(), QString("$$"));

    QVERIFY(connect_sim(*w));
    QVERIFY(w->machine->cmd->isEnabled());
    w->machine->cmd->setText("   ");
    QTest::keyClick(w->machine->cmd, Qt::Key_Return);
    w->machine->cmd->setText("  $$  ");
    QTest::keyClick(w->machine->cmd, Qt::Key_Return);
    QCOMPARE(w->machine->cmd->text(), QString());
    QTRY_VERIFY(console_lines(*w).contains("> $$"));
    // The settings come back as lines such as "$110=...". Waiting for several of them shows that
    // the command was answered, not just echoed.
    QTRY_VERIFY(console_lines(*w).filter(QRegularExpression("^\\$\\d+=")).size() > 5);
    // Exactly one line went out: the blank entry sent nothing, and the spaces around $$ were cut
    // off. This comes after the answers, when a line sent for the blank entry would already be in
    // the console.
    QCOMPARE(console_lines(*w).filter(QRegularExpression("^> ")), QStringList{"> $$"});
}

// The speed is taken both without a connection, where index 4 is "20x" and gives 20.0, and through
// connect_sim(), which sets 50.
void TestMachinePanel::simulator_speed_row() {
    QStringList shown;
    for (int i = 0; i < w->machine->cb_sim->count(); ++i) shown << w->machine->cb_sim->itemText(i);
    QCOMPARE(shown, (QStringList{"1x", "2x", "5x", "10x", "20x", "50x"}));
    QCOMPARE(w->machine->cb_sim->currentIndex(), 0);
    w->machine->cb_sim->setCurrentIndex(4);
    QCOMPARE(w->grbl->sim_speed(), 20.0);
    QVERIFY(connect_sim(*w, 50));
    QCOMPARE(w->grbl->sim_speed(), 50.0);
}

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMachinePanel)
#include "test_machine_panel.moc"
