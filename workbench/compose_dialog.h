// The line-up's settings: the gap between the objects and the common beam under them. Read from
// the settings when the dialog opens, written back only when it is accepted.
#pragma once

#include <QDialog>

#include "number_field.h"

class QCheckBox;
class QDoubleSpinBox;
class QSettings;

inline constexpr geometry::NumberField CMP_GAP{"cmp_gap", 10.0, -500, 1000, 1, 1, " mm"};
inline constexpr geometry::NumberField CMP_BH{"cmp_bh", 20.0, 1, 2000, 1, 1, " mm"};
inline constexpr geometry::NumberField CMP_BO{"cmp_bo", 5.0, 0, 500, 1, 1, " mm"};
inline constexpr geometry::NumberField CMP_BM{"cmp_bm", 10.0, -500, 2000, 1, 1, " mm"};
inline constexpr char CMP_BASE_KEY[] = "cmp_base";
inline constexpr bool CMP_BASE_DEFAULT = true;

// What a line-up is asked to do.
struct ComposeSettings {
    double gap = CMP_GAP.def;
    bool base = CMP_BASE_DEFAULT;      // add the beam and join everything into one object
    double base_h = CMP_BH.def;        // beam height below the common line
    double base_overlap = CMP_BO.def;  // how far the beam reaches up into the objects
    double base_margin = CMP_BM.def;   // beam beyond the outer objects on each side
};

class ComposeDialog : public QDialog {
    Q_OBJECT
 public:
    ComposeDialog(QWidget* parent, QSettings& settings);

    // The values the controls hold now.
    ComposeSettings values() const;

    QDoubleSpinBox* sp_gap = nullptr;
    QCheckBox* cb_base = nullptr;
    QDoubleSpinBox* sp_bh = nullptr;
    QDoubleSpinBox* sp_bo = nullptr;
    QDoubleSpinBox* sp_bm = nullptr;

 private:
    void _store();

    QSettings& _settings;
};
