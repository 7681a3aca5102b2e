#include "objects_panel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include "app_support.h"

namespace {

constexpr int LIST_MAX_HEIGHT = 90;
constexpr double MIN_SIZE = 1e-9;  // below this a width or height edit cannot scale
constexpr char ROTATE_TIP_TAIL[] = "\nPovekje izbrani objekti se vrtat zaedno, okolu nivniot centar.";

// The object's own axis nearest the work area's X axis is sx, unless it is turned near 90°.
bool axes_swapped(double rot_deg) { return std::abs(std::sin(rot_deg * std::numbers::pi / 180.0)) > 0.7; }

// Scales the object by r along the axis that shows on the work area as width (or height),
// or along both axes when the proportions are kept.
void scale_shown_axis(geometry::CutObject& o, double r, bool along_width, bool keep_ratio) {
    if (keep_ratio) {
        o.sx *= r;
        o.sy *= r;
        return;
    }
    const bool use_sx = along_width != axes_swapped(o.rot);
    (use_sx ? o.sx : o.sy) *= r;
}

QPushButton* disabled_button(const QString& text, const QString& tip = {}) {
    auto* b = new QPushButton(text);
    b->setToolTip(tip);
    b->setEnabled(false);
    return b;
}

}  // namespace

ObjectsBox::ObjectsBox(QGraphicsScene& scene, UndoHistory& history)
    : QGroupBox("Objekti"), _scene(scene), _history(history) {
    auto* col = new QVBoxLayout(this);
    _build_fields(col);
    _build_rotate_row(col);
    _build_file_row(col);
    _build_text_row(col);
    _build_last_row(col);
    prop_widgets = {sp_x, sp_y, sp_w, sp_h, sp_rot, b_delete};
    for (QWidget* wdg : prop_widgets) wdg->setEnabled(false);
    connect(obj_list, &QListWidget::currentRowChanged, &_links, [this](int row) { on_list_selection(row); });
    // A click on the current row while several objects are selected makes it the only one.
    connect(obj_list, &QListWidget::itemClicked, &_links, [this](QListWidgetItem* it) {
        if (selected_items().size() > 1) on_list_selection(obj_list->row(it));
    });
}

void ObjectsBox::_build_fields(QVBoxLayout* col) {
    obj_list = new QListWidget;
    obj_list->setMaximumHeight(LIST_MAX_HEIGHT);
    col->addWidget(obj_list);

    auto* form = new QFormLayout;
    sp_x = dspin(-10000, 10000, 0, 2, " mm", 1);
    sp_y = dspin(-10000, 10000, 0, 2, " mm", 1);
    sp_w = dspin(0.01, 10000, 1, 2, " mm", 1);
    sp_h = dspin(0.01, 10000, 1, 2, " mm", 1);
    sp_rot = dspin(-360, 360, 0, 1, " °", 90);
    cb_lock = new QCheckBox("Zadrzi proporcii");
    cb_lock->setChecked(true);
    form->addRow("X:", sp_x);
    form->addRow("Y:", sp_y);
    form->addRow("Sirina:", sp_w);
    form->addRow("Visina:", sp_h);
    form->addRow("Rotacija:", sp_rot);
    form->addRow("", cb_lock);
    col->addLayout(form);
    for (QDoubleSpinBox* f : {sp_x, sp_y, sp_w, sp_h, sp_rot})
        connect(f, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ObjectsBox::on_prop_changed);
}

// The label goes above its buttons when the panel is too narrow for both on one line.
void ObjectsBox::_build_rotate_row(QVBoxLayout* col) {
    auto* buttons = new QHBoxLayout;
    b_rot_left = disabled_button("↺ 90°", QString("90° nalevo (Ctrl+Shift+R)") + ROTATE_TIP_TAIL);
    b_rot_right = disabled_button("↻ 90°", QString("90° nadesno (Ctrl+R)") + ROTATE_TIP_TAIL);
    b_rot_180 = disabled_button("180°", QString("Prevrti za 180°") + ROTATE_TIP_TAIL);
    for (QPushButton* b : {b_rot_left, b_rot_right, b_rot_180}) buttons->addWidget(b);
    auto* row = new QFormLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setRowWrapPolicy(QFormLayout::WrapLongRows);
    row->addRow("Rotiraj izbranite:", buttons);
    col->addLayout(row);
}

void ObjectsBox::_build_file_row(QVBoxLayout* col) {
    auto* row = new QGridLayout;
    b_open = new QPushButton("Otvori...");
    b_mirror_h = disabled_button("Ogledalo ↔", "Prevrti levo-desno (horizontalno)");
    b_mirror_v = disabled_button("Ogledalo ↕", "Prevrti gore-dole (vertikalno)");
    b_duplicate = disabled_button("Dupliraj");
    // Two by two, as the text buttons under them.
    row->addWidget(b_open, 0, 0);
    row->addWidget(b_duplicate, 0, 1);
    row->addWidget(b_mirror_h, 1, 0);
    row->addWidget(b_mirror_v, 1, 1);
    col->addLayout(row);
}

void ObjectsBox::_build_text_row(QVBoxLayout* col) {
    auto* row = new QGridLayout;
    b_add_text = disabled_button("Dodadi tekst...");
    b_edit_text = disabled_button("Uredi tekst...", "Ili dvoen klik na tekstot");
    b_split = disabled_button("Podeli", "Podeli go objektot na posebni delovi (kako 'Break Apart' vo Corel)");
    auto* split_menu = new QMenu(b_split);
    for (const char* entry : {"Na redovi", "Na zborovi", "Na bukvi", "Na delovi (posebni parcinja)"})
        split_menu->addAction(entry)->setEnabled(false);
    b_split->setMenu(split_menu);
    b_weld = disabled_button("Spoi",
                             "Gi spojuva izbranite objekti vo edno parce (kako 'Weld' vo Corel).\n"
                             "Izberi gi so Ctrl + klik ili so vlecenje pravoagolnik.");
    // Two by two: four in a row are cut short in a narrow panel.
    row->addWidget(b_add_text, 0, 0);
    row->addWidget(b_edit_text, 0, 1);
    row->addWidget(b_split, 1, 0);
    row->addWidget(b_weld, 1, 1);
    col->addLayout(row);
}

void ObjectsBox::_build_last_row(QVBoxLayout* col) {
    auto* row = new QGridLayout;
    b_compose = disabled_button("Poredi + postament...",
                                "Izbranite objekti (pr. 'I', srce, 'you') gi reda vo ista linija\n"
                                "i gi spojuva so zaednicka greda vo edno parce.");
    b_delete = new QPushButton("Izbrisi");
    connect(b_delete, &QPushButton::clicked, this, &ObjectsBox::delete_selected);
    b_undo = disabled_button("↶ Vrati",
                             "Vrati go posledniot cekor (Ctrl+Z):\n"
                             "dodavanje, brisenje, podeli, spoi, poredi, uredi tekst");
    // The line-up takes a row of its own: beside the other two it is cut short in a narrow panel.
    row->addWidget(b_compose, 0, 0, 1, 2);
    row->addWidget(b_delete, 1, 0);
    row->addWidget(b_undo, 1, 1);
    col->addLayout(row);
}

UndoHistory::Snapshot ObjectsBox::_snapshot() const {
    UndoHistory::Snapshot objects;
    objects.reserve(items.size());
    for (const ObjItem* item : items) objects.push_back(item->obj);
    return objects;
}

void ObjectsBox::push_undo() {
    _history.push(_snapshot());
    _update_undo_button();
}

void ObjectsBox::_update_undo_button() { b_undo->setEnabled(!_history.empty()); }

void ObjectsBox::add_object(geometry::CutObject obj) {
    push_undo();
    _add_object(std::move(obj));
}

void ObjectsBox::_add_object(geometry::CutObject obj) {
    ObjItem* item = _put_item(std::move(obj));
    _scene.clearSelection();
    item->setSelected(true);
    emit changed();
}

// Selecting each object in turn would walk the whole list once per object.
void ObjectsBox::_add_objects(std::vector<geometry::CutObject> objects) {
    _scene.clearSelection();
    for (geometry::CutObject& obj : objects) _put_item(std::move(obj));
    emit changed();
}

ObjItem* ObjectsBox::_put_item(geometry::CutObject obj) {
    const QString name = QString::fromStdString(obj.name);
    auto* item = new ObjItem(
        std::move(obj), [this](ObjItem* it) { on_item_moved(it); },
        [this](ObjItem* it) {
            if (on_double_click) on_double_click(it);
        });
    _scene.addItem(item);
    items.push_back(item);
    _updating = true;
    obj_list->addItem(name);
    _updating = false;
    return item;
}

ObjItem* ObjectsBox::selected_item() const {
    const auto it = std::find_if(items.begin(), items.end(), [](const ObjItem* i) { return i->isSelected(); });
    return it == items.end() ? nullptr : *it;
}

std::vector<ObjItem*> ObjectsBox::selected_items() const {
    std::vector<ObjItem*> sel;
    std::copy_if(items.begin(), items.end(), std::back_inserter(sel), [](const ObjItem* i) { return i->isSelected(); });
    return sel;
}

void ObjectsBox::_remove_item(ObjItem* item) {
    const auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) return;
    const int row = static_cast<int>(it - items.begin());
    items.erase(it);
    // Taking the current row moves the list's current row; that is no choice of the user's.
    _updating = true;
    delete obj_list->takeItem(row);
    _updating = false;
    _scene.removeItem(item);
    delete item;
}

void ObjectsBox::_remove_all() {
    const std::vector<ObjItem*> all = std::exchange(items, {});
    _updating = true;
    obj_list->clear();
    _updating = false;
    // Each item taken out of the scene's spatial index costs time that grows with the document,
    // so the index goes first; newest first, each item is the last of the scene's own lists.
    const QGraphicsScene::ItemIndexMethod index = _scene.itemIndexMethod();
    _scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        _scene.removeItem(*it);
        delete *it;
    }
    _scene.setItemIndexMethod(index);
}

void ObjectsBox::delete_selected() {
    std::vector<ObjItem*> doomed;
    std::copy_if(items.begin(), items.end(), std::back_inserter(doomed),
                 [](const ObjItem* i) { return i->isSelected(); });
    if (doomed.empty()) return;
    push_undo();
    for (ObjItem* item : doomed) _remove_item(item);
    sync_props();
    emit changed();
}

void ObjectsBox::clear_selection() { _scene.clearSelection(); }

void ObjectsBox::on_item_moved(ObjItem* item) {
    // The fields follow the current item (and the frame follows them); the frame follows the others.
    if (item == selected_item())
        sync_props();
    else
        emit other_item_moved();
    emit changed();
}

// The scene reports each item's change; the list and the fields follow once, at the end.
void ObjectsBox::select_items(const std::vector<ObjItem*>& chosen) {
    _selecting = true;
    for (ObjItem* item : chosen) item->setSelected(true);
    _selecting = false;
    on_scene_selection();
}

void ObjectsBox::on_scene_selection() {
    if (_selecting) return;
    _updating = true;
    _show_selection_in_list(selected_item());
    _updating = false;
    sync_props();
}

void ObjectsBox::_show_selection_in_list(const ObjItem* cur) {
    const auto it = std::find(items.begin(), items.end(), cur);
    obj_list->setCurrentRow(cur ? static_cast<int>(it - items.begin()) : -1);
    if (!cur) obj_list->clearSelection();
    // Through the selection model: the list's single selection would let one row be selected.
    // In one call, with a range for each run of selected rows: row by row, each call merges
    // into the whole selection so far.
    QItemSelection selected;
    for (std::size_t i = 0; i < items.size();) {
        if (!items[i]->isSelected()) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < items.size() && items[i]->isSelected()) ++i;
        selected.select(row_index(first), row_index(i - 1));
    }
    obj_list->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
}

QModelIndex ObjectsBox::row_index(std::size_t row) const { return obj_list->model()->index(static_cast<int>(row), 0); }

CopyNames ObjectsBox::copy_names() const {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const ObjItem* item : items) names.push_back(item->obj.name);
    return CopyNames(names);
}

std::string ObjectsBox::copy_name(const std::string& name) const { return copy_names().take(name); }

// An empty field says that there is no current object; the numbers left in it were another's.
void ObjectsBox::_blank_fields() {
    for (QDoubleSpinBox* f : {sp_x, sp_y, sp_w, sp_h, sp_rot})
        if (auto* edit = f->findChild<QLineEdit*>()) edit->clear();
}

void ObjectsBox::on_list_selection(int row) {
    if (_updating) return;
    _scene.clearSelection();
    if (row >= 0 && row < static_cast<int>(items.size())) items[static_cast<size_t>(row)]->setSelected(true);
}

void ObjectsBox::enable_with_current(QWidget* widget) {
    prop_widgets.push_back(widget);
    widget->setEnabled(selected_item() != nullptr);
}

void ObjectsBox::enable_with_several(QWidget* widget) {
    multi_widgets.push_back(widget);
    widget->setEnabled(selected_items().size() >= 2);
}

void ObjectsBox::sync_props() {
    emit props_synced();
    _updating = true;
    ObjItem* cur = selected_item();
    for (QWidget* wdg : prop_widgets) wdg->setEnabled(cur != nullptr);
    const bool several = selected_items().size() >= 2;
    for (QWidget* wdg : multi_widgets) wdg->setEnabled(several);
    _update_undo_button();
    if (cur) {
        const geometry::CutObject& o = cur->obj;
        const geometry::Point s = o.size();
        sp_x->setValue(o.x);
        sp_y->setValue(o.y);
        sp_w->setValue(s.x);
        sp_h->setValue(s.y);
        sp_rot->setValue(o.rot);
    } else {
        _blank_fields();
    }
    _updating = false;
}

void ObjectsBox::on_prop_changed() {
    ObjItem* cur = selected_item();
    if (_updating || !cur) return;
    geometry::CutObject& o = cur->obj;
    const QObject* field = sender();
    const geometry::Point s = o.size();
    if (field == sp_x)
        o.x = sp_x->value();
    else if (field == sp_y)
        o.y = sp_y->value();
    else if (field == sp_rot)
        o.rot = sp_rot->value();
    else if (field == sp_w && s.x > MIN_SIZE)
        scale_shown_axis(o, sp_w->value() / s.x, true, cb_lock->isChecked());
    else if (field == sp_h && s.y > MIN_SIZE)
        scale_shown_axis(o, sp_h->value() / s.y, false, cb_lock->isChecked());
    cur->rebuild();
    sync_props();
    emit changed();
}
