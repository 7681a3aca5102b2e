/*
 * Asks for the numbers of a line-up. The constructor fills the controls from the stored settings,
 * and OK saves them before the dialog closes. Each number's NumberField supplies the key for both
 * reading and writing, so the two cannot drift apart. values() reads the controls as they stand,
 * and _store() saves that same record.
 */
#include "compose_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include "app_support.h"
#include "dialog_buttons.h"

namespace {

// The length is passed along because the key is not assumed to end in a zero byte.
QString key_of(const geometry::NumberField& f) {
    return QString::fromLatin1(f.key.data(), static_cast<qsizetype>(f.key.size()));
}

// A field of the row with the value the settings hold, as the field rounds and clamps it.
QDoubleSpinBox* stored_field(const geometry::NumberField& f, const QSettings& settings) {
    QDoubleSpinBox* box = dspin(f);
    box->setValue(f.take(settings.value(key_of(f), f.def).toDouble()));
    return box;
}

}  // namespace

ComposeDialog::ComposeDialog(QWidget* parent, QSettings& settings) : QDialog(parent), _settings(settings) {
    setWindowTitle("Poredi vo red + postament");
    auto* col = new QVBoxLayout(this);
    auto* intro = new QLabel(
        "Izbranite objekti (pr. tekst 'I', znak srce, tekst 'you') se redat levo -> desno, se poramnuvaat na "
        "ista linija i se spojuvaat so zaednicka greda vo edno parce.");
    intro->setWordWrap(true);
    col->addWidget(intro);

    sp_gap = stored_field(CMP_GAP, settings);
    sp_gap->setToolTip("Rastojanie megju objektite. Negativno = se preklopuvaat.");
    cb_base = new QCheckBox("Dodaj postament i spoi vo edno parce");
    cb_base->setChecked(settings.value(CMP_BASE_KEY, CMP_BASE_DEFAULT).toBool());
    sp_bh = stored_field(CMP_BH, settings);
    sp_bo = stored_field(CMP_BO, settings);
    sp_bo->setToolTip("Kolku gredata vleguva vo dolniot del na objektite, za da se spojat.");
    sp_bm = stored_field(CMP_BM, settings);

    auto* form = new QFormLayout;
    form->addRow("Rastojanie megju objektite:", sp_gap);
    form->addRow(cb_base);
    form->addRow("Visina na gredata:", sp_bh);
    form->addRow("Preklop so objektite:", sp_bo);
    form->addRow("Dodatok levo/desno:", sp_bm);
    col->addLayout(form);
    // The box was checked before these connections exist, so the first state has to be set by
    // hand. A disabled field keeps its number, and values() still returns it.
    for (QDoubleSpinBox* f : {sp_bh, sp_bo, sp_bm}) {
        f->setEnabled(cb_base->isChecked());
        connect(cb_base, &QCheckBox::toggled, f, &QWidget::setEnabled);
    }

    auto* buttons = ok_cancel_buttons();
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        _store();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    col->addWidget(buttons);
}

ComposeSettings ComposeDialog::values() const {
    // The order must follow the members of ComposeSettings: the last three are all doubles, so a
    // swapped pair would still compile.
    return {sp_gap->value(), cb_base->isChecked(), sp_bh->value(), sp_bo->value(), sp_bm->value()};
}

void ComposeDialog::_store() {
    const ComposeSettings v = values();
    _settings.setValue(key_of(CMP_GAP), v.gap);
    _settings.setValue(CMP_BASE_KEY, v.base);
    _settings.setValue(key_of(CMP_BH), v.base_h);
    _settings.setValue(key_of(CMP_BO), v.base_overlap);
    _settings.setValue(key_of(CMP_BM), v.base_margin);
}
