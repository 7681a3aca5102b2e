// A controller on a pseudo-terminal whose reports the test sets: the state, the work position
// and the feed override ("Ov:" field, left out when unset). It answers "ok" to every line but
// those past a limit the test may set, which keeps a job waiting as long as the test wants. A jog
// line puts it in "Jog" until the test says the jog is over, unless its jogs end at once.
#pragma once

#include <QString>
#include <QTest>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "main_window.h"
#include "pty_peer.h"

class ScriptedController {
 public:
    ScriptedController() {
        peer.set_status_source([this] { return report(); });
        peer.start([this](const std::string& line) {
            std::lock_guard lock(_mutex);
            if (_jogs_show && line.find("$J=") != std::string::npos) _state = "Jog";
            return ++_answered <= _answer_limit ? std::string("ok\r\n") : std::string();
        });
    }

    void set_state(const std::string& state) {
        std::lock_guard lock(_mutex);
        _state = state;
    }
    void set_position(double x, double y) {
        std::lock_guard lock(_mutex);
        _x = x;
        _y = y;
    }
    void set_override(std::optional<int> percent) {
        std::lock_guard lock(_mutex);
        _override = percent;
    }
    // Jogs so short that they end between two reports: the state stays "Idle".
    void end_jogs_at_once() {
        std::lock_guard lock(_mutex);
        _jogs_show = false;
    }
    // Lines after the first `lines` (counted from now) get no answer.
    void answer_only(int lines) {
        std::lock_guard lock(_mutex);
        _answer_limit = _answered + lines;
    }

    std::string report() const {
        std::lock_guard lock(_mutex);
        std::string r = "<" + _state + "|WPos:" + std::to_string(_x) + "," + std::to_string(_y) + ",0.000|FS:0,0";
        if (_override) r += "|Ov:" + std::to_string(*_override) + ",100,100";
        return r + ">";
    }

    // Picks the peer's device in the window's port list and connects; true once the window has
    // seen a report.
    bool connect(MainWindow& w) {
        const QString dev = QString::fromStdString(peer.device());
        w.machine->cb_port->addItem(dev, dev);
        w.machine->cb_port->setCurrentIndex(w.machine->cb_port->count() - 1);
        w.machine->b_connect->click();
        return QTest::qWaitFor([&] { return w.grbl->connected() && w.job->work_pos.has_value(); }, 5000);
    }

    // How many of the received lines hold `text`.
    int lines_with(const std::string& text) const {
        int n = 0;
        for (const std::string& line : peer.lines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

 private:
    mutable std::mutex _mutex;
    std::string _state = "Idle";
    double _x = 0.0, _y = 0.0;
    std::optional<int> _override = 100;
    bool _jogs_show = true;
    int _answered = 0;
    int _answer_limit = std::numeric_limits<int>::max();

 public:
    // Last, so that its thread stops before the report it reads goes.
    testing_support::PtyPeer peer;
};
