// The "Objekti" box: the document list, placement of new objects, and the property fields
// that show and edit the current object.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "app_support.h"
#include "canvas.h"
#include "cut_settings.h"
#include "cut_job.h"
#include "import.h"
#include "image_trace.h"
#include "main_window.h"

namespace {

constexpr int LIST_MAX_HEIGHT = 90;
constexpr double MIN_SIZE = 1e-9;  // below this a width or height edit cannot scale
constexpr char ROTATE_TIP_TAIL[] = "\nPovekje izbrani objekti se vrtat zaedno, okolu nivniot centar.";

QString image_patterns()
{
    QStringList out;
    for (std::string_view ext : sources::IMAGE_EXT)
        out << "*" + QString::fromLatin1(ext.data(), static_cast<int>(ext.size()));
    return out.join(' ');
}

QString open_filters()
{
    const QString images = image_patterns();
    return QString("Crtezi i sliki (*.svg *.dxf %1);;Crtezi (*.svg *.dxf);;Sliki (%1);;"
                   "Site fajlovi (*.*)")
        .arg(images);
}

// The object's own axis nearest the work area's X axis is sx, unless it is turned near 90°.
bool axes_swapped(double rot_deg)
{
    return std::abs(std::sin(rot_deg * std::numbers::pi / 180.0)) > 0.7;
}

// Scales the object by r along the axis that shows on the work area as width (or height),
// or along both axes when the proportions are kept.
void scale_shown_axis(geometry::CutObject& o, double r, bool along_width, bool keep_ratio)
{
    if (keep_ratio) {
        o.sx *= r;
        o.sy *= r;
        return;
    }
    const bool use_sx = along_width != axes_swapped(o.rot);
    (use_sx ? o.sx : o.sy) *= r;
}

QPushButton* disabled_button(const QString& text, const QString& tip = {})
{
    auto* b = new QPushButton(text);
    b->setToolTip(tip);
    b->setEnabled(false);
    return b;
}

}  // namespace

QGroupBox* MainWindow::_build_objects_box()
{
    auto* box = new QGroupBox("Objekti");
    auto* col = new QVBoxLayout(box);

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
        connect(f, &QDoubleSpinBox::valueChanged, this, &MainWindow::on_prop_changed);

    auto* rot_row = new QHBoxLayout;
    rot_row->addWidget(new QLabel("Rotiraj izbranite:"));
    b_rot_left = disabled_button("↺ 90°", QString("90° nalevo (Ctrl+Shift+R)") + ROTATE_TIP_TAIL);
    b_rot_right = disabled_button("↻ 90°", QString("90° nadesno (Ctrl+R)") + ROTATE_TIP_TAIL);
    b_rot_180 = disabled_button("180°", QString("Prevrti za 180°") + ROTATE_TIP_TAIL);
    for (QPushButton* b : {b_rot_left, b_rot_right, b_rot_180})
        rot_row->addWidget(b);
    col->addLayout(rot_row);

    auto* file_row = new QHBoxLayout;
    auto* b_open = new QPushButton("Otvori...");
    connect(b_open, &QPushButton::clicked, this, &MainWindow::open_files);
    b_mirror_h = disabled_button("Ogledalo ↔", "Prevrti levo-desno (horizontalno)");
    b_mirror_v = disabled_button("Ogledalo ↕", "Prevrti gore-dole (vertikalno)");
    b_duplicate = disabled_button("Dupliraj");
    for (QPushButton* b : {b_open, b_mirror_h, b_mirror_v, b_duplicate})
        file_row->addWidget(b);
    col->addLayout(file_row);

    auto* text_row = new QHBoxLayout;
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
    for (QPushButton* b : {b_add_text, b_edit_text, b_split, b_weld})
        text_row->addWidget(b);
    col->addLayout(text_row);

    auto* last_row = new QHBoxLayout;
    b_compose = disabled_button("Poredi + postament...",
                                "Izbranite objekti (pr. 'I', srce, 'you') gi reda vo ista linija\n"
                                "i gi spojuva so zaednicka greda vo edno parce.");
    auto* b_delete = new QPushButton("Izbrisi");
    connect(b_delete, &QPushButton::clicked, this, &MainWindow::delete_selected);
    b_undo = disabled_button("↶ Vrati", "Vrati go posledniot cekor (Ctrl+Z):\n"
                                        "dodavanje, brisenje, podeli, spoi, poredi, uredi tekst");
    last_row->addWidget(b_compose, 2);
    last_row->addWidget(b_delete, 1);
    last_row->addWidget(b_undo, 1);
    col->addLayout(last_row);

    prop_widgets = {sp_x, sp_y, sp_w, sp_h, sp_rot, b_delete};
    for (QWidget* wdg : prop_widgets)
        wdg->setEnabled(false);

    connect(obj_list, &QListWidget::currentRowChanged, &_view_links,
            [this](int row) { on_list_selection(row); });
    connect(canvas->scene(), &QGraphicsScene::selectionChanged, &_view_links,
            [this] { on_scene_selection(); });

    a_open_files->setEnabled(true);
    connect(a_open_files, &QAction::triggered, this, &MainWindow::open_files);
    a_delete->setEnabled(true);
    connect(a_delete, &QAction::triggered, this, &MainWindow::delete_selected);
    del_shortcut->setEnabled(true);
    connect(del_shortcut, &QShortcut::activated, this, &MainWindow::delete_selected);
    return box;
}

void MainWindow::open_files()
{
    const QStringList files = dialogs->open_files(this, "Otvori crtez ili slika",
                                                  settings.value("last_dir", QString()).toString(),
                                                  open_filters());
    for (const QString& f : files) {
        settings.setValue("last_dir", QFileInfo(f).absolutePath());
        const QString name = QFileInfo(f).fileName();

        if (sources::is_image(f)) {
            std::optional<geometry::Polys> polys;
            try {
                polys = dialogs->trace_image(this, f);
            } catch (const std::exception& ex) {
                dialogs->warning(this, QString("Ne mozam da ja otvoram slikata:\n%1\n\n%2").arg(f, ex.what()));
                continue;
            }
            if (!polys || polys->empty())
                continue;
            geometry::CutObject obj(name.toStdString(), *polys);
            place_new(obj);
            const std::string line = geometry::traced_line(obj.name, obj.size(), obj.base.size());
            add_object(std::move(obj));
            log(QString::fromStdString(line));
            continue;
        }

        geometry::Polys polys;
        try {
            polys = geometry::load_file(f.toStdString());
        } catch (const std::exception& ex) {
            dialogs->warning(this, QString("Ne mozam da go otvoram fajlot:\n%1\n\n%2").arg(f, ex.what()));
            continue;
        }
        if (polys.empty()) {
            dialogs->warning(this, "Vo fajlot nema linii za secenje:\n" + f +
                                       "\n\nAko ima tekst, pretvori go vo pateki "
                                       "(vo Inkscape: Path > Object to Path).");
            continue;
        }
        const int dropped = geometry::last_dropped;
        geometry::CutObject obj(name.toStdString(), polys);
        place_new(obj);
        const std::string line = geometry::imported_line(obj.name, obj.size(), obj.base.size());
        add_object(std::move(obj));
        log(QString::fromStdString(line));
        if (dropped > 0)
            log(QString::fromStdString(geometry::dropped_line(dropped)));
    }
}

void MainWindow::place_new(geometry::CutObject& obj) const
{
    const geometry::CutSettings area = cut->cut_settings();
    geometry::place_new(obj, area.area_w, area.area_h);
}

void MainWindow::add_object(geometry::CutObject obj)
{
    push_undo();
    _add_object(std::move(obj));
}

void MainWindow::_add_object(geometry::CutObject obj)
{
    const QString name = QString::fromStdString(obj.name);
    auto* item = new ObjItem(std::move(obj), [this](ObjItem* it) { on_item_moved(it); });
    canvas->scene()->addItem(item);
    items.push_back(item);
    _updating = true;
    obj_list->addItem(name);
    _updating = false;
    canvas->scene()->clearSelection();
    item->setSelected(true);
    schedule_preview();
}

ObjItem* MainWindow::selected_item() const
{
    const auto it = std::find_if(items.begin(), items.end(), [](const ObjItem* i) { return i->isSelected(); });
    return it == items.end() ? nullptr : *it;
}

void MainWindow::_remove_item(ObjItem* item)
{
    const auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end())
        return;
    const int row = static_cast<int>(it - items.begin());
    items.erase(it);
    // Taking the current row moves the list's current row; that is no choice of the user's.
    _updating = true;
    delete obj_list->takeItem(row);
    _updating = false;
    canvas->scene()->removeItem(item);
    delete item;
}

void MainWindow::delete_selected()
{
    std::vector<ObjItem*> doomed;
    std::copy_if(items.begin(), items.end(), std::back_inserter(doomed), [](const ObjItem* i) { return i->isSelected(); });
    if (doomed.empty())
        return;
    push_undo();
    for (ObjItem* item : doomed)
        _remove_item(item);
    sync_props();
    schedule_preview();
}

void MainWindow::on_item_moved(ObjItem* item)
{
    // The selection frame (a later addition) follows other moved items; the fields follow
    // the current one.
    if (item == selected_item())
        sync_props();
    schedule_preview();
}

void MainWindow::on_scene_selection()
{
    ObjItem* cur = selected_item();
    const auto it = std::find(items.begin(), items.end(), cur);
    _updating = true;
    obj_list->setCurrentRow(cur ? static_cast<int>(it - items.begin()) : -1);
    _updating = false;
    sync_props();
}

void MainWindow::on_list_selection(int row)
{
    if (_updating)
        return;
    canvas->scene()->clearSelection();
    if (row >= 0 && row < static_cast<int>(items.size()))
        items[static_cast<size_t>(row)]->setSelected(true);
}

void MainWindow::sync_props()
{
    _updating = true;
    ObjItem* cur = selected_item();
    for (QWidget* wdg : prop_widgets)
        wdg->setEnabled(cur != nullptr);
    _update_undo_button();
    if (cur) {
        const geometry::CutObject& o = cur->obj;
        const geometry::Point s = o.size();
        sp_x->setValue(o.x);
        sp_y->setValue(o.y);
        sp_w->setValue(s.x);
        sp_h->setValue(s.y);
        sp_rot->setValue(o.rot);
    }
    _updating = false;
}

void MainWindow::on_prop_changed()
{
    ObjItem* cur = selected_item();
    if (_updating || !cur)
        return;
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
    schedule_preview();
}
