/*
 * Runs the window's modal dialogs and hands back plain results, with an empty one standing for a
 * cancelled dialog. The dialogs built here live on the stack for one call, so their answers are
 * taken out before the method returns. The text dialog gets hooks that lead back into this object,
 * which makes an overridden file chooser or image trace count inside it too.
 */
#include "dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <utility>

#include "app_support.h"
#include "dialog_buttons.h"
#include "image_trace_dialog.h"
#include "shape_dialog.h"
#include "text_dialog.h"

namespace {

// The window's questions answer in the program's language, whatever Qt's translations hold.
constexpr std::pair<QMessageBox::StandardButton, const char*> BUTTON_TEXTS[] = {
    {QMessageBox::Yes, "Da"},           {QMessageBox::No, "Ne"},
    {QMessageBox::Save, "Zacuvaj"},     {QMessageBox::Discard, "Otfrli"},
    {QMessageBox::Cancel, CANCEL_TEXT},
};

void name_buttons(QMessageBox& box) {
    // button() gives null for a button the box does not have, so one table serves every
    // combination.
    for (const auto& [which, text] : BUTTON_TEXTS)
        if (QAbstractButton* b = box.button(which)) b->setText(QString::fromUtf8(text));
}

}  // namespace

QStringList Dialogs::open_files(QWidget* parent, const QString& caption, const QString& dir, const QString& filters) {
    return QFileDialog::getOpenFileNames(parent, caption, dir, filters);
}

QString Dialogs::open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Dialogs::save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void Dialogs::warning(QWidget* parent, const QString& text) { QMessageBox::warning(parent, APP_NAME, text); }

void Dialogs::information(QWidget* parent, const QString& text) { QMessageBox::information(parent, APP_NAME, text); }

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button) {
    // Built by hand because the static QMessageBox::question() leaves no chance to rename the
    // buttons before the box is shown.
    QMessageBox box(QMessageBox::Question, APP_NAME, text, buttons, parent);
    box.setDefaultButton(default_button);
    name_buttons(box);
    box.exec();
    // The answer is the button's standard code, so the renamed text has no part in it.
    return box.standardButton(box.clickedButton());
}

std::optional<geometry::Polys> Dialogs::trace_image(QWidget* parent, const QString& path) {
    sources::ImageTraceDialog dlg(parent, path);
    // Accepting with nothing traced counts as cancelling, so a caller that gets contours never
    // gets an empty set.
    if (dlg.exec() != QDialog::Accepted || dlg.polys().empty()) return std::nullopt;
    return dlg.polys();
}

std::optional<ComposeSettings> Dialogs::compose(QWidget* parent, QSettings& settings) {
    // The dialog writes the settings itself on OK; here the values are just read from its
    // controls, which still exist after exec().
    ComposeDialog dlg(parent, settings);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.values();
}

std::optional<TextAnswer> Dialogs::text_dialog(QWidget* parent, const std::optional<nlohmann::ordered_json>& record,
                                               const sources::ReadContoursFn& read) {
    sources::TextDialogHooks hooks;
    // Calling through this reaches the virtual method, so a subclass's answer is used.
    hooks.open_file = [this](QWidget* p, const QString& caption, const QString& dir, const QString& filter) {
        return open_file(p, caption, dir, filter);
    };
    // Nothing is caught here: an exception from an unreadable image passes on to the text dialog.
    hooks.trace = [this, parent](const std::string& path) { return trace_image(parent, QString::fromStdString(path)); };
    hooks.warning = [](QWidget* p, const QString& title, const QString& text) { QMessageBox::warning(p, title, text); };
    hooks.read = read;
    sources::TextDialog dlg(parent, record, hooks);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // Unlike in trace_image(), the contours are not tested for being empty here.
    return TextAnswer{dlg.polys(), dlg.params()};
}

std::optional<nlohmann::ordered_json> Dialogs::shape_dialog(QWidget* parent) {
    sources::ShapeDialog dlg(parent);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // Gives the parameters alone, not the contours.
    return dlg.params();
}
