#pragma once
// The toolkit shim: the program is written once, against Qt 6, and this header evens out what
// Qt 5.15 does differently, so that the same sources build against either. The launcher links
// no Qt and does not include this header.
//
// What needs nothing here: QAction and QShortcut are included as <QAction> and <QShortcut> in
// both (Qt 5 keeps them in Qt Widgets, which every user of them links); exec() is the same
// member of QDialog, QMenu and QMessageBox and the same static of the application classes;
// the Qt 5 modules are linked under their Qt 6 target names (see the top CMakeLists.txt).
// Signals that Qt 5 overloads with a QString argument are named with qOverload, which reads
// the same in both.

#include <QCoreApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointF>
#include <QWheelEvent>
#include <QtGlobal>

namespace qtcompat {

// True when the program is built on (and so runs on) Qt 6.
inline constexpr bool QT6 = QT_VERSION_MAJOR >= 6;

// To be called before the application object is made. Qt 6 always scales for high pixel
// densities; Qt 5 does so only when asked, and only before the application exists.
inline void prepare_application() {
#if QT_VERSION_MAJOR < 6
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}

// The event's position in widget coordinates, with fractions.
inline QPointF position(const QMouseEvent* event) {
#if QT_VERSION_MAJOR >= 6
    return event->position();
#else
    return event->localPos();
#endif
}

// Qt 5.15 already has the wheel's position() (its older posF() is deprecated there).
inline QPointF position(const QWheelEvent* event) { return event->position(); }

// Qt's limit, in megabytes, on the memory of one decoded image; 0 means none. Qt 5 has no such
// limit, so there it is 0 and setting it does nothing.
inline int image_allocation_limit() {
#if QT_VERSION_MAJOR >= 6
    return QImageReader::allocationLimit();
#else
    return 0;
#endif
}

inline void set_image_allocation_limit([[maybe_unused]] int mb) {
#if QT_VERSION_MAJOR >= 6
    QImageReader::setAllocationLimit(mb);
#endif
}

}  // namespace qtcompat
