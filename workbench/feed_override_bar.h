// The feed override row of the job box: five buttons that step the controller's feed override
// while it runs, and the override the controller itself reports.
#pragma once

#include <QWidget>
#include <vector>

#include "feed_override.h"
#include "realtime.h"

class QLabel;
class QPushButton;

namespace machine {
class Grbl;
}

class FeedOverrideBar : public QWidget {
    Q_OBJECT
 public:
    explicit FeedOverrideBar(machine::Grbl& grbl);

    // Sends one step to the controller, ahead of any queued line; nothing while disconnected.
    void step(machine::FeedOverride step);
    // The override a status report carried: the label shows it, and only it.
    void show_reported(int percent);
    // The buttons follow the connection; without one the controller's override is unknown and
    // the next connection's controller starts at 100 %.
    void update_controls();
    int percent() const { return _percent; }

    std::vector<QPushButton*> buttons;  // -10 %, -1 %, 100 %, +1 %, +10 %
    QLabel* lbl_feed = nullptr;

 signals:
    // The reported override changed.
    void percent_changed(int percent);

 private:
    void _show(int percent);

    machine::Grbl& _grbl;
    int _percent = machine::FEED_OVERRIDE_DEFAULT;
};
