// The dialog in which the operator writes a text, chooses its font and sizes, inserts symbols
// and drawings, switches the base beam on and watches the contours in a live preview.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "import_file.h"
#include "text_fonts.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QGraphicsPathItem;
class QGraphicsView;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace sources {

class InsertEditor;

// What "Vmetni od fajl..." asks the operator and how it reads the file; tests answer it themselves.
struct TextDialogHooks {
    // The file chooser; an empty name means the operator cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)>
        open_file;
    // The image trace dialog on one image: its contours, or empty when it was cancelled.
    TraceFn trace;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warning;
    // Reads the chosen file, tracing an image through `trace`; without it, the file is read here.
    ReadContoursFn read;
};

// The file dialog, the image trace dialog, a warning box and the reading here.
TextDialogHooks default_text_hooks();

class TextDialog : public QDialog {
    Q_OBJECT
 public:
    // Starts from the default record overlaid with `params`, so that keys a stored record
    // lacks take their defaults.
    TextDialog(QWidget* parent, const std::optional<nlohmann::ordered_json>& params,
               TextDialogHooks hooks = default_text_hooks());
    ~TextDialog() override;

    // The contours of the latest preview, in mm.
    const geometry::Polys& polys() const { return polys_; }
    // The record of the controls; "inserts" holds only the drawings the text still uses.
    nlohmann::ordered_json params() const;

    void insert_symbol(char32_t ch);
    void insert_file();
    void update_preview();

    void accept() override;

    // The record's drawings and every drawing inserted since the dialog opened.
    Inserts inserts;

    InsertEditor* ed = nullptr;
    QPushButton* b_sym = nullptr;
    QPushButton* b_file = nullptr;
    QFontComboBox* cb_font = nullptr;
    QCheckBox* cb_bold = nullptr;
    QCheckBox* cb_italic = nullptr;
    QDoubleSpinBox* sp_height = nullptr;
    QDoubleSpinBox* sp_spacing = nullptr;
    QDoubleSpinBox* sp_line = nullptr;
    QComboBox* cb_align = nullptr;
    QDoubleSpinBox* sp_sym = nullptr;
    QCheckBox* cb_base = nullptr;
    QDoubleSpinBox* sp_bh = nullptr;
    QDoubleSpinBox* sp_bo = nullptr;
    QDoubleSpinBox* sp_bm = nullptr;
    QLabel* lbl_size = nullptr;
    QGraphicsView* view = nullptr;
    QPushButton* b_ok = nullptr;
    QTimer* preview_timer = nullptr;  // single shot, 150 ms: update_preview

 signals:
    // After every regeneration of the preview.
    void previewed();

 protected:
    void showEvent(QShowEvent* event) override;

 private:
    void build_top_row(QVBoxLayout* col);
    void build_editor(QVBoxLayout* col);
    void build_form(QVBoxLayout* col);
    void add_font_rows(QFormLayout* form);
    void add_size_rows(QFormLayout* form);
    void add_base_rows(QFormLayout* form);
    void build_preview(QVBoxLayout* col);
    void load(const nlohmann::ordered_json& p);
    void connect_preview();
    void update_editor_font();
    void update_base_fields();
    std::optional<geometry::Polys> read_drawing(const QString& path);
    void insert_drawing(const QString& path, geometry::Polys polys);
    void show_contours();

    TextDialogHooks hooks_;
    QString family_;  // of the record until the operator picks another font
    geometry::Polys polys_;
    QGraphicsPathItem* path_item_ = nullptr;
};

}  // namespace sources
