// The machine box: connection, state and position, jogging, zero and manual commands.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app_support.h"
#include "main_window.h"

namespace {

constexpr const char* SIM = "SIM";
const QStringList BAUDS = {"115200", "250000", "57600", "38400", "19200", "9600"};
const QList<double> SIM_SPEEDS = {1, 2, 5, 10, 20, 50};
const QStringList STEPS = {"0.1", "1", "5", "10", "50", "100"};
constexpr const char* DEFAULT_STEP = "10";
constexpr QSize JOG_SIZE{52, 40};
constexpr const char* NOT_CONNECTED = "Nepovrzano";
constexpr const char* PLAIN_STATE = "#e0e0e0";

struct StateLook {
    const char* state;
    const char* name;
    const char* colour;
};

constexpr StateLook STATE_LOOKS[] = {
    {"Idle", "Podgotvena", PLAIN_STATE}, {"Run", "Raboti", "#66bb6a"},
    {"Hold", "Pauza", "#ffa726"},        {"Jog", "Dvizenje", PLAIN_STATE},
    {"Alarm", "ALARM", "#ff5252"},       {"Door", "Vrata", PLAIN_STATE},
    {"Home", "Homing", PLAIN_STATE},     {"Check", "Proverka", PLAIN_STATE},
    {"Sleep", "Spie", PLAIN_STATE},
};

// The status label's rich text: the state's name in its colour, then the work position. A state
// the table lacks comes from the controller as it is: escaped, and filled in one pass, so that
// markup or a "%" in it shows as sent.
QString status_text(const QString& state, double x, double y)
{
    const auto* look = std::find_if(std::begin(STATE_LOOKS), std::end(STATE_LOOKS),
                                    [&](const StateLook& l) { return state == QLatin1String(l.state); });
    const bool known = look != std::end(STATE_LOOKS);
    return QString("<span style='color:%1'>%2</span> &nbsp; X: %3 &nbsp; Y: %4")
        .arg(known ? look->colour : PLAIN_STATE, known ? QString(look->name) : state.toHtmlEscaped(),
             QString::number(x, 'f', 2), QString::number(y, 'f', 2));
}

QString port_label(const QString& dev, const QString& desc)
{
    if (desc.isEmpty() || desc == dev)
        return dev;
    return dev + " - " + desc;
}

// Adding 0.0 turns -0.0 into 0.0, so a still axis is written "0.000", never "-0.000".
QString mm3(double v)
{
    return QString::number(v + 0.0, 'f', 3);
}

QPushButton* button(const QString& text, const QString& tip = {})
{
    auto* b = new QPushButton(text);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QPainterPath polyline_path(const std::vector<geometry::Point>& pts)
{
    QPainterPath path;
    if (pts.empty())
        return path;
    path.moveTo(pts.front().x, pts.front().y);
    for (std::size_t i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i].x, pts[i].y);
    return path;
}

}  // namespace

void MainWindow::GrblCloser::operator()(machine::Grbl* link) const
{
    link->disconnect();
    delete link;
}

// Everything the link reports arrives queued on this thread, even what it emits from here.
void MainWindow::_connect_link()
{
    grbl.reset(new machine::Grbl);
    const auto queued = Qt::QueuedConnection;
    connect(grbl.get(), &machine::Grbl::log, this, &MainWindow::log, queued);
    connect(grbl.get(), &machine::Grbl::status, this, &MainWindow::on_status, queued);
    connect(grbl.get(), &machine::Grbl::progress, this, &MainWindow::on_progress, queued);
    connect(grbl.get(), &machine::Grbl::job_finished, this, &MainWindow::on_job_finished, queued);
    connect(grbl.get(), &machine::Grbl::connection_changed, this, [this](bool) { update_ui(); },
            queued);
}

QGroupBox* MainWindow::_build_machine_box()
{
    auto* box = new QGroupBox("Masina (GRBL)");
    auto* col = new QVBoxLayout(box);

    auto* port_row = new QHBoxLayout;
    cb_port = new QComboBox;
    cb_port->setMinimumWidth(130);
    auto* b_refresh = button("↻", "Osvezi lista na portovi");
    b_refresh->setFixedWidth(30);
    cb_baud = new QComboBox;
    cb_baud->addItems(BAUDS);
    b_connect = button("Povrzi");
    port_row->addWidget(cb_port, 1);
    port_row->addWidget(b_refresh);
    port_row->addWidget(cb_baud);
    port_row->addWidget(b_connect);
    col->addLayout(port_row);
    connect(b_refresh, &QPushButton::clicked, this, &MainWindow::refresh_ports);
    connect(b_connect, &QPushButton::clicked, this, &MainWindow::toggle_connect);
    connect(cb_port, &QComboBox::currentIndexChanged, this, &MainWindow::_update_sim_row);

    sim_row = new QWidget;
    auto* sim_layout = new QHBoxLayout(sim_row);
    sim_layout->setContentsMargins(0, 0, 0, 0);
    cb_sim = new QComboBox;
    for (double f : SIM_SPEEDS)
        cb_sim->addItem(QString::number(f) + "x", f);
    cb_sim->setToolTip("1x = vistinsko vreme. Pogolemo = pobrzo, za brza proba.");
    sim_layout->addWidget(new QLabel("Brzina na virtuelnata masina:"));
    sim_layout->addWidget(cb_sim);
    sim_layout->addStretch(1);
    col->addWidget(sim_row);
    connect(cb_sim, &QComboBox::currentIndexChanged, this,
            [this] { grbl->set_sim_speed(cb_sim->currentData().toDouble()); });

    lbl_status = new QLabel(NOT_CONNECTED);
    lbl_status->setStyleSheet("font-size: 15px; font-weight: bold; padding: 4px;");
    col->addWidget(lbl_status);

    auto* jog_row = new QHBoxLayout;
    auto* grid = new QGridLayout;
    grid->addWidget(_jog_btn("Y+", 0, 1), 0, 1);
    grid->addWidget(_jog_btn("X-", -1, 0), 1, 0);
    grid->addWidget(_jog_btn("X+", 1, 0), 1, 2);
    grid->addWidget(_jog_btn("Y-", 0, -1), 2, 1);
    b_gozero = button("→0", "Odi na nula (X0 Y0) so brzinata za dvizenje.\n"
                            "VNIMANIE: zeska zica sece po patot!");
    b_gozero->setFixedSize(JOG_SIZE);
    grid->addWidget(b_gozero, 1, 1);
    connect(b_gozero, &QPushButton::clicked, this, &MainWindow::go_zero);
    jog_row->addLayout(grid);

    auto* form = new QFormLayout;
    cb_step = new QComboBox;
    cb_step->addItems(STEPS);
    cb_step->setCurrentText(DEFAULT_STEP);
    sp_jogf = dspin(10, 10000, 600, 0, " mm/min", 50);
    form->addRow("Cekor (mm):", cb_step);
    form->addRow("Brzina:", sp_jogf);
    jog_row->addLayout(form);
    col->addLayout(jog_row);

    auto* cmd_row = new QHBoxLayout;
    b_home = button("Home", "$H - homing (samo ako masinata ima krajni prekinuvaci)");
    b_unlock = button("Odkluci", "$X - izlez od ALARM sostojba");
    b_setzero = button("Postavi nula tuka", "Momentalnata pozicija stanuva X0 Y0");
    const std::pair<QPushButton*, const char*> sends[] = {
        {b_home, "$H"}, {b_unlock, "$X"}, {b_setzero, "G10 L20 P1 X0 Y0"}};
    for (const auto& [b, line] : sends) {
        cmd_row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, line] { grbl->send(line); });
    }
    col->addLayout(cmd_row);

    connect(cmd, &QLineEdit::returnPressed, this, &MainWindow::send_manual);

    machine_widgets = {b_gozero, b_home, b_unlock, b_setzero, cmd};
    machine_widgets.insert(machine_widgets.end(), jog_buttons.begin(), jog_buttons.end());
    _update_sim_row();
    return box;
}

QPushButton* MainWindow::_jog_btn(const QString& text, int dx, int dy)
{
    auto* b = button(text);
    b->setFixedSize(JOG_SIZE);
    connect(b, &QPushButton::clicked, this, [this, dx, dy] { jog(dx, dy); });
    jog_buttons.push_back(b);
    return b;
}

void MainWindow::refresh_ports()
{
    const QString keep = cb_port->currentIndex() >= 0 ? cb_port->currentData().toString()
                                                      : settings.value("port", QString()).toString();
    cb_port->clear();
    for (const auto& [dev, desc] : machine::Grbl::list_ports())
        cb_port->addItem(port_label(dev, desc), dev);
    const int at = cb_port->findData(keep);
    if (at >= 0)
        cb_port->setCurrentIndex(at);
}

void MainWindow::toggle_connect()
{
    if (grbl->connected()) {
        if (job_running) {
            dialogs->warning(this, "Prvo zastani go secenjeto.");
            return;
        }
        grbl->close_port();
        _show_disconnected();
    } else {
        const QString port = cb_port->currentData().toString();
        if (port.isEmpty()) {
            dialogs->warning(this, "Nema izbran port. Prikluci ja masinata i pritisni ↻.");
            return;
        }
        try {
            grbl->open_port(port, cb_baud->currentText().toInt());
        } catch (const std::exception& e) {
            dialogs->warning(this, QString("Ne mozam da se povrzam na %1:\n%2")
                                       .arg(port, QString::fromLocal8Bit(e.what())));
        }
    }
    update_ui();
}

void MainWindow::on_status(const QString& state, double x, double y)
{
    lbl_status->setText(status_text(state, x, y));
    machine_item->setPos(x, y);
    machine_item->show();
    if (!job_running) {
        update_ui();
        return;
    }
    if (trace.empty() || geometry::dist(trace.back(), {x, y}) > 0.0) {
        trace.push_back({x, y});
        trace_item->setPath(polyline_path(trace));
    }
}

void MainWindow::_update_sim_row()
{
    if (sim_row)
        sim_row->setVisible(cb_port->currentData().toString() == QLatin1String(SIM));
}

void MainWindow::_show_disconnected()
{
    machine_item->hide();
    lbl_status->setText(NOT_CONNECTED);
}

void MainWindow::jog(int dx, int dy)
{
    const double step = cb_step->currentText().toDouble();
    grbl->send(QString("$J=G91 G21 X%1 Y%2 F%3")
                   .arg(mm3(dx * step), mm3(dy * step))
                   .arg(sp_jogf->value(), 0, 'f', 0));
}

void MainWindow::go_zero()
{
    grbl->send(QString("G90 G1 X0 Y0 F%1").arg(sp_jogf->value(), 0, 'f', 0));
}

void MainWindow::send_manual()
{
    const QString line = cmd->text().trimmed();
    if (line.isEmpty() || !grbl->connected() || job_running)
        return;
    grbl->send(line);
    cmd->clear();
}
