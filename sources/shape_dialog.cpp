/*
 * Edits a shape parameters record through a form and gives it back through params(). The controls
 * are filled once by load, either from the caller's record or from the stored sizes, and only then
 * connected to update_fields, which keeps the radius and height fields in step with the kind and
 * the equal-sides box. Accepting writes the sizes back to the settings that the next dialog
 * without a record starts from; cancelling leaves them as they were.
 */
#include "shape_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSettings>
#include <QVBoxLayout>
#include <cmath>
#include <string>
#include <string_view>

#include "dialog_buttons.h"
#include "shape_fields.h"
#include "shapes.h"
#include "wheel_guard.h"

namespace sources {

using nlohmann::ordered_json;

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QSettings app_settings() { return QSettings(QStringLiteral("Volmarin"), QStringLiteral("Volmarin")); }

QDoubleSpinBox* number_box(const geometry::NumberField& f) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(qstr(f.key));
    box->setRange(f.min, f.max);
    box->setDecimals(f.decimals);
    box->setSingleStep(f.step);
    box->setSuffix(qstr(f.suffix));
    return box;
}

// A value that does not convert to a number gives the field's default; one that does still goes
// through f.take.
double stored(const QSettings& s, const geometry::NumberField& f) {
    bool ok = false;
    const double v = s.value(qstr(f.key), f.def).toDouble(&ok);
    return ok ? f.take(v) : f.def;
}

// The kind is not among the stored values, so this record always starts with the first of KINDS.
ordered_json stored_params() {
    const QSettings s = app_settings();
    return shape_params(KINDS.front().key, stored(s, SHAPE_W), stored(s, SHAPE_H), stored(s, SHAPE_R));
}

double number_of(const ordered_json& p, const char* key, const geometry::NumberField& f) {
    const auto it = p.find(key);
    return it != p.end() && it->is_number() ? f.take(it->get<double>()) : f.def;
}

// A missing, non-text or unknown kind gives index 0, the rectangle, in line with make_shape_polys,
// which treats whatever is not "ellipse" as a rectangle.
int kind_index(const ordered_json& p) {
    const auto it = p.find("kind");
    for (std::size_t i = 0; it != p.end() && it->is_string() && i < KINDS.size(); ++i)
        if (it->get<std::string>() == KINDS[i].key) return static_cast<int>(i);
    return 0;
}

}  // namespace

ShapeDialog::ShapeDialog(QWidget* parent, const std::optional<ordered_json>& p) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Oblik"));
    cb_kind = new QComboBox;
    // The key travels as item data, so params() and update_fields do not depend on the label
    // shown.
    for (const ShapeKind& k : KINDS) cb_kind->addItem(qstr(k.label), qstr(k.key));
    sp_w = number_box(SHAPE_W);
    sp_h = number_box(SHAPE_H);
    cb_same = new QCheckBox(QStringLiteral("Ista sirina i visina (kvadrat / krug)"));
    sp_r = number_box(SHAPE_R);
    sp_r->setToolTip(QStringLiteral("Zaobluvanje na aglite na pravoagolnikot (0 = ostri agli)."));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Oblik:"), cb_kind);
    form->addRow(QStringLiteral("Sirina:"), sp_w);
    form->addRow(QStringLiteral("Visina:"), sp_h);
    form->addRow(QString(), cb_same);
    form->addRow(QStringLiteral("Zaobleni agli (radius):"), sp_r);
    auto* buttons = ok_cancel_buttons();
    connect(buttons, &QDialogButtonBox::accepted, this, &ShapeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShapeDialog::reject);
    auto* col = new QVBoxLayout(this);
    col->addLayout(form);
    col->addWidget(buttons);
    guard_wheels(this);

    load(p ? *p : stored_params());
    connect(cb_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, &ShapeDialog::update_fields);
    connect(cb_same, &QCheckBox::toggled, this, &ShapeDialog::update_fields);
    connect(sp_w, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ShapeDialog::update_fields);
    // Loading happened before the connections were made, so the enabled states have to be set once
    // by hand.
    update_fields();
}

void ShapeDialog::load(const ordered_json& p) {
    cb_kind->setCurrentIndex(kind_index(p));
    sp_w->setValue(number_of(p, "w", SHAPE_W));
    sp_h->setValue(number_of(p, "h", SHAPE_H));
    sp_r->setValue(number_of(p, "r", SHAPE_R));
    // Compares what the boxes hold after rounding to their decimals, not the record: 50.04 and
    // 50.0 both become 50.0 at one decimal, and the box is ticked.
    cb_same->setChecked(std::abs(sp_w->value() - sp_h->value()) < 1e-06);
}

void ShapeDialog::update_fields() {
    const bool rect = cb_kind->currentData().toString() == qstr(KINDS.front().key);
    sp_r->setEnabled(rect);
    sp_h->setEnabled(!cb_same->isChecked());
    // The height box is not connected to this method, so setting it here does not call back. After
    // unticking, the height stays at the last width copied.
    if (cb_same->isChecked()) sp_h->setValue(sp_w->value());
}

// The radius goes into the record even for an ellipse, where its field is disabled but keeps its
// value.
ordered_json ShapeDialog::params() const {
    const double w = sp_w->value();
    return shape_params(cb_kind->currentData().toString().toStdString(), w, cb_same->isChecked() ? w : sp_h->value(),
                        sp_r->value());
}

// Reads the sizes through params(), so with equal sides ticked the width is stored as the height
// too.
void ShapeDialog::accept() {
    const ordered_json p = params();
    QSettings s = app_settings();
    s.setValue(qstr(SHAPE_W.key), p["w"].get<double>());
    s.setValue(qstr(SHAPE_H.key), p["h"].get<double>());
    s.setValue(qstr(SHAPE_R.key), p["r"].get<double>());
    QDialog::accept();
}

}  // namespace sources
