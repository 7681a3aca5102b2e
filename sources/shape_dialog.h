// The dialog that chooses a basic shape and its size.
#pragma once

#include <QDialog>
#include <nlohmann/json.hpp>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace sources {

class ShapeDialog : public QDialog {
    Q_OBJECT
 public:
    // Without a record, starts from the stored sizes with a rectangle.
    explicit ShapeDialog(QWidget* parent, const std::optional<nlohmann::ordered_json>& p = std::nullopt);

    // The shape parameters record of the controls; with equal sides ticked the height is the width.
    nlohmann::ordered_json params() const;

    // Stores the width, height and radius, then closes.
    void accept() override;

    QComboBox* cb_kind = nullptr;
    QDoubleSpinBox* sp_w = nullptr;
    QDoubleSpinBox* sp_h = nullptr;
    QCheckBox* cb_same = nullptr;
    QDoubleSpinBox* sp_r = nullptr;

 private:
    void load(const nlohmann::ordered_json& p);
    // The radius only for a rectangle, the height only while the sides may differ.
    void update_fields();
};

}  // namespace sources
