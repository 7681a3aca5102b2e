// What the programs that take pictures of the workbench share: waiting on the window without
// sleeping blind, a settings store of their own, the dialogs' answers, and saving a picture
// of a widget or of the whole screen. Not a test: the pictures are for a person to look at.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "dialogs.h"
#include "main_window.h"

class QWidget;

namespace shots {

constexpr int WAIT_MS = 20000;

// Runs the event loop until done() holds; false when it still does not after ms.
bool wait_for(const std::function<bool()>& done, int ms = WAIT_MS);
// Lets the window system's last resize and the repaint through: the events of ms, or those
// waiting now.
void settle(int ms);

// Saves the widget as drawn, after settle(settle_ms), or the whole screen with every window on
// it, as a PNG and prints the path; says on stderr when it cannot.
bool save(QWidget& widget, const QString& path, int settle_ms = 400);
bool save_screen(const QString& path);

// The window shown maximised or at the size given, once it is on the screen; says on stderr
// when it never is.
bool show_window(MainWindow& w, std::optional<QSize> size = std::nullopt);
// Whether the window's path is planned and no re-plan is waiting.
bool planned(const MainWindow& w);

// The settings of the run go to a folder of their own, removed at the end: the pictures show
// the defaults, and the operator's own settings are left alone.
class OwnSettings {
 public:
    OwnSettings();
    const QTemporaryDir& dir() const { return dir_; }

 private:
    QTemporaryDir dir_;
};

// The window's dialogs answered without a person: the file choosers give `chosen`, warnings
// go to stderr, and questions are answered with `answer`. With `question_picture` set, the
// next question is shown for real and the screen pictured with it before it is answered.
class ShotDialogs : public Dialogs {
 public:
    QStringList chosen;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QString question_picture;
    bool pictured = false;  // the last question asked to be pictured was
    QString last_question;

    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return chosen; }
    void warning(QWidget*, const QString& text) override;
    void information(QWidget*, const QString&) override {}
    QMessageBox::StandardButton question(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
};

// Puts a ShotDialogs (or a subclass) in the window and hands back the one put there.
template <class Answers = ShotDialogs>
Answers& answer_dialogs(MainWindow& w) {
    auto seam = std::make_unique<Answers>();
    Answers& answers = *seam;
    w.dialogs = std::move(seam);
    return answers;
}

}  // namespace shots
