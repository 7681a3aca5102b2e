#include "elided_combo.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

// The label is drawn 1 px in from either side of the edit field.
int ElidedComboBox::_field_width(const QStyleOptionComboBox& opt) const {
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString ElidedComboBox::shown_text() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return fontMetrics().elidedText(opt.currentText, Qt::ElideRight, _field_width(opt));
}

// As QComboBox paints itself, with the label's text elided to the field.
void ElidedComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (!isEditable()) opt.currentText = shown_text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}
