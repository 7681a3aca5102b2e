/*
 * Gathers set-up that the window code shares: number fields with a common behaviour, the lookup of
 * shipped files, the project named on the command line and the dark look. The dspin overload for a
 * table row only unpacks the row and forwards to the long one, so both kinds of field act alike.
 */
#include "app_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QPalette>

#include "wheel_guard.h"
#include "window_style.h"

QDoubleSpinBox* dspin(double min, double max, double value, int decimals, const QString& suffix, double step) {
    auto* box = new QDoubleSpinBox;
    // Range and decimals have to be set before the value, because the box clamps and rounds to
    // whatever holds at that moment: with Qt's default maximum of 99.99, a value of 600 set first
    // would end up as 99.99.
    box->setRange(min, max);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    box->setValue(value);
    if (!suffix.isEmpty()) box->setSuffix(suffix);
    box->setKeyboardTracking(false);
    guard_wheel(box);
    return box;
}

QDoubleSpinBox* dspin(const geometry::NumberField& f) {
    return dspin(f.min, f.max, f.def, f.decimals,
                 QString::fromUtf8(f.suffix.data(), static_cast<qsizetype>(f.suffix.size())), f.step);
}

QString resource(const QString& name) {
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    // With the program in /usr/bin, "ikona.ico" gives /usr/share/volmarin/ikona.ico once cleanPath
    // has folded the "..".
    const QString installed = QDir::cleanPath(program.filePath("../share/volmarin/" + name));
    return QFileInfo::exists(installed) ? installed : beside;
}

QString project_argument(const QStringList& args) {
    for (const QString& a : args)
        if (a.endsWith(".vmp", Qt::CaseInsensitive) && QFileInfo(a).isFile()) return a;
    return {};
}

void dark_palette(QApplication& app) {
    // The application takes ownership of the style object, so it is not deleted here.
    app.setStyle(new WindowStyle);
    const QColor text(225, 225, 225);
    const QColor disabled(120, 120, 120);
    QPalette p;
    p.setColor(QPalette::Window, QColor(37, 37, 40));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(28, 28, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(55, 55, 60));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(33, 150, 243));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipBase, QColor(50, 50, 55));
    p.setColor(QPalette::ToolTipText, text);
    // The calls above name no colour group and so fill all three, Disabled included; these
    // overrides must come after them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    // Readable on the dark ground: the command line's hint, the about box's link, and disabled
    // menu entries without the light etched copy that Fusion draws under their text.
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    p.setColor(QPalette::Link, QColor(100, 181, 246));
    p.setColor(QPalette::LinkVisited, QColor(179, 157, 219));
    p.setColor(QPalette::Disabled, QPalette::Light, QColor(37, 37, 40));
    p.setColor(QPalette::Disabled, QPalette::Shadow, QColor(20, 20, 22));
    app.setPalette(p);
}
