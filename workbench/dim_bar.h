// The dimension bar, a toolbar of its own after the window's: what is selected, and the selection's position
// and size. One object is edited through the "Objekti" box's fields; several are moved and
// scaled together about their box's lower-left corner as one undo step.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "polyline.h"

class ObjectsBox;
class ObjItem;
class PathPreview;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QToolBar;

class DimBar : public QObject {
    Q_OBJECT
 public:
    DimBar(ObjectsBox& objects, PathPreview& preview);

    // The bar's toolbar, "Dimenzii", with its label, four fields and "Proporcii", for the
    // window to add and own.
    QToolBar* build_toolbar();
    // Shows the selection (its box, its items in document order) in the label and the fields.
    void show_selection(const std::optional<geometry::Box>& box, const std::vector<ObjItem*>& sel);
    // While locked (a job runs) the fields and "Proporcii" take no edit, whatever is selected.
    void set_locked(bool locked);
    // A field of the bar changed; key is the "Objekti" box's field it stands for.
    void top_changed(QDoubleSpinBox* key, double value);

    // The label's text for a selection: its name, or the count of several objects.
    static QString selection_text(const std::vector<ObjItem*>& sel);

    QToolBar* bar = nullptr;
    QLabel* dim_label = nullptr;
    // Keyed by the "Objekti" box's sp_x, sp_y, sp_w and sp_h, in that order.
    std::vector<std::pair<QDoubleSpinBox*, QDoubleSpinBox*>> top_spins;
    QCheckBox* top_lock = nullptr;

 private:
    QDoubleSpinBox* _add_field(QToolBar* tb, const QString& name, QDoubleSpinBox* key);
    void _scale_selection(QDoubleSpinBox* key, double value);

    void _enable_fields();

    ObjectsBox& _objects;
    PathPreview& _preview;
    bool _locked = false;
    bool _has_selection = false;
};
