// The checklist the operator confirms before a job sets the hot wire moving; the window and
// the command line ask exactly the same.
#pragma once

#include <QString>
#include <QStringList>

namespace machine {

// The start point is written in the shortest general form, at most six significant digits.
inline QString job_checklist(double start_x, double start_y) {
    return QStringList{
        QStringLiteral("Pred da pocnes proveri:"),
        QString(),
        QStringLiteral("• Zicata e na start pozicijata (X%1 Y%2), nadvor od stiroporot")
            .arg(QString::number(start_x, 'g', 6), QString::number(start_y, 'g', 6)),
        QStringLiteral("• Stiroporot e pricvrsten i e vo rabotnata povrsina"),
        QStringLiteral("• Zicata e zagreana"),
        QString(),
        QStringLiteral("Da pocne secenjeto?"),
    }.join(u'\n');
}

}  // namespace machine
