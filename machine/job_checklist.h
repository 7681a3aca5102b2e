// The checklist the operator confirms before a job sets the hot wire moving; the window and
// the command line ask exactly the same.
#pragma once

#include <QString>
#include <QStringList>
#include <cmath>

namespace machine {

// Farther than this from the start point, the wire is not at the start: the first move of the
// job would cut a straight line from where it stands.
constexpr double START_TOLERANCE_MM = 0.5;

// The checklist's first line when the wire, last reported at (x, y), is farther than
// START_TOLERANCE_MM from the start point; empty when it is at the start.
inline QString away_from_start(double start_x, double start_y, double x, double y) {
    const double away = std::hypot(x - start_x, y - start_y);
    if (!(away > START_TOLERANCE_MM)) return {};
    return QStringLiteral("⚠ Zicata NE e na start pozicijata: X%1 Y%2 (%3 mm od startot). Prvo pomesti ja.")
        .arg(QString::number(x, 'f', 2), QString::number(y, 'f', 2), QString::number(away, 'f', 1));
}

// The start point is written in the shortest general form, at most six significant digits.
// A warning (away_from_start) comes first when there is one.
inline QString job_checklist(double start_x, double start_y, const QString& warning = {}) {
    QStringList lines{
        QStringLiteral("Pred da pocnes proveri:"),
        QString(),
        QStringLiteral("• Zicata e na start pozicijata (X%1 Y%2), nadvor od stiroporot")
            .arg(QString::number(start_x, 'g', 6), QString::number(start_y, 'g', 6)),
        QStringLiteral("• Stiroporot e pricvrsten i e vo rabotnata povrsina"),
        QStringLiteral("• Zicata e zagreana"),
        QString(),
        QStringLiteral("Da pocne secenjeto?"),
    };
    if (!warning.isEmpty()) lines.prepend(warning);
    return lines.join(u'\n');
}

// The checklist of a cut that continues at a point of its path: where, how far along the
// path, and how far the wire moves to reach it. The wire is hot, so that move cuts too: beyond
// 1 mm the line warns.
inline QString continue_checklist(double x, double y, double percent, double approach) {
    const QString reach = approach > 1.0
                              ? QStringLiteral("⚠ Zicata e %1 mm od patot i do nego kje sece pravo niz stiroporot!")
                              : QStringLiteral("• Zicata e %1 mm od patot");
    return QStringList{
        QStringLiteral("Pred da pocnes proveri:"),
        QString(),
        QStringLiteral("• Prodolzuva od X%1 Y%2 (%3 % od patot)")
            .arg(QString::number(x, 'g', 6), QString::number(y, 'g', 6), QString::number(percent, 'f', 0)),
        reach.arg(approach, 0, 'f', 2),
        QStringLiteral("• Stiroporot e pricvrsten i e vo rabotnata povrsina"),
        QStringLiteral("• Zicata e zagreana"),
        QString(),
        QStringLiteral("Da pocne secenjeto?"),
    }
        .join(u'\n');
}

}  // namespace machine
