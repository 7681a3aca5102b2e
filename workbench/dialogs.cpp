#include "dialogs.h"

#include <QFileDialog>

#include "app_support.h"
#include "image_trace_dialog.h"
#include "shape_dialog.h"
#include "text_dialog.h"

QStringList Dialogs::open_files(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filters)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filters);
}

QString Dialogs::open_file(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Dialogs::save_file(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void Dialogs::warning(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, APP_NAME, text);
}

void Dialogs::information(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, APP_NAME, text);
}

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button)
{
    return QMessageBox::question(parent, APP_NAME, text, buttons, default_button);
}

std::optional<geometry::Polys> Dialogs::trace_image(QWidget* parent, const QString& path)
{
    sources::ImageTraceDialog dlg(parent, path);
    if (dlg.exec() != QDialog::Accepted || dlg.polys().empty())
        return std::nullopt;
    return dlg.polys();
}

std::optional<ComposeSettings> Dialogs::compose(QWidget* parent, QSettings& settings)
{
    ComposeDialog dlg(parent, settings);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.values();
}

std::optional<TextAnswer> Dialogs::text_dialog(QWidget* parent,
                                               const std::optional<nlohmann::ordered_json>& record)
{
    sources::TextDialogHooks hooks;
    hooks.open_file = [this](QWidget* p, const QString& caption, const QString& dir, const QString& filter) {
        return open_file(p, caption, dir, filter);
    };
    hooks.trace = [this, parent](const std::string& path) {
        return trace_image(parent, QString::fromStdString(path));
    };
    hooks.warning = [](QWidget* p, const QString& title, const QString& text) {
        QMessageBox::warning(p, title, text);
    };
    sources::TextDialog dlg(parent, record, hooks);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return TextAnswer{dlg.polys(), dlg.params()};
}

std::optional<nlohmann::ordered_json> Dialogs::shape_dialog(QWidget* parent)
{
    sources::ShapeDialog dlg(parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.params();
}
