// The window's long steps (reading a drawing or a project, planning the path) run on a worker
// thread while the window's event loop goes on: it repaints, its timers fire and the machine
// link's reports arrive. A step still running after SHOW_AFTER_MS shows a progress dialog, modal
// to the window, with a cancel button. The caller waits for the step as for a plain call and
// gets its result on the window's thread, or nothing when the operator cancelled or the window
// closed: the worker owns copies of what it reads, and its late result is dropped unseen.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

class BackgroundWork : public QObject {
    Q_OBJECT
 public:
    static constexpr int SHOW_AFTER_MS = 500;

    // The progress dialog's parent is window.
    explicit BackgroundWork(QWidget& window);
    // Waits for the workers still running; what they give is dropped.
    ~BackgroundWork() override;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs work on a worker and returns its result here, or empty when the step was cancelled.
    // text is the dialog's label. An exception the work throws is thrown again here.
    template <class R>
    std::optional<R> run(const QString& text, std::function<R()> work);

    // A step is being waited for.
    bool busy() const { return !_waiting.empty(); }
    // Every step being waited for ends as cancelled: the window is closing.
    void abandon();
    // Waits up to ms for every worker, cancelled ones included, to end; true when none is left.
    bool wait_for_workers(int ms);

    // Run on the worker as the start of each work, when set; tests hold the work there to make
    // it long.
    std::function<void()> before_each;

 signals:
    // The last step being waited for is over, done or cancelled.
    void idle();

 private:
    struct Step;
    // True when the work ran to its end and was not cancelled.
    bool _run_step(const QString& text, std::function<void()> work);
    void _start(const std::shared_ptr<Step>& step);
    bool _wait(Step& step, const QString& text);
    void _show_progress(Step& step, const QString& text);
    void _finished(Step& step);

    QWidget& _window;
    QThreadPool _pool;
    std::vector<std::shared_ptr<Step>> _waiting;  // innermost last
};

template <class R>
std::optional<R> BackgroundWork::run(const QString& text, std::function<R()> work) {
    // Shared with the worker: a cancelled step's result is made and freed there, unread.
    auto result = std::make_shared<std::optional<R>>();
    if (!_run_step(text, [result, work = std::move(work)] { result->emplace(work()); })) return std::nullopt;
    return std::move(*result);
}
