#include "toolbar_wrap.h"

#include <QEvent>
#include <QMainWindow>
#include <QToolBar>

namespace {

// What the window's layout puts around and between two toolbars of one row.
constexpr int ROW_GAPS = 16;

}  // namespace

ToolbarWrap::ToolbarWrap(QMainWindow& window, QToolBar& first, QToolBar& second)
    : QObject(&window), _window(window), _first(first), _second(second) {
    window.installEventFilter(this);
    // The selection's name in the dimension bar changes its width.
    second.installEventFilter(this);
    _follow_width();
}

bool ToolbarWrap::eventFilter(QObject* watched, QEvent* event) {
    const bool resized = watched == &_window && event->type() == QEvent::Resize;
    const bool relaid = watched == &_second && event->type() == QEvent::LayoutRequest;
    if (resized || relaid) _follow_width();
    return false;
}

// The decision rests on the widths the toolbars ask for, not on those they get, so a change of
// rows, which changes only the heights, never turns it back.
void ToolbarWrap::_follow_width() {
    const int needed = _first.sizeHint().width() + _second.sizeHint().width() + ROW_GAPS;
    const bool wrap = needed > _window.width();
    if (wrap == _wrapped) return;
    _wrapped = wrap;
    if (wrap)
        _window.insertToolBarBreak(&_second);
    else
        _window.removeToolBarBreak(&_second);
}
