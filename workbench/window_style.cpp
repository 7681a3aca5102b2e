/*
 * Draws the two toolbar extension icons with QPainter, at 16 and 32 pixels, when Qt asks the style
 * for them, and leaves the other standard icons to the Fusion base style.
 */
#include "window_style.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleFactory>

namespace {

// The "more" chevrons of a tool bar or menu bar too narrow for its entries, pointing right
// (horizontal bar) or down (vertical bar).
QIcon extension_icon(bool horizontal) {
    QIcon icon;
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / 16.0, side / 16.0);
        if (!horizontal) {
            // The chevrons are laid out pointing right on a 16 by 16 grid. The turn maps (x, y) to
            // (-y, x) and the shift brings that back onto the pixmap: the tip (13, 8) ends at (8,
            // 13), pointing down.
            p.translate(16, 0);
            p.rotate(90);
        }
        QPainterPath chevrons;
        for (const double x : {4.0, 9.0}) {
            chevrons.moveTo(x, 4);
            chevrons.lineTo(x + 4, 8);
            chevrons.lineTo(x, 12);
        }
        p.setPen(QPen(QColor(225, 225, 225), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(chevrons);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

// QProxyStyle takes ownership of the style it is given.
WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

QIcon WindowStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
        return extension_icon(icon == SP_ToolBarHorizontalExtensionButton);
    return QProxyStyle::standardIcon(icon, option, widget);
}
