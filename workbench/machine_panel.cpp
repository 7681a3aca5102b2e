/*
 * Builds the controls for a GRBL controller and turns clicks, jog keys and typed lines into
 * command text sent over one shared link. Reports come back through on_status, which updates the
 * label and marker, lets the keyboard jog go on to its next step, and then either asks the window
 * to refresh or adds the point to the running job's trace. The port list starts with the simulated
 * controller alone; a worker thread lists the real ports and posts them back to this box's thread,
 * which alone touches the widgets. Whether a job runs is read from the job box, and most commands
 * are usable only while connected with no job.
 */
#include "machine_panel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "app_support.h"
#include "elided_combo.h"
#include "grbl.h"
#include "grbl_codes.h"
#include "job_control.h"
#include "key_jog.h"
#include "sim_grbl.h"
#include "window_services.h"

namespace {

constexpr const char* SIM = machine::SIM_PORT;
// The entries double as values: toggle_connect parses the chosen text with toInt, and
// set_machine_settings finds a stored baud by exact text, so a reworded entry no longer matches
// what was saved.
const QStringList BAUDS = {"115200", "250000", "57600", "38400", "19200", "9600"};
const QList<double> SIM_SPEEDS = {1, 2, 5, 10, 20, 50};
const QStringList STEPS = {"0.1", "1", "5", "10", "50", "100"};
constexpr const char* DEFAULT_STEP = "10";
constexpr QSize JOG_SIZE{52, 40};
// Px between the three command buttons, a little under the usual 6, for them to fit beside
// each other in the narrowest panel.
constexpr int COMMAND_SPACING = 4;
constexpr const char* NOT_CONNECTED = "Nepovrzano";
constexpr const char* PLAIN_STATE = "#e0e0e0";

struct StateColour {
    const char* state;
    const char* colour;
};

// The states that stand out; the others show in the plain text colour.
constexpr StateColour STATE_COLOURS[] = {{"Run", "#66bb6a"}, {"Hold", "#ffa726"}, {"Alarm", "#ff5252"}};

// Matches the state exactly as the controller sends it, not the name shown to the user: "Hold"
// gets its colour, while a longer text that only begins with "Hold" falls back to the plain one.
QString state_colour(const QString& state) {
    const auto* look = std::find_if(std::begin(STATE_COLOURS), std::end(STATE_COLOURS),
                                    [&](const StateColour& l) { return state == QLatin1String(l.state); });
    return look == std::end(STATE_COLOURS) ? PLAIN_STATE : look->colour;
}

// The status label's rich text: the state's name in its colour, then the work position. A state
// without a name comes from the controller as it is: escaped, and filled in one pass, so that
// markup or a "%" in it shows as sent.
QString status_text(const QString& state, double x, double y) {
    const QString name = QString::fromStdString(machine::state_name(state.toStdString()));
    return QString("<span style='color:%1'>%2</span> &nbsp; X: %3 &nbsp; Y: %4")
        .arg(state_colour(state), name.toHtmlEscaped(), QString::number(x, 'f', 2), QString::number(y, 'f', 2));
}

// An empty description, or one that repeats the device, adds nothing: "COM3" with "USB Serial"
// gives "COM3 - USB Serial", but with "COM3" just "COM3". The label is for show; the device name
// travels as the entry's data.
QString port_label(const QString& dev, const QString& desc) {
    if (desc.isEmpty() || desc == dev) return dev;
    return dev + " - " + desc;
}

// Adding 0.0 turns -0.0 into 0.0, so a still axis is written "0.000", never "-0.000".
QString mm3(double v) { return QString::number(v + 0.0, 'f', 3); }

QPushButton* button(const QString& text, const QString& tip = {}) {
    auto* b = new QPushButton(text);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

// Selects the entry showing text; an entry that is not in the list changes nothing.
void select_text(QComboBox* box, const QString& text) {
    const int at = box->findText(text);
    if (at >= 0) box->setCurrentIndex(at);
}

}  // namespace

// The order of the steps matters. The rows come first, because machine_widgets copies the button
// pointers they create and _update_sim_row reads the port list. The key jog must exist before
// watch_jog_keys uses it, and the search for buttons comes last so that it finds every one.
MachineBox::MachineBox(machine::Grbl& grbl, const WindowServices& services, JobBox& job,
                       QGraphicsPathItem* machine_item)
    : QGroupBox("Masina (GRBL)"), _grbl(grbl), _services(services), _job(job), _machine_item(machine_item) {
    auto* col = new QVBoxLayout(this);
    col->addLayout(_build_port_row());
    col->addWidget(_build_sim_row());
    lbl_status = new QLabel(NOT_CONNECTED);
    lbl_status->setStyleSheet("font-size: 15px; font-weight: bold; padding: 4px;");
    lbl_status->setWordWrap(true);  // long coordinates go to a second line in a narrow panel
    col->addWidget(lbl_status);
    col->addLayout(_build_jog_row());
    col->addLayout(_build_command_row());

    // Created here but not put in this box's layout: the window places it under the console, and
    // that layout's widget becomes its parent. This box still enables it through machine_widgets
    // and handles its Enter key.
    cmd = new QLineEdit;
    cmd->setPlaceholderText("Racna komanda za GRBL (pr. $$, $X, G0 X10) + Enter");
    cmd->setEnabled(false);
    connect(cmd, &QLineEdit::returnPressed, this, &MachineBox::send_manual);

    machine_widgets = {b_gozero, b_home, b_unlock, b_setzero, cmd};
    machine_widgets.insert(machine_widgets.end(), jog_buttons.begin(), jog_buttons.end());
    _update_sim_row();

    // Key steps go through the same jog() as the buttons, so they use the step and speed set at
    // that moment.
    _key_jog = new KeyJog(
        _grbl, [this](int dx, int dy) { jog(dx, dy); }, [this] { return _job.job_running; }, this);
    // The lists and the number field keep their arrow keys; the box and its buttons jog.
    watch_jog_keys(this);
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) watch_jog_keys(b);
}

void MachineBox::watch_jog_keys(QWidget* widget) { _key_jog->watch(widget); }

// The port list has a row of its own, so that a port's description is not cut short in a
// narrow panel; the refresh, baud and connect controls go under it.
QVBoxLayout* MachineBox::_build_port_row() {
    auto* rows = new QVBoxLayout;
    cb_port = new ElidedComboBox;
    cb_port->setMinimumWidth(130);
    // A long description must not widen the panel past its limit: it shows cut short with "…",
    // and the tool tips show it whole.
    cb_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cb_port->setMinimumContentsLength(12);
    auto* b_refresh = button("↻", "Osvezi lista na portovi");
    b_refresh->setFixedWidth(30);
    cb_baud = new QComboBox;
    cb_baud->addItems(BAUDS);
    b_connect = button("Povrzi");
    rows->addWidget(cb_port);
    auto* row = new QHBoxLayout;
    row->addWidget(b_refresh);
    row->addWidget(cb_baud, 1);
    row->addWidget(b_connect, 1);
    rows->addLayout(row);
    connect(b_refresh, &QPushButton::clicked, this, &MachineBox::refresh_ports);
    // Qt emits activated only for a choice made by the user, even of the entry already shown, and
    // not for changes made by code. Clearing the provisional port therefore records a real choice,
    // which the late port listing must leave alone.
    connect(cb_port, qOverload<int>(&QComboBox::activated), this, [this] { _provisional_port.clear(); });
    connect(b_connect, &QPushButton::clicked, this, &MachineBox::toggle_connect);
    // Unlike activated, this signal also follows changes made by code, such as filling the list,
    // so the speed row and the tool tip stay in step with the entry shown.
    connect(cb_port, qOverload<int>(&QComboBox::currentIndexChanged), this, &MachineBox::_update_sim_row);
    connect(cb_port, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { cb_port->setToolTip(cb_port->currentText()); });
    return rows;
}

// Every entry carries its whole text as a tool tip, and the open list is as wide as the widest.
void MachineBox::_show_port_names() {
    int widest = 0;
    for (int i = 0; i < cb_port->count(); ++i) {
        const QString text = cb_port->itemText(i);
        cb_port->setItemData(i, text, Qt::ToolTipRole);
        widest = std::max(widest, cb_port->fontMetrics().horizontalAdvance(text));
    }
    cb_port->view()->setMinimumWidth(widest + 40);
}

QWidget* MachineBox::_build_sim_row() {
    sim_row = new QWidget;
    auto* row = new QHBoxLayout(sim_row);
    row->setContentsMargins(0, 0, 0, 0);
    cb_sim = new QComboBox;
    for (double f : SIM_SPEEDS) cb_sim->addItem(QString::number(f) + "x", f);
    cb_sim->setToolTip("1x = vistinsko vreme. Pogolemo = pobrzo, za brza proba.");
    row->addWidget(new QLabel("Brzina na virtuelnata masina:"));
    row->addWidget(cb_sim);
    row->addStretch(1);
    // Connected after the entries are in: the first addItem moves the index from -1 to 0, which
    // would otherwise already call set_sim_speed while the box is being built.
    connect(cb_sim, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { _grbl.set_sim_speed(cb_sim->currentData().toDouble()); });
    return sim_row;
}

// The step and the speed go under the jog buttons: beside them they do not fit a narrow panel.
QVBoxLayout* MachineBox::_build_jog_row() {
    auto* row = new QVBoxLayout;
    auto* grid = new QGridLayout;
    grid->addWidget(_jog_btn("Y+", 0, 1), 0, 1);
    grid->addWidget(_jog_btn("X-", -1, 0), 1, 0);
    grid->addWidget(_jog_btn("X+", 1, 0), 1, 2);
    grid->addWidget(_jog_btn("Y-", 0, -1), 2, 1);
    b_gozero = button("→0",
                      "Odi na nula (X0 Y0) so brzinata za dvizenje.\n"
                      "VNIMANIE: zeska zica sece po patot!");
    b_gozero->setFixedSize(JOG_SIZE);
    grid->addWidget(b_gozero, 1, 1);
    connect(b_gozero, &QPushButton::clicked, this, &MachineBox::go_zero);
    row->addLayout(grid);
    // Only works once the grid is in this layout: setAlignment looks for it among the layout's own
    // items.
    row->setAlignment(grid, Qt::AlignHCenter);

    auto* form = new QFormLayout;
    cb_step = new QComboBox;
    cb_step->addItems(STEPS);
    cb_step->setCurrentText(DEFAULT_STEP);
    sp_jogf = dspin(JOG_FEED);
    form->addRow("Cekor (mm):", cb_step);
    form->addRow("Brzina:", sp_jogf);
    row->addLayout(form);
    return row;
}

QHBoxLayout* MachineBox::_build_command_row() {
    auto* row = new QHBoxLayout;
    row->setSpacing(COMMAND_SPACING);
    b_home = button("Home", "$H - homing (samo ako masinata ima krajni prekinuvaci)");
    b_unlock = button("Odkluci", "$X - izlez od ALARM sostojba");
    b_setzero = button("Postavi nula tuka", "Momentalnata pozicija stanuva X0 Y0");
    const std::pair<QPushButton*, const char*> sends[] = {
        {b_home, "$H"}, {b_unlock, "$X"}, {b_setzero, "G10 L20 P1 X0 Y0"}};
    // Each lambda keeps a pointer to a string literal, which lives as long as the program, so it
    // stays valid after the local table is gone.
    for (const auto& send : sends) {
        row->addWidget(send.first);
        connect(send.first, &QPushButton::clicked, this, [this, line = send.second] { _grbl.send(line); });
    }
    return row;
}

// dx and dy are directions of -1, 0 or 1, not distances; jog multiplies them by the step at each
// click. The button also joins jog_buttons, from which the constructor enables and disables it
// with the others.
QPushButton* MachineBox::_jog_btn(const QString& text, int dx, int dy) {
    auto* b = button(text);
    b->setFixedSize(JOG_SIZE);
    connect(b, &QPushButton::clicked, this, [this, dx, dy] { jog(dx, dy); });
    jog_buttons.push_back(b);
    return b;
}

QString MachineBox::_saved_port() const { return _services.settings.value("port", QString()).toString(); }

// Lists on the calling thread, so the caller waits. Clearing the provisional port keeps a listing
// still under way from changing the selection. The device to keep is read before _fill_ports
// empties the list; with nothing selected, the saved port is used.
void MachineBox::refresh_ports() {
    _provisional_port.clear();
    _fill_ports(machine::Grbl::list_ports(),
                cb_port->currentIndex() >= 0 ? cb_port->currentData().toString() : _saved_port());
}

// After clear, the first entry added becomes the current one. When keep is not found, the first
// port therefore stays selected, and with no ports at all the index stays -1.
void MachineBox::_fill_ports(const QList<std::pair<QString, QString>>& ports, const QString& keep) {
    cb_port->clear();
    for (const auto& [dev, desc] : ports) cb_port->addItem(port_label(dev, desc), dev);
    const int at = cb_port->findData(keep);
    if (at >= 0) cb_port->setCurrentIndex(at);
    _show_port_names();
}

void MachineBox::list_ports_later() {
    _fill_ports({{QString::fromUtf8(SIM), QString::fromUtf8(machine::SIM_NAME)}}, QString());
    _provisional_port = cb_port->currentData().toString();
    // The worker touches no widget: it hands its result to this object's thread through a queued
    // call, which Qt drops if the box is gone by then. Assigning a new thread over one still
    // running waits for the old one to finish.
    _port_lister = std::jthread([this] {
        const auto ports = machine::Grbl::list_ports();
        QMetaObject::invokeMethod(
            this, [this, ports] { _take_listed_ports(ports); }, Qt::QueuedConnection);
    });
}

// Ports put in the list meanwhile stay; the listed ones go before the simulated controller.
void MachineBox::_take_listed_ports(const QList<std::pair<QString, QString>>& ports) {
    // Both conditions are needed: an empty provisional port means the user chose or refreshed, and
    // a different current device means that code changed the selection.
    const bool untouched = !_provisional_port.isEmpty() && cb_port->currentData().toString() == _provisional_port;
    _provisional_port.clear();
    // Without the simulated entry findData gives -1, and max turns that into the front of the
    // list. With only that entry present, ports A and B go in at 0 and 1 and it ends at 2. Devices
    // already listed are skipped, so nothing appears twice.
    const int sim_at = std::max(0, cb_port->findData(QString::fromUtf8(SIM)));
    int insert_at = sim_at;
    for (const auto& [dev, desc] : ports)
        if (cb_port->findData(dev) < 0) cb_port->insertItem(insert_at++, port_label(dev, desc), dev);
    // With no choice made meanwhile, the saved port wins if it is there; otherwise entry 0 does,
    // which is the first listed port or, when none was found, the simulated controller.
    if (untouched) {
        const int saved_at = cb_port->findData(_saved_port());
        cb_port->setCurrentIndex(saved_at >= 0 ? saved_at : 0);
    }
    _show_port_names();
    emit ports_listed();
}

// One button for both directions. A refused attempt, with a job running or no port chosen, returns
// before needs_update_ui because nothing changed. A failed open does reach it, so that the
// controls show the link as it really is.
void MachineBox::toggle_connect() {
    QWidget* parent = &_services.window;
    if (_grbl.connected()) {
        if (_job.job_running) {
            _services.dialogs().warning(parent, "Prvo zastani go secenjeto.");
            return;
        }
        _grbl.close_port();
        _show_disconnected();
    } else {
        const QString port = cb_port->currentData().toString();
        if (port.isEmpty()) {
            _services.dialogs().warning(parent, "Nema izbran port. Prikluci ja masinata i pritisni ↻.");
            return;
        }
        try {
            _grbl.open_port(port, cb_baud->currentText().toInt());
        } catch (const std::exception& e) {
            _services.dialogs().warning(
                parent, QString("Ne mozam da se povrzam na %1:\n%2").arg(port, QString::fromLocal8Bit(e.what())));
        }
    }
    emit needs_update_ui();
}

// The key jog gets the raw state, since it compares with "Idle" and "Jog", and it may send the
// next step from within this call. During a job the point goes to the trace, and the window is not
// asked to refresh at every report.
void MachineBox::on_status(const QString& state, double x, double y) {
    lbl_status->setText(status_text(state, x, y));
    _key_jog->on_state(state);
    _machine_item->setPos(x, y);
    _machine_item->show();
    if (!_job.job_running) {
        emit needs_update_ui();
        return;
    }
    _job.add_trace_point(x, y);
}

// The port list's signal is connected before _build_sim_row runs, hence the null check.
void MachineBox::_update_sim_row() {
    if (sim_row) sim_row->setVisible(cb_port->currentData().toString() == QLatin1String(SIM));
}

void MachineBox::_show_disconnected() {
    _machine_item->hide();
    lbl_status->setText(NOT_CONNECTED);
}

// A relative move in millimetres: dx -1 and dy 0 with step 10 and speed 600 send "$J=G91 G21
// X-10.000 Y0.000 F600". GRBL applies the G91 in a $J line to that jog alone, so later lines keep
// their own distance mode.
void MachineBox::jog(int dx, int dy) {
    const double step = cb_step->currentText().toDouble();
    _grbl.send(QString("$J=G91 G21 X%1 Y%2 F%3").arg(mm3(dx * step), mm3(dy * step)).arg(sp_jogf->value(), 0, 'f', 0));
}

// An ordinary G1 move in absolute coordinates, not a $J jog: it goes in a straight line to the
// work zero at the jog speed, and the G90 stays in force for later lines.
void MachineBox::go_zero() { _grbl.send(QString("G90 G1 X0 Y0 F%1").arg(sp_jogf->value(), 0, 'f', 0)); }

void MachineBox::send_manual() {
    const QString line = cmd->text().trimmed();
    // Checked again here, although the field is disabled in the same cases. A refused line stays
    // in the field; only a sent one is cleared.
    if (line.isEmpty() || !_grbl.connected() || _job.job_running) return;
    _grbl.send(line);
    cmd->clear();
}

MachineSettings MachineBox::machine_settings() const {
    return {cb_baud->currentText(), cb_port->currentIndex() >= 0 ? cb_port->currentData().toString() : QString(),
            cb_step->currentText(), sp_jogf->value()};
}

void MachineBox::set_machine_settings(const MachineSettings& s) {
    select_text(cb_baud, s.baud);
    select_text(cb_step, s.jog_step);
    sp_jogf->setValue(s.jog_feed);
}

// The port and baud can change only while disconnected, whereas the machine widgets need a link
// and no job. The connect button stays enabled during a job; toggle_connect then refuses to close
// the link. The last line also resets the label and marker when the link ended in some way other
// than the button.
void MachineBox::update_controls() {
    const bool con = _grbl.connected();
    const bool free = con && !_job.job_running;
    b_connect->setText(con ? "Prekini" : "Povrzi");
    cb_port->setEnabled(!con);
    cb_baud->setEnabled(!con);
    for (QWidget* w : machine_widgets) w->setEnabled(free);
    _update_sim_row();
    if (!con) _show_disconnected();
}
