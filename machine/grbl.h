// The connection to a GRBL 1.1 controller: send-and-wait streaming of a job, manual
// lines, real-time bytes, status polling, all on one reader thread per open port.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brake_watch.h"
#include "line_reader.h"
#include "motion_time.h"
#include "port.h"
#include "realtime.h"
#include "reply_watch.h"
#include "settings_query.h"

namespace machine {

class Grbl : public QObject {
    Q_OBJECT

 public:
    explicit Grbl(QObject* parent = nullptr);
    ~Grbl() override;
    Grbl(const Grbl&) = delete;
    Grbl& operator=(const Grbl&) = delete;

    // (device name, description) of every serial port, then the simulated controller.
    static QList<std::pair<QString, QString>> list_ports();

    // Opens `port` ("SIM" for the simulated controller) and starts the reader.
    // Throws PortError when the port cannot be opened; the link then has no port.
    void open_port(const QString& port, int baud);
    // The same over a port already open (a tool's or a test's own port).
    void attach_port(std::unique_ptr<Port> port, const QString& name, int baud);
    // Writes a pending soft reset first, then stops the reader and closes the port.
    void close_port();
    void send(const QString& line);
    void realtime(const QByteArray& bytes);
    void start_job(const QStringList& lines);
    void pause();
    void resume();
    // One feed override step, sent as a real-time byte ahead of every queued line.
    void feed_override(FeedOverride step);
    void stop_job();
    void set_sim_speed(double speed);
    // How long a silent or forgetful controller is given; takes effect at the next opening.
    void set_timeouts(const LinkTimeouts& timeouts) { _timeouts = timeouts; }

    bool connected() const;
    // The soft reset of a stop or an abort is still to be written.
    bool reset_pending() const;
    bool job_active() const { return _job_active; }
    bool is_sim() const;
    QString state() const;
    double sim_speed() const { return _sim_speed; }

 signals:
    // Emitted mostly from the reader thread (log, connection_changed and job_finished
    // also from the caller's thread, log also from the stop's timer thread): receivers
    // on the GUI thread get them queued, in the order of emission.
    void log(const QString& text);
    // The machine state without sub-state and the work position in mm.
    void status(const QString& state, double x, double y);
    void progress(int sent, int total);
    // The feed override the controller reports ("Ov:" field), in percent.
    void feed_override_changed(int percent);
    void job_finished(bool success, const QString& message);
    void connection_changed(bool connected);
    // The controller's motion settings, read with "$$" each time it starts (its banner).
    void motion_settings(const geometry::MotionSettings& settings);

 private:
    std::shared_ptr<Port> _port() const;
    std::shared_ptr<Port> _take_port();
    void _write(std::string_view data);
    void _clear_manual();
    void _abort(const QString& msg);
    void _reset_after_hold();
    void _join_reader();
    void _wait_for_reader(std::chrono::milliseconds limit);

    void _loop(std::shared_ptr<Port> port);
    void _poll_status(std::optional<std::chrono::steady_clock::time_point>& last_query);
    void _send_next();
    std::optional<QString> _take_job_line();
    std::optional<QString> _take_manual_line();
    void _receive(Port& port, LineReader& lines);
    void _check_replies();
    void _check_end_of_job();
    void _lose_connection();

    void _handle(const QString& line);
    void _handle_error(const QString& line);
    void _note_setting(const QString& line);
    bool _may_ask_settings();
    void _ask_settings();
    bool _settings_line(const QString& line);
    void _parse_status(const QString& line);
    void _set_state(const QString& state);
    void _note_braking(bool braking, std::optional<double> feed);

    void _reset_later(std::chrono::steady_clock::time_point held_at, const std::weak_ptr<Port>& target);
    bool _write_reset(const std::weak_ptr<Port>& target);
    void _finish_pending_reset();

    mutable std::mutex _ser_lock;
    std::shared_ptr<Port> ser;

    std::thread _thread;
    std::atomic<bool> _running{false};
    std::mutex _done_lock;
    std::condition_variable _done_cv;
    bool _reader_done = true;

    std::mutex _wlock;

    std::mutex _manual_lock;
    std::deque<QString> _manual;

    // _job, _job_idx and _job_active change together under _job_lock.
    std::mutex _job_lock;
    QStringList _job;
    int _job_idx = 0;
    std::atomic<bool> _job_active{false};
    std::atomic<bool> _job_all_sent{false};
    std::atomic<bool> _status_after_last{false};
    std::atomic<bool> _waiting_ok{false};

    mutable std::mutex _state_lock;
    QString _state = QStringLiteral("?");
    std::pair<double, double> _wco{0.0, 0.0};

    std::atomic<double> _sim_speed{1.0};

    // Only the reader thread uses these.
    LinkTimeouts _timeouts;
    ReplyWatch _watch;
    QString _in_flight;  // the line written last
    SettingsQuery _settings;

    // The delayed soft reset of a stop or an abort, which waits while the controller brakes
    // (every status report notifies _reset_cv). One reset serves every hold written before it.
    mutable std::mutex _reset_lock;
    std::condition_variable _reset_cv;
    BrakeWatch _brake;
    bool _reset_pending = false;
    std::mutex _reset_thread_lock;
    std::thread _reset_thread;
};

}  // namespace machine
