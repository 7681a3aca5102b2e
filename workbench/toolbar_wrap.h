// Two toolbars of the window's top row: the second stands beside the first while the window is
// wide enough for both at their full size, and on a row of its own below it when not, so that
// neither hides its widgets behind an extension button.
#pragma once

#include <QObject>

class QEvent;
class QMainWindow;
class QToolBar;

class ToolbarWrap : public QObject {
 public:
    // Both toolbars are in the window's top area, the second after the first; the window owns
    // the wrap.
    ToolbarWrap(QMainWindow& window, QToolBar& first, QToolBar& second);

    // Whether the second toolbar is on a row of its own.
    bool wrapped() const { return _wrapped; }

 protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

 private:
    void _follow_width();

    QMainWindow& _window;
    QToolBar& _first;
    QToolBar& _second;
    bool _wrapped = false;
};
