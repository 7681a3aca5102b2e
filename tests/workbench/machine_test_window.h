// What the machine and job tests share: a dialog seam that records every box and answers
// questions as told, isolated settings, a window connected to the simulated controller, and a
// wait for the link's status reports.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <functional>
#include <memory>

#include "grbl.h"
#include "main_window.h"

// Waits up to 5 s for `n` more status reports of the window's link to reach the window.
inline bool wait_status_reports(MainWindow& w, int n) {
    int seen = 0;
    QObject context;
    QObject::connect(
        w.grbl.get(), &machine::Grbl::status, &context, [&] { ++seen; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return seen >= n; }, 5000);
}

// One box the window showed: its kind ("warning", "information", "question") and text.
struct Shown {
    QString kind;
    QString text;
};

class AnsweringDialogs : public Dialogs {
 public:
    void warning(QWidget*, const QString& text) override { record("warning", text); }
    void information(QWidget*, const QString& text) override { record("information", text); }
    QMessageBox::StandardButton question(QWidget*, const QString& text, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override {
        record("question", text);
        return answer;
    }

    QStringList texts(const QString& kind) const {
        QStringList out;
        for (const Shown& s : shown)
            if (s.kind == kind) out << s.text;
        return out;
    }

    QMessageBox::StandardButton answer = QMessageBox::Yes;
    std::vector<Shown> shown;
    std::function<void(const Shown&)> on_shown;  // runs while the box would be open

 private:
    void record(const QString& kind, const QString& text) {
        shown.push_back({kind, text});
        if (on_shown) on_shown(shown.back());
    }
};

// Points the settings at a folder of the test's own, never the user's.
inline void isolate_settings(const QTemporaryDir& dir) {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

inline QStringList console_lines(const MainWindow& w) {
    QStringList out;
    for (QTextBlock b = w.console->document()->begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
}

inline AnsweringDialogs& install_dialogs(MainWindow& w) {
    auto dialogs = std::make_unique<AnsweringDialogs>();
    AnsweringDialogs& ref = *dialogs;
    w.dialogs = std::move(dialogs);
    return ref;
}

// Selects the simulated port at the given speed and connects; true once the controller
// reported itself ready.
inline bool connect_sim(MainWindow& w, double speed = 50) {
    w.machine->cb_port->setCurrentIndex(w.machine->cb_port->findData("SIM"));
    w.machine->cb_sim->setCurrentIndex(w.machine->cb_sim->findData(speed));
    w.machine->b_connect->click();
    return QTest::qWaitFor(
        [&] { return w.grbl->state() == "Idle" && w.machine->lbl_status->text().contains("Podgotvena"); }, 5000);
}
