// What the main window lends the parts it is made of: the settings store, the dialogs seam,
// the runner of long steps, the console log and the status bar. The window outlives every part that holds one.
#pragma once

#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

#include "background_work.h"
#include "dialogs.h"

class WindowServices {
 public:
    using LogFn = std::function<void(const QString&)>;

    WindowServices(QMainWindow& window, QSettings& settings, const std::unique_ptr<Dialogs>& dialogs,
                   BackgroundWork& background, LogFn log)
        : window(window), settings(settings), background(background), _dialogs(dialogs), _log(std::move(log)) {}

    // The parent of every message box and file chooser.
    QMainWindow& window;
    QSettings& settings;
    // Every import and plan of the window runs through it, off the window's thread.
    BackgroundWork& background;

    // Looked up at each use: tests put their own seam into the window.
    Dialogs& dialogs() const { return *_dialogs; }
    // The console line of MainWindow::log.
    void log(const QString& text) const { _log(text); }
    void show_status(const QString& text, int ms) const { window.statusBar()->showMessage(text, ms); }

 private:
    const std::unique_ptr<Dialogs>& _dialogs;
    LogFn _log;
};
