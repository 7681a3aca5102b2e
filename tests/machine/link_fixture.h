// What the controller link reports, gathered as the window gets it, and a link over a
// pseudo-terminal with a scripted far end: shared by the link's tests.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "grbl.h"
#include "pty_peer.h"

namespace testing_support {

struct Status {
    QString state;
    double x;
    double y;
};

// What the link emitted, delivered queued on the test's thread as the window gets it.
class Events : public QObject {
 public:
    explicit Events(machine::Grbl& link) {
        connect(
            &link, &machine::Grbl::log, this,
            [this](const QString& t) {
                logs << t;
                order << "log " + t;
            },
            Qt::QueuedConnection);
        connect(
            &link, &machine::Grbl::status, this,
            [this](const QString& s, double x, double y) {
                statuses.append({s, x, y});
            },
            Qt::QueuedConnection);
        connect(
            &link, &machine::Grbl::progress, this,
            [this](int sent, int total) {
                progress.append({sent, total});
            },
            Qt::QueuedConnection);
        connect(
            &link, &machine::Grbl::job_finished, this,
            [this](bool ok, const QString& m) {
                finished.append({ok, m});
                order << "finished " + m;
            },
            Qt::QueuedConnection);
        connect(
            &link, &machine::Grbl::connection_changed, this, [this](bool c) { connections.append(c); },
            Qt::QueuedConnection);
        connect(
            &link, &machine::Grbl::feed_override_changed, this, [this](int percent) { overrides.append(percent); },
            Qt::QueuedConnection);
    }

    bool logged_prefix(const QString& prefix) const {
        return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }
    qsizetype count_log(const QString& text) const { return logs.count(text); }

    QStringList logs;
    QStringList order;
    QList<Status> statuses;
    QList<std::pair<int, int>> progress;
    QList<std::pair<bool, QString>> finished;
    QList<bool> connections;
    QList<int> overrides;  // feed override percentages, one for each report that carried them
};

inline QStringList g1_lines(int n, double step = 1.0, int feed = 600) {
    QStringList lines;
    for (int i = 1; i <= n; ++i) lines << QStringLiteral("G1 X%1 Y%2 F%3").arg(i * step).arg(i * step / 2).arg(feed);
    return lines;
}

inline const std::string IDLE_REPORT = "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>";

// A link over a pseudo-terminal whose far end answers "ok" to every line while
// `answer` is set and stays silent otherwise, and answers "?" with `report`.
struct PtyLink {
    explicit PtyLink(const std::string& report = IDLE_REPORT, const machine::LinkTimeouts& timeouts = {})
        : events(link) {
        link.set_timeouts(timeouts);
        peer.set_status(report);
        peer.start([this](const std::string&) { return answer ? std::string("ok\r\n") : std::string(); });
        link.open_port(QString::fromStdString(peer.device()), 115200);
    }
    std::atomic<bool> answer{true};
    testing_support::PtyPeer peer;
    machine::Grbl link;
    Events events;
};

}  // namespace testing_support
