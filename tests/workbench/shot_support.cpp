/*
 * Drives a live workbench window by running Qt's event loop in short turns and checking state
 * between them, so the window keeps painting and planning while a caller waits. Widget and screen
 * pictures end in the same PNG writer. A question to be pictured is handled from inside the
 * message box's own event loop, by a timer queued before the box opens.
 */
#include "shot_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace shots {

namespace {

constexpr int SETTLE_MS = 400;

bool save_pixmap(const QPixmap& shot, const QString& path) {
    if (shot.isNull() || !shot.save(path, "PNG")) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool exposed(QWidget* widget) { return widget->windowHandle() && widget->windowHandle()->isExposed(); }

// Once the question box is up: the screen pictured with it, then the answer clicked.
void picture_and_answer(ShotDialogs& answers) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !exposed(box)) {
        // Looks again every 20 ms, since a grab before the box is exposed would miss it.
        QTimer::singleShot(20, [&answers] { picture_and_answer(answers); });
        return;
    }
    settle(SETTLE_MS);
    answers.pictured = save_screen(answers.question_picture);
    // Makes the picture one-shot: the next question is answered without a box unless a new path is
    // set.
    answers.question_picture.clear();
    if (QAbstractButton* b = box->button(answers.answer)) b->click();
}

}  // namespace

bool wait_for(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one met during the last turn of events still
    // counts.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    // The body runs before the time is checked, so settle(0) still handles one round of waiting
    // events.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (t.elapsed() < ms);
}

bool save(QWidget& widget, const QString& path, int settle_ms) {
    settle(settle_ms);
    return save_pixmap(widget.grab(), path);
}

bool save_screen(const QString& path) { return save_pixmap(QGuiApplication::primaryScreen()->grabWindow(0), path); }

bool show_window(MainWindow& w, std::optional<QSize> size) {
    if (size) {
        w.resize(*size);
        w.show();
    } else {
        w.showMaximized();
    }
    if (wait_for([&] { return exposed(&w); })) return true;
    std::fprintf(stderr, "the window was never shown\n");
    return false;
}

bool planned(const MainWindow& w) { return !w.preview->segs.empty() && !w.preview->preview_timer->isActive(); }

OwnSettings::OwnSettings() {
    // The path affects only QSettings objects created later, so this must be constructed before
    // the window.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
}

void ShotDialogs::warning(QWidget*, const QString& text) { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }

QMessageBox::StandardButton ShotDialogs::question(QWidget* parent, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton default_button) {
    last_question = text;
    if (question_picture.isEmpty()) return answer;
    pictured = false;
    // Must be queued first, because the call below returns only once the box is answered.
    QTimer::singleShot(0, [this] { picture_and_answer(*this); });
    return Dialogs::question(parent, text, buttons, default_button);
}

}  // namespace shots
