// Jogging from the keyboard: an arrow key jogs one step, as the jog buttons do; held down, it
// jogs the next step once the controller has finished the last; Esc cancels the jog.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace machine {
class Grbl;
}

class KeyJog : public QObject {
    Q_OBJECT
 public:
    using JogFn = std::function<void(int dx, int dy)>;
    // `jog` sends one step; `job_running` says whether a job runs, when nothing may jog.
    KeyJog(machine::Grbl& grbl, JogFn jog, std::function<bool()> job_running, QObject* parent = nullptr);

    // The arrow keys and Esc jog while `widget` has the focus.
    void watch(QWidget* widget);
    // Every state the controller reports: a step ends when the controller is idle again.
    void on_state(const QString& state);

 protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

 private:
    struct Held {
        int key;
        int dx, dy;
    };

    bool _press(const QKeyEvent& e);
    bool _release(const QKeyEvent& e);
    bool _cancel();
    void _send(const Held& held);
    void _stop();
    bool _may_jog() const;

    machine::Grbl& _grbl;
    JogFn _jog;
    std::function<bool()> _job_running;
    std::optional<Held> _held;  // the arrow key held down
    bool _jogging = false;      // a step went out and the controller has not finished it
    bool _saw_jog = false;      // a report of that step's "Jog" state came
    int _idle_reports = 0;      // reports of "Idle" since the step went out
};
