/*
 * Shows two plain text editors, filled with the given start and end code, above OK and Cancel. The
 * texts are neither checked nor stored here; the caller reads them from start and end.
 */
#include "gcode_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "dialog_buttons.h"

GcodeDialog::GcodeDialog(QWidget* parent, const QString& start_code, const QString& end_code) : QDialog(parent) {
    setWindowTitle("Start / kraj G-kod");
    setModal(true);
    resize(450, 380);
    auto* col = new QVBoxLayout(this);
    col->addWidget(new QLabel("G-kod na pocetok (pr. vklucuvanje na zica so M3 S1000):"));
    // Created without a parent: adding it to the layout makes the dialog its owner.
    start = new QPlainTextEdit(start_code);
    col->addWidget(start);
    col->addWidget(new QLabel("G-kod na kraj (pr. M5 za isklucuvanje):"));
    end = new QPlainTextEdit(end_code);
    col->addWidget(end);
    auto* buttons = ok_cancel_buttons();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    col->addWidget(buttons);
}
