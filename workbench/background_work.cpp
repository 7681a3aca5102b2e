#include "background_work.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <exception>

#include "app_info.h"

namespace {

constexpr char CANCEL_TEXT[] = "Otkazi";
// The readers' depth limits are sized for the window thread's usual 8 MB; a worker gets more.
constexpr unsigned WORKER_STACK_BYTES = 16u * 1024u * 1024u;
// Cancelled steps keep their workers to the end: a few of them must leave room for the next.
constexpr int MIN_WORKERS = 4;

}  // namespace

struct BackgroundWork::Step {
    std::function<void()> work;  // the worker's alone once started
    std::exception_ptr error;    // set by the worker before it reports
    std::atomic<bool> abandoned{false};
    // Stored by the worker after the result and error: reading it first makes them visible here
    // whatever the event queue between the threads guarantees.
    std::atomic<bool> published{false};
    // The window thread's alone:
    bool done = false;
    bool cancelled = false;
    QEventLoop* loop = nullptr;
};

BackgroundWork::BackgroundWork(QWidget& window) : _window(window) {
    _pool.setStackSize(WORKER_STACK_BYTES);
    _pool.setMaxThreadCount(std::max(QThread::idealThreadCount(), MIN_WORKERS));
}

BackgroundWork::~BackgroundWork() {
    abandon();
    _pool.waitForDone();
}

void BackgroundWork::abandon() {
    for (const std::shared_ptr<Step>& step : _waiting) {
        step->cancelled = true;
        step->abandoned = true;
        if (step->loop) step->loop->quit();
    }
}

bool BackgroundWork::wait_for_workers(int ms) { return _pool.waitForDone(ms); }

bool BackgroundWork::_run_step(const QString& text, std::function<void()> work) {
    auto step = std::make_shared<Step>();
    step->work = std::move(work);
    _start(step);
    _waiting.push_back(step);
    const bool finished = _wait(*step, text);
    _waiting.erase(std::find(_waiting.begin(), _waiting.end(), step));
    if (!finished) step->abandoned = true;
    if (_waiting.empty()) emit idle();
    if (finished && step->error) std::rethrow_exception(step->error);
    return finished;
}

// The report goes to this object, which outlives every worker (the destructor waits for them).
void BackgroundWork::_start(const std::shared_ptr<Step>& step) {
    _pool.start([this, step, prelude = before_each] {
        // A step cancelled before a worker took it up is not begun at all.
        if (!step->abandoned) {
            try {
                if (prelude) prelude();
                step->work();
            } catch (...) {
                step->error = std::current_exception();
            }
        }
        // The inputs go here, and with them the result of a step nobody waits for any more.
        step->work = nullptr;
        step->published.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            this, [this, step] { _finished(*step); }, Qt::QueuedConnection);
    });
}

void BackgroundWork::_finished(Step& step) {
    step.done = step.published.load(std::memory_order_acquire);
    if (step.loop) step.loop->quit();
}

// The first moments pass without the operator's input, which waits in the queue: most steps
// end before the dialog would show, and nothing may change under a step that is still running.
bool BackgroundWork::_wait(Step& step, const QString& text) {
    QEventLoop loop;
    step.loop = &loop;
    QTimer due;
    due.setSingleShot(true);
    due.setTimerType(Qt::PreciseTimer);  // never early: a step of 0.49 s shows no dialog
    connect(&due, &QTimer::timeout, &loop, &QEventLoop::quit);
    due.start(SHOW_AFTER_MS);
    if (!step.done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Still running when the timer has fired, and not ended otherwise (cancelled, or the
    // application quitting, which ends every event loop).
    if (!step.done && !step.cancelled && !due.isActive()) _show_progress(step, text);
    step.loop = nullptr;
    return step.done && !step.cancelled;
}

void BackgroundWork::_show_progress(Step& step, const QString& text) {
    QProgressDialog dialog(text, CANCEL_TEXT, 0, 0, &_window);  // no figure: a busy indicator
    dialog.setWindowTitle(APP_NAME);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    // The button, the title bar's close and Escape: the dialog never hides with the step going on.
    const auto cancel = [&step] {
        step.cancelled = true;
        step.loop->quit();
    };
    connect(&dialog, &QProgressDialog::canceled, step.loop, cancel);
    connect(&dialog, &QDialog::rejected, step.loop, cancel);
    dialog.show();
    if (!step.done && !step.cancelled) step.loop->exec();
}
