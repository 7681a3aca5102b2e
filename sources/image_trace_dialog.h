// The dialog in which the user traces one image file and gives the shape's width in mm.
#pragma once

#include <QDialog>
#include <QPixmap>

#include "image_trace.h"
#include "trace_fields.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace sources {

class ImageTraceDialog : public QDialog {
    Q_OBJECT
 public:
    // Throws ImageError when the file cannot be read, before anything is shown.
    ImageTraceDialog(QWidget* parent, const QString& path);

    // The latest trace at the latest width, in mm; empty while nothing is traced.
    const geometry::Polys& polys() const { return polys_; }
    // The latest trace in pixels of the traced image, Y up.
    const geometry::Polys& px() const { return px_; }
    // What the fields hold now.
    TraceSettings settings() const;

    void update_trace();
    void update_size();

    void accept() override;

 signals:
    // After every retrace, so that callers and tests can follow the debounced work.
    void traced();

 protected:
    void showEvent(QShowEvent* event) override;

 private:
    void build_form();
    void add_shape_rows(QFormLayout* form);
    void add_number_rows(QFormLayout* form);
    void load_settings();
    void save_settings() const;
    void connect_retrace();
    std::string_view source_key() const;
    void draw_preview();
    void fit_view();

    LoadedImage img_;
    QPixmap picture_;
    geometry::Polys px_;
    geometry::Polys polys_;

    QComboBox* cb_src = nullptr;
    QSlider* sl_thr = nullptr;
    QLabel* lbl_thr = nullptr;
    QCheckBox* cb_inv = nullptr;
    QSpinBox* sp_smooth = nullptr;
    QDoubleSpinBox* sp_speck = nullptr;
    QDoubleSpinBox* sp_width = nullptr;
    QLabel* lbl_size = nullptr;
    QGraphicsScene* scene = nullptr;
    QGraphicsView* view = nullptr;
    QPushButton* b_ok = nullptr;
    QTimer* retrace = nullptr;
};

}  // namespace sources
