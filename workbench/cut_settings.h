// The "Postavki za secenje" box: planning mode, travel line, feed, kerf, start point, dwell,
// return, work area and the start and end G-code. It holds the cut settings record that the
// plan, the project and the settings store go through; the re-plan itself is the preview's.
#pragma once

#include <QGroupBox>
#include <QString>
#include <array>
#include <nlohmann/json.hpp>

#include "cut_fields.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// "m:ss", or "h:mm:ss" from one hour on, rounded to whole seconds (halves to even).
QString fmt_time(double minutes);

class CutBox : public QGroupBox {
    Q_OBJECT
 public:
    CutBox();

    // The settings as the widgets and the two code texts hold them, so the window plans and
    // writes exactly what the command-line cutter does for the same values.
    geometry::CutSettings cut_settings() const;
    // Sets every widget and both code texts. The widgets round and clamp as they always do and
    // fire their connections as usual.
    void set_cut_settings(const geometry::CutSettings& s);

    // The project's "cut" record of the current settings.
    nlohmann::ordered_json _cut_dict() const;
    // Takes a "cut" record on top of the current settings: a missing key, or one of the wrong
    // type, keeps its value; a "mode" that is no mode's key selects the first.
    void _apply_cut(const nlohmann::ordered_json& c);

    // The path statistics under the fields, as rich text.
    void show_info(const QString& text);

    void on_mode_changed();
    void on_area_changed();
    // The start and end G-code dialog; the codes change nothing in the plan.
    void edit_codes();

    QComboBox* cb_mode = nullptr;
    QDoubleSpinBox* sp_margin = nullptr;
    QDoubleSpinBox* sp_feed = nullptr;
    QDoubleSpinBox* sp_kerf = nullptr;
    QDoubleSpinBox* sp_sx = nullptr;
    QDoubleSpinBox* sp_sy = nullptr;
    QDoubleSpinBox* sp_dwell = nullptr;
    QCheckBox* cb_return = nullptr;
    QDoubleSpinBox* sp_aw = nullptr;
    QDoubleSpinBox* sp_ah = nullptr;
    QPushButton* b_codes = nullptr;
    QLabel* lbl_info = nullptr;

    // G-code written before and after every job.
    QString start_code;
    QString end_code;

 signals:
    // A setting the plan depends on changed (the dwell is not one: the estimate takes it at
    // the next re-plan).
    void plan_changed();
    // The work area's size changed; plan_changed follows.
    void area_changed(double w, double h);

 private:
    QDoubleSpinBox* _number(const geometry::NumberField& f) const;
    void _build_fields();
    void _lay_out();
    void _connect_fields();
    void _show_margin_state();

    // The number fields in the order of geometry::CUT_NUMBERS.
    std::array<QDoubleSpinBox*, geometry::CUT_NUMBERS.size()> _numbers{};
};
