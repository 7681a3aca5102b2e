// Every modal question, message box and file chooser of the window goes through this seam,
// so that tests can answer them without waiting on a real modal dialog.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

#include "compose_dialog.h"
#include "import_file.h"
#include "polyline.h"

class QSettings;
class QWidget;

// What the text dialog gives when accepted: the contours of its latest preview and its record.
struct TextAnswer {
    geometry::Polys polys;
    nlohmann::ordered_json params;
};

class Dialogs {
 public:
    virtual ~Dialogs() = default;

    // File choosers; an empty result (or list) means the user cancelled.
    virtual QStringList open_files(QWidget* parent, const QString& caption, const QString& dir, const QString& filters);
    virtual QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    virtual QString save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

    // Message boxes titled "Volmarin".
    virtual void warning(QWidget* parent, const QString& text);
    virtual void information(QWidget* parent, const QString& text);
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button);

    // The image trace dialog on one image: its contours in mm, or empty when it was cancelled
    // or traced nothing. Throws std::exception when the image cannot be read.
    virtual std::optional<geometry::Polys> trace_image(QWidget* parent, const QString& path);

    // The line-up's settings dialog, reading and on OK writing its keys in `settings`; empty
    // when it was cancelled.
    virtual std::optional<ComposeSettings> compose(QWidget* parent, QSettings& settings);

    // The text dialog opened with the record (the defaults when there is none); empty when it
    // was cancelled. Its file chooser and image trace go through open_file and trace_image, and
    // it reads the drawings it inserts through read.
    virtual std::optional<TextAnswer> text_dialog(QWidget* parent, const std::optional<nlohmann::ordered_json>& record,
                                                  const sources::ReadContoursFn& read);
    // The shape dialog's shape parameters record; empty when it was cancelled.
    virtual std::optional<nlohmann::ordered_json> shape_dialog(QWidget* parent);
};
