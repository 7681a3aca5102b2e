// Number fields and lists that take the mouse wheel only while they have keyboard focus: a
// wheel turned over them on the way down a scrolling panel scrolls the panel and leaves their
// values alone. A click or Tab gives the field focus; from then on the wheel steps it.
#pragma once

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QObject>
#include <QVariant>
#include <QWidget>

class WheelGuard : public QObject {
 public:
    explicit WheelGuard(QWidget* field) : QObject(field) {
        field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(this);
    }

 protected:
    // An ignored wheel event that the filter has taken goes on to the parent widgets, up to
    // the scroll area.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* field = static_cast<QWidget*>(watched);
        if (field->hasFocus()) return false;
        event->ignore();
        return true;
    }
};

// Guards one field; a second call on the same field adds nothing.
inline void guard_wheel(QWidget* field) {
    constexpr char GUARDED[] = "wheel_guarded";
    if (field->property(GUARDED).toBool()) return;
    field->setProperty(GUARDED, true);
    new WheelGuard(field);
}

// Guards every spin box and combo box inside root, root itself included.
inline void guard_wheels(QWidget* root) {
    if (qobject_cast<QAbstractSpinBox*>(root) || qobject_cast<QComboBox*>(root)) guard_wheel(root);
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>()) guard_wheel(box);
    for (QComboBox* box : root->findChildren<QComboBox*>()) guard_wheel(box);
}
