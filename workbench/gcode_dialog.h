// The editor of the G-code written before and after every job.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class GcodeDialog : public QDialog {
    Q_OBJECT
 public:
    GcodeDialog(QWidget* parent, const QString& start_code, const QString& end_code);

    QPlainTextEdit* start = nullptr;
    QPlainTextEdit* end = nullptr;
};
