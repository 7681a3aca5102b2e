#include "stream_job.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <cctype>
#include <csignal>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "feed_override.h"
#include "grbl.h"
#include "grbl_codes.h"
#include "job_checklist.h"
#include "link_texts.h"
#include "terminal_keys.h"

namespace cli {

namespace {

using namespace std::chrono_literals;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
// Also the spacing of feed override steps, which GRBL takes as one when they come too close.
constexpr auto INTERRUPT_POLL = 50ms;
// After the soft reset of a stop or an abort: long enough for the controller's answer to it.
constexpr auto AFTER_RESET = 2s;
const QString DONE = QStringLiteral("Secenjeto e zavrseno.");

// Set by the Ctrl+C handler, read by the event loop.
volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

// Ctrl+C only raises the flag while the guard lives; the previous handler comes back after.
// Without SA_RESTART, so that Ctrl+C also ends a wait for the checklist's answer.
class InterruptGuard {
 public:
    InterruptGuard() {
        interrupted = 0;
        struct sigaction sa {};
        sa.sa_handler = on_interrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_);
    }
    ~InterruptGuard() { sigaction(SIGINT, &old_, nullptr); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
    struct sigaction old_ {};
};

// The link needs an event loop; a tool without an application object gets one for the job.
class ApplicationIfNeeded {
 public:
    ApplicationIfNeeded() {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }

 private:
    int argc_ = 1;
    char name_[15] = "volmarin-gcode";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

bool is_yes(std::string answer) {
    for (char& c : answer) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto first = answer.find_first_not_of(" \t\r");
    const auto last = answer.find_last_not_of(" \t\r");
    if (first == std::string::npos) return false;
    answer = answer.substr(first, last - first + 1);
    return answer == "d" || answer == "da" || answer == "y" || answer == "yes";
}

QStringList to_lines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& l : lines) out.append(QString::fromStdString(l));
    return out;
}

// One job from connecting to closing; its phases follow what the link reports.
class Streamer {
 public:
    Streamer(const std::vector<std::string>& lines, const StreamOptions& options, std::istream& in, std::ostream& out)
        : lines_(to_lines(lines)), options_(options), in_(in), out_(out) {}

    int run() {
        listen();
        if (!open()) return EXIT_FAILED;
        const int code = loop_.exec();
        link_.close_port();                         // writes a pending soft reset first
        QCoreApplication::sendPostedEvents(&ctx_);  // the link's last lines
        return code;
    }

 private:
    // stopping: the link is to reset the controller once it is at rest; answering: the reset
    // is written and the controller's answer to it is awaited.
    enum class Phase { waiting_ready, streaming, stopping, answering, done };

    bool open() {
        link_.set_sim_speed(options_.sim_speed);
        const QString port = QString::fromStdString(options_.port);
        try {
            link_.open_port(port, options_.baud);
        } catch (const std::exception& e) {
            print(QString("Ne mozam da se povrzam na %1:\n%2").arg(port, QString::fromLocal8Bit(e.what())));
            return false;
        }
        return true;
    }

    void listen() {
        const auto queued = Qt::QueuedConnection;
        QObject::connect(
            &link_, &machine::Grbl::log, &ctx_, [this](const QString& t) { on_log(t); }, queued);
        QObject::connect(
            &link_, &machine::Grbl::status, &ctx_,
            [this](const QString& state, double x, double y) {
                wire_ = {x, y};
                on_status(state);
            },
            queued);
        QObject::connect(
            &link_, &machine::Grbl::progress, &ctx_, [this](int done, int total) { on_progress(done, total); }, queued);
        QObject::connect(
            &link_, &machine::Grbl::job_finished, &ctx_, [this](bool ok, const QString& msg) { on_finished(ok, msg); },
            queued);
        QObject::connect(
            &link_, &machine::Grbl::feed_override_changed, &ctx_, [this](int percent) { on_override(percent); },
            queued);
        QObject::connect(
            &link_, &machine::Grbl::connection_changed, &ctx_,
            [this](bool connected) {
                if (!connected) finish(EXIT_FAILED);
            },
            queued);

        ready_timer_.setSingleShot(true);
        ready_timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ready_timer_, &QTimer::timeout, &ctx_, [this] { not_ready(); });
        ready_timer_.start(options_.ready_wait);
        stop_timer_.setSingleShot(true);
        stop_timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stop_timer_, &QTimer::timeout, &ctx_, [this] { finish(EXIT_FAILED); });
        QObject::connect(&interrupt_poll_, &QTimer::timeout, &ctx_, [this] {
            check_interrupt();
            check_keys();
            steer_override();
            check_reset();
        });
        interrupt_poll_.start(INTERRUPT_POLL);
    }

    void on_log(const QString& text) {
        print(explained(text));
        // The banner starts the controller's answer to the soft reset.
        if ((phase_ == Phase::stopping || phase_ == Phase::answering) && text.startsWith(QLatin1String("Grbl")))
            reset_answered_ = true;
    }

    void on_status(const QString& state) {
        // The first report after the banner ends the answer: an alarm and its messages come before.
        if (phase_ == Phase::answering && reset_answered_) finish(EXIT_FAILED);
        if (phase_ != Phase::waiting_ready || state != QLatin1String("Idle")) return;
        ready_timer_.stop();
        begin_job();
    }

    void on_progress(int done, int total) {
        const int pct = total > 0 ? int(qint64(done) * 100 / total) : 100;
        if (pct == last_pct_) return;
        last_pct_ = pct;
        print(QString("Napredok: %1/%2 (%3%)").arg(done).arg(total).arg(pct));
    }

    void on_override(int percent) {
        if (percent == shown_override_) return;
        shown_override_ = percent;
        print(machine::feed_override_text(percent));
    }

    void on_finished(bool ok, const QString& msg) {
        print(explained(msg));
        if (ok && msg == DONE)
            finish(EXIT_DONE);
        else if (phase_ == Phase::streaming)
            phase_ = Phase::stopping;  // an abort: the link resets the controller as for a stop
    }

    void not_ready() {
        if (phase_ != Phase::waiting_ready) return;
        const QString state = link_.state();
        print(QString("Masinata ne e podgotvena: nema sostojba 'Idle' za %1 s (sostojba: %2).\n")
                  .arg(double(options_.ready_wait.count()) / 1000.0)
                  .arg(state) +
              machine::terminal_ready_hint(state));
        finish(EXIT_FAILED);
    }

    void begin_job() {
        const std::optional<ResumePoint>& r = options_.resume;
        const QString away =
            r ? QString() : machine::away_from_start(options_.start_x, options_.start_y, wire_.first, wire_.second);
        print(r ? machine::continue_checklist(r->x, r->y, r->percent, r->approach)
                : machine::job_checklist(options_.start_x, options_.start_y, away));
        if (!away.isEmpty() && !options_.force_start) {
            print("Zicata ne e na start pozicijata: --force-start (ili dvapati --yes) sepak go pocnuva.");
            print("Secenjeto ne e pocnato.");
            finish(EXIT_FAILED);
            return;
        }
        if (!confirmed()) {
            print("Secenjeto ne e pocnato.");
            finish(EXIT_FAILED);
            return;
        }
        phase_ = Phase::streaming;
        keys_.emplace(options_.key_terminal);
        // Every cut starts from 100 % unless told otherwise, whatever an earlier run left.
        steer_.restart(options_.feed_override.value_or(machine::FEED_OVERRIDE_DEFAULT));
        link_.start_job(lines_);
        print(QString("Pocnuva secenje (%1 linii G-kod)...").arg(lines_.size()));
    }

    bool confirmed() {
        if (options_.yes) {
            print("(potvrdeno so --yes)");
            return true;
        }
        out_ << "[d/N] " << std::flush;
        std::string answer;
        return bool(std::getline(in_, answer)) && !interrupted && is_yes(answer);
    }

    // Ctrl+C: before the job it only leaves; during it, it is STOP, and the link stays
    // connected until the controller has been reset and has answered (check_reset).
    void check_interrupt() {
        if (!interrupted) return;
        interrupted = 0;
        if (phase_ == Phase::waiting_ready) {
            print("Prekinato.");
            finish(EXIT_FAILED);
        } else if (phase_ == Phase::streaming) {
            phase_ = Phase::stopping;
            print("STOP");
            link_.stop_job();
        }
    }

    // "+" and "-" on the terminal move the feed override by 1 % while the job streams.
    void check_keys() {
        if (phase_ != Phase::streaming || !keys_) return;
        for (const char key : keys_->take()) {
            if (key == '+') steer_.nudge(machine::FEED_OVERRIDE_FINE);
            if (key == '-') steer_.nudge(-machine::FEED_OVERRIDE_FINE);
        }
    }

    void steer_override() {
        if (phase_ != Phase::streaming) return;
        if (const auto step = steer_.next()) link_.feed_override(*step);
    }

    // The port stays open until the reset is written, however long the machine brakes, and
    // then until the controller has answered it or AFTER_RESET has passed.
    void check_reset() {
        if (phase_ != Phase::stopping || link_.reset_pending()) return;
        phase_ = Phase::answering;
        stop_timer_.start(AFTER_RESET);
    }

    void finish(int code) {
        if (phase_ == Phase::done) return;
        phase_ = Phase::done;
        keys_.reset();
        loop_.exit(code);
    }

    void print(const QString& text) { out_ << text.toStdString() << std::endl; }
    static QString explained(const QString& text) {
        return QString::fromStdString(machine::with_code_meaning(text.toStdString()));
    }

    const QStringList lines_;
    const StreamOptions options_;
    std::istream& in_;
    std::ostream& out_;
    machine::Grbl link_;
    QObject ctx_;  // context of every connection; goes before the link does
    QEventLoop loop_;
    QTimer ready_timer_;
    QTimer stop_timer_;
    QTimer interrupt_poll_;
    Phase phase_ = Phase::waiting_ready;
    int last_pct_ = -1;
    std::pair<double, double> wire_;  // the work position of the last status report
    bool reset_answered_ = false;
    int shown_override_ = machine::FEED_OVERRIDE_DEFAULT;  // the feed override as last printed
    std::optional<TerminalKeys> keys_;                     // read from the job's start to its end
    machine::FeedOverrideSteer steer_;
};

}  // namespace

int stream_job(const std::vector<std::string>& lines, const StreamOptions& options, std::istream& in,
               std::ostream& out) {
    const InterruptGuard interrupts;
    const ApplicationIfNeeded app;
    Streamer streamer(lines, options, in, out);
    return streamer.run();
}

}  // namespace cli
