// The "Masina (GRBL)" box: connection, state and position, jogging, zero, and the manual
// command line shown under the console.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>
#include <thread>
#include <utility>
#include <vector>

#include "number_field.h"

class JobBox;
class KeyJog;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsPathItem;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class WindowServices;

namespace machine {
class Grbl;
}

inline constexpr geometry::NumberField JOG_FEED{"jog_feed", 600.0, 10.0, 10000.0, 0, 50.0, " mm/min"};

// The box's part of the settings store.
struct MachineSettings {
    QString baud;      // as shown in the baud list
    QString port;      // device name of the selected port; empty when none is
    QString jog_step;  // as shown in the step list
    double jog_feed = JOG_FEED.def;
};

class MachineBox : public QGroupBox {
    Q_OBJECT
 public:
    // machine_item is the marker of the machine's position; while the job runs, its reported
    // positions go to the job's trace.
    MachineBox(machine::Grbl& grbl, const WindowServices& services, JobBox& job, QGraphicsPathItem* machine_item);

    // Lists the ports again at once, keeping the current choice.
    void refresh_ports();
    // Shows the simulated controller now and the serial ports once a worker has listed them
    // (listing them can take tens of milliseconds, too long for the start); the saved port is
    // chosen when it turns up, unless a port was chosen meanwhile. Emits ports_listed.
    void list_ports_later();
    void toggle_connect();
    void on_status(const QString& state, double x, double y);
    void _update_sim_row();
    void _show_disconnected();  // marker hidden, status "Nepovrzano"
    void jog(int dx, int dy);
    void go_zero();
    void send_manual();
    QPushButton* _jog_btn(const QString& text, int dx, int dy);
    // The arrow keys jog and Esc cancels the jog while `widget` has the focus, as they do on
    // this box's buttons.
    void watch_jog_keys(QWidget* widget);

    MachineSettings machine_settings() const;
    // Selects the stored baud and step when the lists hold them and sets the jog feed; the
    // port is chosen by refresh_ports.
    void set_machine_settings(const MachineSettings& s);
    // The connection button, the lists, the machine widgets and the status follow the link
    // and the job.
    void update_controls();

    QComboBox* cb_port = nullptr;
    QComboBox* cb_baud = nullptr;
    QPushButton* b_connect = nullptr;
    QWidget* sim_row = nullptr;
    QComboBox* cb_sim = nullptr;
    QLabel* lbl_status = nullptr;
    std::vector<QPushButton*> jog_buttons;  // Y+, X-, X+, Y-
    QPushButton* b_gozero = nullptr;
    QComboBox* cb_step = nullptr;
    QDoubleSpinBox* sp_jogf = nullptr;
    QPushButton* b_home = nullptr;
    QPushButton* b_unlock = nullptr;
    QPushButton* b_setzero = nullptr;
    // The manual command line; the window lays it out under the console.
    QLineEdit* cmd = nullptr;
    // Usable only while connected and no job runs.
    std::vector<QWidget*> machine_widgets;

 signals:
    // The connection was tried, or a status came while no job runs: the window's controls follow.
    void needs_update_ui();
    // The ports listed by list_ports_later are in the port list.
    void ports_listed();

 private:
    QVBoxLayout* _build_port_row();
    void _show_port_names();
    QString _saved_port() const;
    void _fill_ports(const QList<std::pair<QString, QString>>& ports, const QString& keep);
    void _take_listed_ports(const QList<std::pair<QString, QString>>& ports);
    QWidget* _build_sim_row();
    QVBoxLayout* _build_jog_row();
    QHBoxLayout* _build_command_row();

    machine::Grbl& _grbl;
    const WindowServices& _services;
    JobBox& _job;
    QGraphicsPathItem* _machine_item;
    KeyJog* _key_jog = nullptr;
    // The choice list_ports_later made before the listing came; empty once anything else is chosen.
    QString _provisional_port;
    std::jthread _port_lister;  // joined before the box goes, so its result never outlives it
};
