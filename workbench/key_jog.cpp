#include "key_jog.h"

#include <QKeyEvent>
#include <QWidget>
#include <utility>

#include "grbl.h"

namespace {

// The jog direction of an arrow key, none for any other key.
std::optional<std::pair<int, int>> arrow_direction(int key) {
    switch (key) {
        case Qt::Key_Left:
            return std::pair(-1, 0);
        case Qt::Key_Right:
            return std::pair(1, 0);
        case Qt::Key_Up:
            return std::pair(0, 1);
        case Qt::Key_Down:
            return std::pair(0, -1);
        default:
            return std::nullopt;
    }
}

// A report asked for before the controller took the jog line may still say "Idle": without a
// "Jog" report in between, the second "Idle" ends the step.
constexpr int IDLE_REPORTS_TO_END = 2;

}  // namespace

KeyJog::KeyJog(machine::Grbl& grbl, JogFn jog, std::function<bool()> job_running, QObject* parent)
    : QObject(parent), _grbl(grbl), _jog(std::move(jog)), _job_running(std::move(job_running)) {}

void KeyJog::watch(QWidget* widget) { widget->installEventFilter(this); }

bool KeyJog::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        return key.key() == Qt::Key_Escape ? _cancel() : _press(key);
    }
    if (event->type() == QEvent::KeyRelease) return _release(static_cast<const QKeyEvent&>(*event));
    return false;
}

bool KeyJog::_may_jog() const { return _grbl.connected() && !_job_running(); }

bool KeyJog::_press(const QKeyEvent& e) {
    const auto dir = arrow_direction(e.key());
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    if (!dir || mods != Qt::NoModifier) return false;
    if (!_may_jog()) {
        _stop();
        return false;
    }
    if (!_jogging && _grbl.state() != QLatin1String("Idle")) return false;
    const Held held{e.key(), dir->first, dir->second};
    _held = held;
    // While a step runs, the key's repeats only keep it held: the next step waits for the end.
    if (!_jogging) _send(held);
    return true;
}

bool KeyJog::_release(const QKeyEvent& e) {
    if (e.isAutoRepeat() || !_held || _held->key != e.key()) return false;
    _held.reset();
    return true;
}

bool KeyJog::_cancel() {
    if (!_may_jog()) return false;
    _held.reset();
    _grbl.realtime(QByteArray(1, machine::RT_JOG_CANCEL));
    return true;
}

void KeyJog::on_state(const QString& state) {
    if (!_jogging) return;
    if (state == QLatin1String("Jog")) {
        _saw_jog = true;
        return;
    }
    if (state != QLatin1String("Idle")) {
        _stop();
        return;
    }
    if (!_saw_jog && ++_idle_reports < IDLE_REPORTS_TO_END) return;
    _jogging = false;
    if (_held && _may_jog()) _send(*_held);
}

void KeyJog::_send(const Held& held) {
    _jogging = true;
    _saw_jog = false;
    _idle_reports = 0;
    _jog(held.dx, held.dy);
}

void KeyJog::_stop() {
    _held.reset();
    _jogging = false;
}
