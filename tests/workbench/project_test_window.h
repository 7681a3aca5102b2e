// A main window for the project, edit and settings tests: its dialogs answer from queues
// and record what they were asked; its settings live in a temporary folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <string>

#include "cut_object.h"
#include "main_window.h"

class AnsweringDialogs : public Dialogs {
 public:
    std::deque<QString> files;                        // answers of open_file and save_file, in order; empty: cancel
    std::deque<QMessageBox::StandardButton> answers;  // answers of question
    QStringList warnings;
    QStringList questions;
    QStringList file_dirs;  // the folder or start path each file chooser was given

    QString open_file(QWidget*, const QString&, const QString& dir, const QString&) override { return next_file(dir); }
    QString save_file(QWidget*, const QString&, const QString& dir, const QString&) override { return next_file(dir); }
    void warning(QWidget*, const QString& text) override { warnings << text; }
    void information(QWidget*, const QString& text) override { warnings << text; }
    QMessageBox::StandardButton question(QWidget*, const QString& text, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override {
        questions << text;
        if (answers.empty()) return QMessageBox::Cancel;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }

 private:
    QString next_file(const QString& dir) {
        file_dirs << dir;
        if (files.empty()) return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
};

// Points QSettings at a folder of its own for as long as it lives.
class IsolatedSettings {
 public:
    IsolatedSettings() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
    QTemporaryDir dir;
};

struct TestWindow {
    std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
    AnsweringDialogs* dlg = install();

    MainWindow* operator->() const { return w.get(); }
    QString status() const { return w->statusBar()->currentMessage(); }

 private:
    AnsweringDialogs* install() {
        auto d = std::make_unique<AnsweringDialogs>();
        AnsweringDialogs* raw = d.get();
        w->dialogs = std::move(d);
        return raw;
    }
};

// A closed square of the given side with its lower left corner at the origin.
inline geometry::CutObject square(const std::string& name, double side, double x = 0.0, double y = 0.0) {
    geometry::CutObject o(name, {{{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}}});
    o.x = x;
    o.y = y;
    return o;
}

inline void write_text(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(text);
}
