/*
 * Mirrors the objects box's X, Y, width and height fields in a toolbar and turns edits made there
 * into changes of the selection. Each bar field is paired with the box field it stands for, and
 * that pointer tells which quantity is meant. show_selection fills the bar with signals held back;
 * an operator's edit goes through top_changed, to the box's field for one object or to
 * _scale_selection for several. The label, fields and check box exist once build_toolbar has run.
 */
#include "dim_bar.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolBar>

#include "app_support.h"
#include "objects_panel.h"
#include "path_preview.h"
#include "transform_ops.h"

namespace {

constexpr int FIELD_MIN_WIDTH = 105;
constexpr int LABEL_MAX_CHARS = 28;
constexpr int LABEL_KEPT_CHARS = 26;
constexpr char NOTHING_SELECTED[] = "  Izbrano: -  ";

std::vector<const geometry::CutObject*> objects_of(const std::vector<ObjItem*>& sel) {
    std::vector<const geometry::CutObject*> out;
    out.reserve(sel.size());
    for (const ObjItem* item : sel) out.push_back(&item->obj);
    return out;
}

}  // namespace

DimBar::DimBar(ObjectsBox& objects, PathPreview& preview) : _objects(objects), _preview(preview) {}

QToolBar* DimBar::build_toolbar() {
    bar = new QToolBar("Dimenzii");
    bar->setMovable(false);
    dim_label = new QLabel(NOTHING_SELECTED);
    bar->addWidget(dim_label);
    _add_field(bar, "X", _objects.sp_x);
    _add_field(bar, "Y", _objects.sp_y);
    _add_field(bar, "Sirina", _objects.sp_w);
    _add_field(bar, "Visina", _objects.sp_h);
    bar->addWidget(new QLabel("  "));
    top_lock = new QCheckBox("Proporcii");
    top_lock->setToolTip("Zadrzi proporcii pri menuvanje na sirina / visina");
    top_lock->setChecked(_objects.cb_lock->isChecked());
    bar->addWidget(top_lock);
    // The two boxes are one setting shown twice; setting an equal state emits nothing, so
    // the pair does not echo.
    connect(top_lock, &QCheckBox::toggled, _objects.cb_lock, &QCheckBox::setChecked);
    connect(_objects.cb_lock, &QCheckBox::toggled, top_lock, &QCheckBox::setChecked);
    return bar;
}

QDoubleSpinBox* DimBar::_add_field(QToolBar* tb, const QString& name, QDoubleSpinBox* key) {
    tb->addWidget(new QLabel("  " + name + ": "));
    // The range is copied once, here, so a limit changed later on the box's field does not reach
    // the bar. The value is set before the connection below, so building starts no edit.
    QDoubleSpinBox* f = dspin(key->minimum(), key->maximum(), key->value(), 2, " mm", 1);
    f->setMinimumWidth(FIELD_MIN_WIDTH);
    f->setEnabled(false);
    tb->addWidget(f);
    top_spins.emplace_back(key, f);
    connect(f, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, key](double v) { top_changed(key, v); });
    return f;
}

QString DimBar::selection_text(const std::vector<ObjItem*>& sel) {
    if (sel.empty()) return NOTHING_SELECTED;
    QString text =
        sel.size() == 1 ? QString::fromStdString(sel.front()->obj.name) : QString::number(sel.size()) + " objekti";
    // A 40-character name keeps its first 26 and gains three dots, 29 in all; one of exactly 28
    // stays whole.
    if (text.size() > LABEL_MAX_CHARS) text = text.left(LABEL_KEPT_CHARS) + "...";
    return "  " + text + "  ";
}

void DimBar::show_selection(const std::optional<geometry::Box>& box, const std::vector<ObjItem*>& sel) {
    if (!dim_label) return;
    dim_label->setText(selection_text(sel));
    for (const auto& [key, f] : top_spins) {
        // With fewer than two objects the box's field is the source, so it must be up to date
        // before this call.
        double v = key->value();
        if (sel.size() >= 2 && box) {
            if (key == _objects.sp_x) v = box->min_x;
            if (key == _objects.sp_y) v = box->min_y;
            if (key == _objects.sp_w) v = box->max_x - box->min_x;
            if (key == _objects.sp_h) v = box->max_y - box->min_y;
        }
        // Without the blocker setValue would emit valueChanged and top_changed would take a mere
        // display for an edit, scaling several objects and pushing an undo step.
        const QSignalBlocker quiet(f);
        f->setValue(v);
    }
    _has_selection = !sel.empty();
    _enable_fields();
}

void DimBar::set_locked(bool locked) {
    _locked = locked;
    _enable_fields();
}

void DimBar::_enable_fields() {
    for (const auto& spins : top_spins) spins.second->setEnabled(_has_selection && !_locked);
    if (top_lock) top_lock->setEnabled(!_locked);
}

void DimBar::top_changed(QDoubleSpinBox* key, double value) {
    const std::vector<ObjItem*> sel = _objects.selected_items();
    if (sel.empty()) return;
    if (sel.size() == 1) {
        // The box's own change handler applies it, unrecorded like any field edit.
        key->setValue(value);
        return;
    }
    _scale_selection(key, value);
}

void DimBar::_scale_selection(QDoubleSpinBox* key, double value) {
    const std::vector<ObjItem*> sel = _objects.selected_items();
    const std::optional<geometry::Box> box = frame_ops::objects_box(objects_of(sel));
    if (!box) return;
    _objects.push_undo();
    const double w = box->max_x - box->min_x;
    const double h = box->max_y - box->min_y;
    const bool lock = _objects.cb_lock->isChecked();
    // One key matches per call, so the other values stay neutral. For a box 100 wide and 50 high,
    // typing 150 as the width gives fx = 1.5; with the lock on fy is 1.5 too and the height
    // becomes 75.
    double fx = 1.0, fy = 1.0, dx = 0.0, dy = 0.0;
    if (key == _objects.sp_x) dx = value - box->min_x;
    if (key == _objects.sp_y) dy = value - box->min_y;
    // Guards the division: a selection no wider than MIN_EXTENT keeps its factors at 1.
    if (key == _objects.sp_w && w > frame_ops::MIN_EXTENT) {
        fx = value / w;
        if (lock) fy = fx;
    }
    if (key == _objects.sp_h && h > frame_ops::MIN_EXTENT) {
        fy = value / h;
        if (lock) fx = fy;
    }
    for (ObjItem* item : sel) {
        frame_ops::Placement start = frame_ops::placement_of(item->obj);
        // Start and pivot shift by the same amount, so one call serves moves and scaling alike.
        // With the corner at (10, 20) and 25 typed as X, dx is 15 and the pivot (25, 20).
        start.x += dx;
        start.y += dy;
        frame_ops::scale_about(item->obj, start, {box->min_x + dx, box->min_y + dy}, fx, fy);
        item->rebuild();
    }
    _objects.sync_props();
    _preview.schedule_preview();
}
