/*
 * Builds the shared button pair, replacing Qt's own text on Cancel and leaving the OK text alone.
 */
#include "dialog_buttons.h"

#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* ok_cancel_buttons() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(CANCEL_TEXT));
    return buttons;
}
