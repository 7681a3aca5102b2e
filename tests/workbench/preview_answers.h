// A dialog seam that answers from prepared values and records what the window showed,
// plus the isolated settings every window test of the objects and preview boxes needs.
#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

#include "dialogs.h"

class Answers : public Dialogs {
 public:
    QStringList files;                      // what the open dialog "chooses"
    QString save_path;                      // what the save dialog "chooses"
    std::optional<geometry::Polys> traced;  // the trace dialog's result
    QString trace_error;                    // when set, the trace dialog cannot open the image

    QStringList warnings;
    QStringList infos;
    QString open_dir, open_caption, open_filters;
    QString save_dir, save_caption, save_filter;
    int save_asked = 0;

    QStringList open_files(QWidget*, const QString& caption, const QString& dir, const QString& filters) override {
        open_caption = caption;
        open_dir = dir;
        open_filters = filters;
        return files;
    }
    QString save_file(QWidget*, const QString& caption, const QString& dir, const QString& filter) override {
        ++save_asked;
        save_caption = caption;
        save_dir = dir;
        save_filter = filter;
        return save_path;
    }
    void warning(QWidget*, const QString& text) override { warnings << text; }
    void information(QWidget*, const QString& text) override { infos << text; }
    std::optional<geometry::Polys> trace_image(QWidget*, const QString&) override {
        if (!trace_error.isEmpty()) throw std::runtime_error(trace_error.toStdString());
        return traced;
    }
};

// Points the settings of this process at a temporary folder, never the user's store.
inline void isolate_settings(const QTemporaryDir& dir) {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

inline QString data_file(const QString& name) { return QString(VOLMARIN_TEST_DATA) + "/preview/" + name; }
