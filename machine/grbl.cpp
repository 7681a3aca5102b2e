#include "grbl.h"

#include <system_error>

#include "gcode_words.h"
#include "link_texts.h"
#include "serial_port.h"
#include "sim_grbl.h"

namespace machine {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr auto STATUS_EVERY = 200ms;
constexpr auto RESET_AFTER = 400ms;
constexpr auto READER_WAIT = 1000ms;

const QString MSG_DONE = QStringLiteral("Secenjeto e zavrseno.");
const QString MSG_STOPPED = QStringLiteral("Secenjeto e prekinato.");
const QString MSG_LOST = QStringLiteral("Vrskata so masinata e izgubena!");
const QString MSG_RESTARTED = QStringLiteral("Masinata se restartira - secenjeto e prekinato.");

// The line as the controller gets it: ASCII only, one line feed.
std::string encode_line(const QString& line) {
    std::string out;
    for (char c : line.toUtf8())
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    out += '\n';
    return out;
}

QString strip_brackets(QString text) {
    const auto is_bracket = [](QChar c) { return c == u'<' || c == u'>'; };
    while (!text.isEmpty() && is_bracket(text.front())) text.remove(0, 1);
    while (!text.isEmpty() && is_bracket(text.back())) text.chop(1);
    return text;
}

// The numbers of a field's value, or empty when any of them is not a number.
std::optional<std::vector<double>> numbers_of(const QString& value) {
    std::vector<double> out;
    for (const QString& part : value.split(u',')) {
        bool ok = false;
        const double v = part.trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
        out.push_back(v);
    }
    return out;
}

std::pair<double, double> position_of(const QString& key, const std::vector<double>& v) {
    if (v.size() < 2) throw std::runtime_error(key.toStdString() + " holds fewer than two numbers");
    return {v[0], v[1]};
}

}  // namespace

Grbl::Grbl(QObject* parent) : QObject(parent) {}

Grbl::~Grbl() {
    close_port();
    _finish_pending_reset();
    _join_reader();
}

QList<std::pair<QString, QString>> Grbl::list_ports() {
    QList<std::pair<QString, QString>> ports;
    for (const PortInfo& p : available_ports())
        ports.append({QString::fromStdString(p.device), QString::fromStdString(p.description)});
    ports.append({QString::fromUtf8(SIM_PORT), QString::fromUtf8(SIM_NAME)});
    return ports;
}

// ---- the port and its threads ----

std::shared_ptr<Port> Grbl::_port() const {
    std::lock_guard lock(_ser_lock);
    return ser;
}

std::shared_ptr<Port> Grbl::_take_port() {
    std::lock_guard lock(_ser_lock);
    return std::exchange(ser, nullptr);
}

bool Grbl::connected() const {
    const auto port = _port();
    return port && port->is_open();
}

bool Grbl::reset_pending() const {
    std::lock_guard lock(_reset_lock);
    return _reset_pending;
}

bool Grbl::is_sim() const { return dynamic_cast<SimSerial*>(_port().get()) != nullptr; }

QString Grbl::state() const {
    std::lock_guard lock(_state_lock);
    return _state;
}

void Grbl::open_port(const QString& port, int baud) {
    close_port();
    std::unique_ptr<Port> opened;
    if (port == QString::fromUtf8(SIM_PORT))
        opened = std::make_unique<SimSerial>(_sim_speed.load());
    else
        opened = std::make_unique<SerialPort>(port.toStdString(), baud, 0.05);
    attach_port(std::move(opened), port, baud);
}

void Grbl::attach_port(std::unique_ptr<Port> port, const QString& name, int baud) {
    close_port();
    _join_reader();
    std::shared_ptr<Port> shared(std::move(port));
    {
        std::lock_guard lock(_ser_lock);
        ser = shared;
    }
    _waiting_ok = false;
    {
        std::lock_guard lock(_job_lock);
        _job_active = false;
    }
    {
        std::lock_guard lock(_reset_lock);
        _brake = BrakeWatch();  // this controller's settings and feeds are still to be learnt
    }
    _clear_manual();
    _running = true;
    {
        std::lock_guard lock(_done_lock);
        _reader_done = false;
    }
    // Announced before the reader starts, so the console shows this line above
    // anything the controller says.
    emit connection_changed(true);
    emit log(QStringLiteral("Povrzano na %1 (%2)").arg(name).arg(baud));
    _thread = std::thread([this, shared] { _loop(shared); });
}

void Grbl::close_port() {
    if (!_port()) return;
    _finish_pending_reset();
    _running = false;
    const bool on_reader = _thread.joinable() && std::this_thread::get_id() == _thread.get_id();
    if (!on_reader) _wait_for_reader(READER_WAIT);
    const auto port = _take_port();
    if (!port) return;  // the reader lost the connection meanwhile and reported it
    try {
        port->close();
    } catch (...) {
        // closing errors change nothing for the operator
    }
    if (!on_reader) _join_reader();  // the closed port wakes a reader still waiting on it
    {
        std::lock_guard lock(_job_lock);
        _job_active = false;
    }
    _set_state(QStringLiteral("?"));
    _note_braking(false, std::nullopt);
    emit connection_changed(false);
    emit log(QStringLiteral("Vrskata e prekinata."));
}

void Grbl::_wait_for_reader(std::chrono::milliseconds limit) {
    std::unique_lock lock(_done_lock);
    _done_cv.wait_for(lock, limit, [this] { return _reader_done; });
}

void Grbl::_join_reader() {
    if (_thread.joinable() && std::this_thread::get_id() != _thread.get_id()) _thread.join();
}

void Grbl::_write(std::string_view data) {
    std::lock_guard lock(_wlock);
    if (const auto port = _port()) port->write(data);
}

// ---- operations of the GUI thread ----

void Grbl::send(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty()) return;
    std::lock_guard lock(_manual_lock);
    _manual.push_back(text);
}

void Grbl::_clear_manual() {
    std::lock_guard lock(_manual_lock);
    _manual.clear();
}

void Grbl::realtime(const QByteArray& bytes) {
    try {
        _write(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::exception& e) {
        emit log(QStringLiteral("Greska pri prakjanje: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void Grbl::start_job(const QStringList& lines) {
    QStringList job;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty()) job.append(line);
    std::lock_guard lock(_job_lock);
    _job = std::move(job);
    _job_idx = 0;
    _job_all_sent = false;
    _status_after_last = false;
    _job_active = true;
}

void Grbl::pause() { realtime(QByteArrayLiteral("!")); }

void Grbl::resume() { realtime(QByteArrayLiteral("~")); }

void Grbl::feed_override(FeedOverride step) { realtime(QByteArray(1, static_cast<char>(step))); }

void Grbl::stop_job() {
    bool was_active = false;
    {
        std::lock_guard lock(_job_lock);
        was_active = _job_active.exchange(false);
        _job.clear();
    }
    _clear_manual();
    realtime(QByteArrayLiteral("!"));
    _reset_after_hold();
    if (was_active) emit job_finished(false, MSG_STOPPED);
}

void Grbl::set_sim_speed(double speed) {
    _sim_speed = speed;
    if (auto* sim = dynamic_cast<SimSerial*>(_port().get())) sim->set_speed(speed);
}

// ---- the soft reset of a stop or an abort ----

// Empties the controller's buffers once the hold just written has brought the machine to rest.
void Grbl::_reset_after_hold() {
    const auto held_at = Clock::now();
    {
        std::lock_guard lock(_reset_lock);
        _brake.stopped(held_at);
        if (std::exchange(_reset_pending, true)) return;
    }
    std::weak_ptr<Port> target = _port();
    std::thread previous;  // an earlier reset, already written
    {
        std::lock_guard lock(_reset_thread_lock);
        previous =
            std::exchange(_reset_thread, std::thread([this, held_at, target] { _reset_later(held_at, target); }));
    }
    if (previous.joinable()) previous.join();
}

// Resets only the controller that was told to hold, never one connected since.
void Grbl::_reset_later(Clock::time_point held_at, const std::weak_ptr<Port>& target) {
    std::this_thread::sleep_until(held_at + RESET_AFTER);
    bool written = false;
    QString failure;
    {
        std::unique_lock lock(_reset_lock);
        for (auto until = _brake.hold_reset_until(Clock::now()); until; until = _brake.hold_reset_until(Clock::now()))
            _reset_cv.wait_until(lock, *until);
        // Written under the lock, so that a hold written meanwhile waits for a reset of its own.
        try {
            written = _write_reset(target);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        _brake.reset_written();
        _reset_pending = false;
    }
    if (written) emit log(reset_note());
    if (!failure.isEmpty()) emit log(QStringLiteral("Greska pri prakjanje: %1").arg(failure));
}

bool Grbl::_write_reset(const std::weak_ptr<Port>& target) {
    const auto port = target.lock();
    if (!port || port != _port()) return false;
    _write("\x18");
    // A line in flight on that controller will never be answered after the reset; one on a
    // connection made since is still to be answered.
    _waiting_ok = false;
    return true;
}

void Grbl::_finish_pending_reset() {
    std::thread pending;
    {
        std::lock_guard lock(_reset_thread_lock);
        pending = std::move(_reset_thread);
    }
    if (pending.joinable()) pending.join();
}

// ---- the reader thread ----

void Grbl::_loop(std::shared_ptr<Port> port) {
    LineReader lines;
    _watch = ReplyWatch(_timeouts, Clock::now());
    _settings.reset();
    std::optional<Clock::time_point> last_query;
    bool lost = false;
    while (_running && !lost) {
        try {
            _poll_status(last_query);
            _send_next();
            _receive(*port, lines);
            _check_replies();
            _check_end_of_job();
        } catch (const PortError& e) {
            emit log(QStringLiteral("Vrskata e izgubena: %1").arg(QString::fromLocal8Bit(e.what())));
            lost = true;
        } catch (const std::system_error& e) {
            emit log(QStringLiteral("Vrskata e izgubena: %1").arg(QString::fromLocal8Bit(e.what())));
            lost = true;
        } catch (const std::exception& e) {
            emit log(QStringLiteral("Greska: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    }
    if (lost) _lose_connection();
    std::lock_guard lock(_done_lock);
    _reader_done = true;
    _done_cv.notify_all();
}

void Grbl::_poll_status(std::optional<Clock::time_point>& last_query) {
    const auto now = Clock::now();
    if (last_query && now - *last_query < STATUS_EVERY) return;
    _write("?");
    last_query = now;
}

void Grbl::_send_next() {
    if (_waiting_ok) return;
    if (_settings.due() && _may_ask_settings()) return _ask_settings();
    std::optional<QString> line = _job_active ? _take_job_line() : _take_manual_line();
    if (!line) return;
    const std::string bytes = encode_line(*line);
    if (const auto feed = gcode_word(bytes, 'F')) {
        std::lock_guard lock(_reset_lock);
        _brake.feed_written(*feed);
    }
    const std::chrono::duration<double> dwell(dwell_seconds(bytes));
    _watch.line_written(Clock::now(), std::chrono::duration_cast<Clock::duration>(dwell));
    _in_flight = *line;
    _waiting_ok = true;
    _write(bytes);
}

std::optional<QString> Grbl::_take_job_line() {
    QString line;
    int sent = 0;
    int total = 0;
    {
        std::lock_guard lock(_job_lock);
        if (!_job_active || _job_idx >= _job.size()) return std::nullopt;
        line = _job[_job_idx];
        sent = ++_job_idx;
        total = int(_job.size());
    }
    emit progress(sent, total);
    return line;
}

std::optional<QString> Grbl::_take_manual_line() {
    QString line;
    {
        std::lock_guard lock(_manual_lock);
        if (_manual.empty()) return std::nullopt;
        line = std::move(_manual.front());
        _manual.pop_front();
    }
    emit log(QStringLiteral("> ") + line);
    return line;
}

// Lines left over by a pass that failed are handled first.
void Grbl::_receive(Port& port, LineReader& lines) {
    const std::size_t waiting = port.in_waiting();
    const std::string bytes = port.read(waiting > 0 ? waiting : 1);
    if (!bytes.empty()) _watch.bytes_received(Clock::now());
    lines.take(bytes);
    while (const auto line = lines.next()) {
        if (line->dropped)
            emit log(long_line_note(int(LineReader::MAX_LINE)));
        else
            _handle(decode_line(line->bytes));
    }
}

// A controller that no longer answers ends the job; a manual command it leaves unanswered
// no longer holds back the next.
void Grbl::_check_replies() {
    {
        std::lock_guard lock(_reset_lock);
        if (_reset_pending) return;  // the reset forgets the line in flight anyway
    }
    if (_watch.check(Clock::now(), _waiting_ok, _job_active) == ReplyWatch::Verdict::fine) return;
    QString message;
    {
        std::lock_guard lock(_job_lock);
        if (_job_active) message = not_answering(_job_idx, _job_idx > 0 ? _job[_job_idx - 1] : QString());
    }
    if (!message.isEmpty()) {
        _abort(message);
    } else if (_waiting_ok.exchange(false)) {
        emit log(command_not_answered(_in_flight));
    }
}

void Grbl::_check_end_of_job() {
    bool finished = false;
    {
        std::lock_guard lock(_job_lock);
        if (!_job_active || _job_idx < _job.size() || _waiting_ok) return;
        if (!_job_all_sent) {
            _job_all_sent = true;
            _status_after_last = false;
            return;
        }
        if (_status_after_last && state() == QStringLiteral("Idle")) {
            _job_active = false;
            finished = true;
        }
    }
    if (finished) emit job_finished(true, MSG_DONE);
}

void Grbl::_lose_connection() {
    bool was_active = false;
    {
        std::lock_guard lock(_job_lock);
        was_active = _job_active.exchange(false);
    }
    if (was_active) emit job_finished(false, MSG_LOST);
    const auto port = _take_port();
    if (!port) return;  // close_port took it and reports the end itself
    try {
        port->close();
    } catch (...) {
    }
    _set_state(QStringLiteral("?"));
    _note_braking(false, std::nullopt);
    emit connection_changed(false);
}

// ---- replies ----

void Grbl::_handle(const QString& line) {
    if (line.isEmpty()) return;
    if (line.startsWith(u'<')) {
        _parse_status(line);
    } else if (line == QStringLiteral("ok")) {
        if (_settings.reading()) emit motion_settings(_settings.finish());
        // With one line in flight, an "ok" beyond it means the controller holds what the
        // sender no longer knows.
        if (!_waiting_ok.exchange(false)) _abort(extra_ok());
    } else if (line.startsWith(QStringLiteral("error"))) {
        _handle_error(line);
    } else if (line.startsWith(QStringLiteral("ALARM"))) {
        emit log(line + QStringLiteral("  (pritisni 'Odkluci' za da prodolzis)"));
        _abort(QStringLiteral("Masinata vleze vo alarm (%1).").arg(line));
    } else if (line.startsWith(QStringLiteral("Grbl"))) {
        // The controller started afresh and dropped what it had buffered; a job
        // streamed on from the middle would cut a wrong shape.
        _waiting_ok = false;
        _settings.controller_started();
        emit log(line);
        _abort(MSG_RESTARTED);
    } else if (!_settings_line(line)) {
        _note_setting(line);
        emit log(line);
    }
}

void Grbl::_handle_error(const QString& line) {
    _waiting_ok = false;
    emit log(QStringLiteral("GRESKA: ") + line);
    if (_settings.reading()) return _settings.abandon();  // the link's own "$$": no job line failed
    QString message;
    {
        std::lock_guard lock(_job_lock);
        if (!_job_active) return;
        const QString last = _job_idx > 0 ? _job[_job_idx - 1] : QString();
        message = QStringLiteral("GRBL vrati %1 na linija %2: %3").arg(line, QString::number(_job_idx), last);
    }
    _abort(message);
}

// Ends a running job on the controller's complaint or silence; the lines stay but are not
// streamed. Every line is queued ahead, so the controller may hold many moves still: it is
// held, and reset once at rest, which leaves it empty and Idle (or in the alarm it reported).
void Grbl::_abort(const QString& msg) {
    {
        std::lock_guard lock(_job_lock);
        if (!_job_active.exchange(false)) return;
    }
    realtime(QByteArrayLiteral("!"));
    _reset_after_hold();
    emit job_finished(false, msg);
}

// The acceleration settings of a "$$" reply ("$120=10.000") bound how long a hold may brake.
void Grbl::_note_setting(const QString& line) {
    if (!line.startsWith(QStringLiteral("$12"))) return;
    const qsizetype eq = line.indexOf(u'=');
    bool number_ok = false;
    bool value_ok = false;
    const int number = line.mid(1, eq - 1).toInt(&number_ok);
    const double value = line.mid(eq + 1).section(u' ', 0, 0).toDouble(&value_ok);
    if (eq < 0 || !number_ok || !value_ok) return;
    std::lock_guard lock(_reset_lock);
    _brake.acceleration_setting(number, value);
}

// Asked between jobs, or before a job's first line: never while the controller runs lines.
bool Grbl::_may_ask_settings() {
    std::lock_guard lock(_job_lock);
    return !_job_active || _job_idx == 0;
}

void Grbl::_ask_settings() {
    _settings.asked();
    _watch.line_written(Clock::now(), Clock::duration::zero());
    _in_flight = QStringLiteral("$$");
    _waiting_ok = true;
    _write("$$\n");
}

// A setting line of the link's own "$$" is kept, not shown: the console is the operator's.
bool Grbl::_settings_line(const QString& line) {
    if (!_settings.take(line.toStdString())) return false;
    _note_setting(line);
    return true;
}

void Grbl::_parse_status(const QString& line) {
    const QStringList fields = strip_brackets(line).split(u'|');
    const QString raw_state = fields.front();
    const QString state = raw_state.section(u':', 0, 0);
    std::optional<std::pair<double, double>> mpos, wpos, wco;
    std::optional<double> feed;
    std::optional<int> feed_override;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const qsizetype colon = fields[i].indexOf(u':');
        if (colon < 0) continue;
        const QString key = fields[i].left(colon);
        const auto values = numbers_of(fields[i].mid(colon + 1));
        if (!values) continue;
        if (key == QStringLiteral("MPos")) mpos = position_of(key, *values);
        if (key == QStringLiteral("WPos")) wpos = position_of(key, *values);
        if (key == QStringLiteral("WCO") && values->size() >= 2) wco = std::pair((*values)[0], (*values)[1]);
        if ((key == QStringLiteral("FS") || key == QStringLiteral("F")) && !values->empty()) feed = values->front();
        if (key == QStringLiteral("Ov") && !values->empty()) feed_override = static_cast<int>(values->front());
    }
    std::pair<double, double> offset;
    {
        std::lock_guard lock(_state_lock);
        if (wco) _wco = *wco;
        offset = _wco;
    }
    if (!wpos && mpos) wpos = std::pair(mpos->first - offset.first, mpos->second - offset.second);
    _set_state(state);
    _note_braking(raw_state == QStringLiteral("Hold:1"), feed);
    _watch.status(Clock::now(), state == QStringLiteral("Idle"));
    _status_after_last = true;
    if (wpos) emit status(state, wpos->first, wpos->second);
    if (feed_override) emit feed_override_changed(*feed_override);
}

void Grbl::_set_state(const QString& state) {
    std::lock_guard lock(_state_lock);
    _state = state;
}

void Grbl::_note_braking(bool braking, std::optional<double> feed) {
    {
        std::lock_guard lock(_reset_lock);
        _brake.report(Clock::now(), braking, feed);
    }
    _reset_cv.notify_all();
}

}  // namespace machine
