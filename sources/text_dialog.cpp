/*
 * Drives the text dialog: a parameters record fills the controls, the controls are read back into
 * a record, and that record is turned into the contours of the preview. The constructor builds the
 * widgets, loads the record and only then connects the signals. From then on an edit restarts a
 * single-shot timer whose timeout runs update_preview, which rebuilds polys_ and has show_contours
 * refresh the drawing, the size label and the OK button. A drawing read from a file gets a
 * character of its own in the inserts map; the text holds that character and the map its contours.
 */
#include "text_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

#include "dialog_buttons.h"
#include "image_trace.h"
#include "image_trace_dialog.h"
#include "insert_editor.h"
#include "symbol_menu.h"
#include "text_fields.h"
#include "text_tool.h"
#include "wheel_guard.h"

namespace sources {

using nlohmann::ordered_json;

namespace {

// Quiet time after the last edit before the contours are regenerated: edits at 0, 100 and 200 ms
// cause a single update at 350 ms.
constexpr int PREVIEW_MS = 150;
constexpr int EDITOR_MAX_H = 90;
constexpr int EDITOR_POINTS = 16;
constexpr int PREVIEW_MIN_H = 220;
const char* const TITLE = "Tekst";

// Passes the length along because a string_view need not end in a zero byte.
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QSettings app_settings() { return QSettings(QStringLiteral("Volmarin"), QStringLiteral("Volmarin")); }

// The box comes back without a parent and without its default value: the form layout it is added
// to gives it a parent, and load() sets the value. For TEXT_LINE it runs from 50 to 400 in whole
// steps of 1 with the suffix " %".
QDoubleSpinBox* number_box(const geometry::NumberField& f, const char* tip = nullptr) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(qstr(f.key));
    box->setRange(f.min, f.max);
    box->setDecimals(f.decimals);
    box->setSingleStep(f.step);
    box->setSuffix(qstr(f.suffix));
    if (tip) box->setToolTip(QString::fromUtf8(tip));
    return box;
}

// A stored record's value, or the default when it is missing or of another type.
double number_of(const ordered_json& p, const geometry::NumberField& f) {
    const auto it = p.find(std::string(f.key));
    return it != p.end() && it->is_number() ? f.take(it->get<double>()) : f.def;
}

// Only a JSON boolean counts, so a stored 1 or "true" gives the default.
bool flag_of(const ordered_json& p, const char* key, bool def) {
    const auto it = p.find(key);
    return it != p.end() && it->is_boolean() ? it->get<bool>() : def;
}

std::string string_of(const ordered_json& p, const char* key, std::string_view def) {
    const auto it = p.find(key);
    return it != p.end() && it->is_string() ? it->get<std::string>() : std::string(def);
}

// Any value but centre and right is left.
int align_of(const ordered_json& p) {
    // The value is compared as long long before it is narrowed: 4294967297 cut to 32 bits would
    // read as 1, centre, but here it gives 0. A 2.0 stored as a floating-point number is not an
    // integer and gives 0 too.
    const auto it = p.find("align");
    if (it == p.end() || !it->is_number_integer()) return 0;
    const auto v = it->get<long long>();
    return v == 1 || v == 2 ? static_cast<int>(v) : 0;
}

// Each point becomes an [x, y] pair inside its line's array, the shape that inserts_from_json
// reads back.
ordered_json polys_json(const geometry::Polys& polys) {
    ordered_json out = ordered_json::array();
    for (const geometry::Polyline& p : polys) {
        ordered_json line = ordered_json::array();
        for (const geometry::Point& q : p) line.push_back({q.x, q.y});
        out.push_back(std::move(line));
    }
    return out;
}

// The drawings the text uses, keyed by their one-character strings.
ordered_json used_inserts(const Inserts& inserts, std::u32string_view text) {
    ordered_json out = ordered_json::object();
    for (const auto& [ch, rec] : inserts) {
        // A drawing whose character was deleted from the text stays in the dialog's map but is
        // kept out of the record.
        if (text.find(ch) == std::u32string_view::npos) continue;
        out[to_utf8(std::u32string(1, ch))] = {{"name", rec.name}, {"polys", polys_json(rec.polys)}};
    }
    return out;
}

// The drawing moved so that its box starts at (0, 0), every coordinate to 3 decimals.
geometry::Polys at_origin(geometry::Polys polys) {
    // The box is taken before any point moves, since the loop overwrites the coordinates it was
    // measured from. With a lower-left corner at (12.3456, -5), the point (20, 0) becomes (7.654,
    // 5).
    const geometry::Box b = geometry::bbox(polys);
    auto round3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    for (geometry::Polyline& p : polys)
        for (geometry::Point& q : p) q = {round3(q.x - b.min_x), round3(q.y - b.min_y)};
    return polys;
}

QString insert_filter() {
    QStringList patterns{QStringLiteral("*.svg"), QStringLiteral("*.dxf")};
    // Only an asterisk is put in front, so the entries of IMAGE_EXT have to bring their own dot.
    for (std::string_view ext : IMAGE_EXT) patterns << QStringLiteral("*") + qstr(ext);
    return QStringLiteral("Crtezi i sliki (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

// Subpaths are not closed here: a ring looks closed only because its last point repeats its first.
// An empty polyline is skipped because it has no front() to move to.
QPainterPath open_path(const geometry::Polys& polys) {
    QPainterPath path;
    for (const geometry::Polyline& p : polys) {
        if (p.empty()) continue;
        path.moveTo(p.front().x, p.front().y);
        for (std::size_t i = 1; i < p.size(); ++i) path.lineTo(p[i].x, p[i].y);
    }
    return path;
}

// A box from (-2.5, 0) to (97.5, 20) reads "Golemina: 100.0 x 20.0 mm".
QString size_text(const geometry::Box& b) {
    return QStringLiteral("Golemina: ") + QString::number(b.max_x - b.min_x, 'f', 1) + QStringLiteral(" x ") +
           QString::number(b.max_y - b.min_y, 'f', 1) + QStringLiteral(" mm");
}

// Accepting the dialog without contours gives the same empty result as cancelling it. The active
// window serves as parent because the trace hook is handed only a path.
std::optional<geometry::Polys> trace_in_dialog(const std::string& path) {
    ImageTraceDialog dlg(QApplication::activeWindow(), QString::fromStdString(path));
    if (dlg.exec() != QDialog::Accepted || dlg.polys().empty()) return std::nullopt;
    return dlg.polys();
}

}  // namespace

TextDialogHooks default_text_hooks() {
    TextDialogHooks h;
    h.open_file = [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    h.trace = trace_in_dialog;
    h.warning = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text);
    };
    h.read = [](const std::string& path, const TraceFn& trace) { return std::optional(read_contours(path, trace)); };
    return h;
}

// The order of the steps matters. load() writes into widgets that the builders must have created,
// and it has to run before connect_preview(), or setting the font box could replace the record's
// family_ through the currentFontChanged slot. The last call fills polys_ and the OK button at
// once instead of after the timer delay.
TextDialog::TextDialog(QWidget* parent, const std::optional<ordered_json>& params, TextDialogHooks hooks)
    : QDialog(parent), hooks_(std::move(hooks)) {
    setWindowTitle(QString::fromUtf8(TITLE));
    resize(560, 740);
    preview_timer = new QTimer(this);
    preview_timer->setObjectName(QStringLiteral("preview_timer"));
    preview_timer->setSingleShot(true);
    preview_timer->setInterval(PREVIEW_MS);
    connect(preview_timer, &QTimer::timeout, this, &TextDialog::update_preview);

    auto* col = new QVBoxLayout(this);
    build_top_row(col);
    build_editor(col);
    build_form(col);
    build_preview(col);
    guard_wheels(this);

    ordered_json start = DEFAULT_PARAMS;
    // Missing or non-object params leave the defaults untouched; otherwise each given key replaces
    // its default, and load() deals with values of a wrong type.
    if (params && params->is_object())
        for (const auto& [key, value] : params->items()) start[key] = value;
    load(start);
    connect_preview();
    update_preview();
}

TextDialog::~TextDialog() = default;

void TextDialog::build_top_row(QVBoxLayout* col) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Tekst (moze i vo poveke redovi):")));
    row->addStretch(1);
    b_sym = new QPushButton(QStringLiteral("Simboli"));
    b_sym->setToolTip(
        QStringLiteral("Vmetni znak (srce, zvezda, snegulka...) kade e kursorot.\n"
                       "So postament, znakot ostanuva na istata greda."));
    b_sym->setMenu(make_symbol_menu(b_sym, [this](char32_t ch) { insert_symbol(ch); }));
    b_file = new QPushButton(QStringLiteral("Vmetni od fajl..."));
    b_file->setToolTip(
        QStringLiteral("Vmetni znak od SVG ili DXF fajl (srce, logo...) kade e kursorot.\n"
                       "Znakot e visok kolku golema bukva (se menuva so 'Golemina na simbolite')\n"
                       "i so postament ostanuva na istata greda."));
    connect(b_file, &QPushButton::clicked, this, &TextDialog::insert_file);
    row->addWidget(b_sym);
    row->addWidget(b_file);
    col->addLayout(row);
}

void TextDialog::build_editor(QVBoxLayout* col) {
    ed = new InsertEditor;
    ed->setObjectName(QStringLiteral("ed"));
    ed->setMaximumHeight(EDITOR_MAX_H);
    col->addWidget(ed);
}

void TextDialog::build_form(QVBoxLayout* col) {
    auto* form = new QFormLayout;
    add_font_rows(form);
    add_size_rows(form);
    add_base_rows(form);
    col->addLayout(form);
    auto* hint =
        new QLabel(QStringLiteral("Sovet: so negativno rastojanie bukvite se dopiraat i se secat kako edno parce."));
    hint->setObjectName(QStringLiteral("lbl_hint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#9e9e9e;"));
    col->addWidget(hint);
}

void TextDialog::add_font_rows(QFormLayout* form) {
    cb_font = new QFontComboBox;
    form->addRow(QStringLiteral("Font:"), cb_font);
    cb_bold = new QCheckBox(QStringLiteral("Zadebeleno"));
    cb_italic = new QCheckBox(QStringLiteral("Zakoseno"));
    auto* styles = new QHBoxLayout;
    styles->addWidget(cb_bold);
    styles->addWidget(cb_italic);
    form->addRow(QString(), styles);
}

void TextDialog::add_size_rows(QFormLayout* form) {
    sp_height = number_box(TEXT_HEIGHT);
    form->addRow(QStringLiteral("Visina na golema bukva:"), sp_height);
    sp_spacing = number_box(TEXT_SPACING, "Negativna vrednost gi preklopuva bukvite, pa se secat kako edno parce.");
    form->addRow(QStringLiteral("Rastojanie megju bukvi:"), sp_spacing);
    sp_line = number_box(TEXT_LINE);
    form->addRow(QStringLiteral("Prored:"), sp_line);
    cb_align = new QComboBox;
    // The position in ALIGN_NAMES becomes the combo index, and that index is what the record
    // stores under "align"; reordering the names would change the meaning of stored records.
    for (std::string_view name : ALIGN_NAMES) cb_align->addItem(qstr(name));
    form->addRow(QStringLiteral("Poramnuvanje:"), cb_align);
    sp_sym = number_box(TEXT_SYM_SCALE, "Golemina na simbolite (srce, zvezda, snegulka...) vo odnos na bukvite.");
    form->addRow(QStringLiteral("Golemina na simbolite:"), sp_sym);
}

void TextDialog::add_base_rows(QFormLayout* form) {
    cb_base = new QCheckBox(QStringLiteral("Postament: zaednicka greda pod bukvite"));
    form->addRow(cb_base);
    sp_bh = number_box(TEXT_BASE_H);
    form->addRow(QStringLiteral("Visina na gredata:"), sp_bh);
    sp_bo = number_box(TEXT_BASE_OVERLAP, "Kolku gredata vleguva vo dolniot del na bukvite, za da se spojat.");
    form->addRow(QStringLiteral("Preklop so bukvite:"), sp_bo);
    sp_bm = number_box(TEXT_BASE_MARGIN);
    form->addRow(QStringLiteral("Dodatok levo/desno:"), sp_bm);
}

void TextDialog::build_preview(QVBoxLayout* col) {
    // A view does not own its scene, so the dialog is made the scene's parent. The scene in turn
    // owns path_item_, which show_contours() refills rather than replaces.
    auto* scene = new QGraphicsScene(this);
    QPen pen{QColor(Qt::cyan)};
    pen.setWidthF(1.5);
    // A cosmetic pen keeps its 1.5 pixel width at whatever scale fitInView picks; otherwise lines
    // would thicken and thin with the size of the text.
    pen.setCosmetic(true);
    path_item_ = scene->addPath(QPainterPath(), pen);
    view = new QGraphicsView(scene);
    view->setObjectName(QStringLiteral("view"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(PREVIEW_MIN_H);
    // Scroll bars that came and went would change the viewport size that fitInView works from.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Contours have Y up while the scene has Y down. The flip is set once, since fitInView
    // rescales by positive factors and leaves it in place.
    view->scale(1, -1);
    // The stretch factor gives the preview the spare height when the dialog grows.
    col->addWidget(view, 1);

    lbl_size = new QLabel;
    lbl_size->setObjectName(QStringLiteral("lbl_size"));
    col->addWidget(lbl_size);
    auto* buttons = ok_cancel_buttons();
    b_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &TextDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TextDialog::reject);
    col->addWidget(buttons);
}

// Fills the controls from a record, each reader falling back to the field's default for a missing
// or mistyped value. The signals are not connected yet, so the editor font and the enabled state
// of the base fields are brought up to date by hand at the end.
void TextDialog::load(const ordered_json& p) {
    // Kept apart from the combo box so that params() writes back the record's family name even if
    // the box settles on another font.
    family_ = QString::fromStdString(string_of(p, "family", TEXT_FAMILY_DEFAULT));
    cb_font->setCurrentFont(QFont(family_));
    cb_bold->setChecked(flag_of(p, "bold", TEXT_BOLD_DEFAULT));
    cb_italic->setChecked(flag_of(p, "italic", TEXT_ITALIC_DEFAULT));
    sp_height->setValue(number_of(p, TEXT_HEIGHT));
    sp_spacing->setValue(number_of(p, TEXT_SPACING));
    sp_line->setValue(number_of(p, TEXT_LINE));
    cb_align->setCurrentIndex(align_of(p));
    sp_sym->setValue(number_of(p, TEXT_SYM_SCALE));
    cb_base->setChecked(flag_of(p, "base", TEXT_BASE_DEFAULT));
    sp_bh->setValue(number_of(p, TEXT_BASE_H));
    sp_bo->setValue(number_of(p, TEXT_BASE_OVERLAP));
    sp_bm->setValue(number_of(p, TEXT_BASE_MARGIN));
    const auto ins = p.find("inserts");
    // Has to come before the text is set, because the editor receives the text together with the
    // drawings its characters stand for.
    if (ins != p.end()) inserts = inserts_from_json(*ins);
    ed->_set_editor_text(to_u32(string_of(p, "text", TEXT_DEFAULT)), inserts);
    update_editor_font();
    update_base_fields();
}

void TextDialog::connect_preview() {
    // Starting a running timer begins its interval anew, which is what merges a burst of edits
    // into one update. The lambda captures only this and is copied into each slot, so it does not
    // depend on this function's scope.
    auto restart = [this] { preview_timer->start(); };
    connect(ed, &QTextEdit::textChanged, this, restart);
    connect(cb_font, &QFontComboBox::currentFontChanged, this, [this, restart](const QFont& f) {
        family_ = f.family();
        update_editor_font();
        restart();
    });
    for (QCheckBox* box : {cb_bold, cb_italic})
        connect(box, &QCheckBox::toggled, this, [this, restart] {
            update_editor_font();
            restart();
        });
    for (QDoubleSpinBox* box : {sp_height, sp_spacing, sp_line, sp_sym, sp_bh, sp_bo, sp_bm})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, restart);
    connect(cb_base, &QCheckBox::toggled, this, [this, restart] {
        update_base_fields();
        restart();
    });
    connect(cb_align, qOverload<int>(&QComboBox::currentIndexChanged), this, restart);
}

void TextDialog::update_editor_font() {
    // The point size is fixed, so the editor shows the family and style but not the chosen letter
    // height.
    QFont f(family_, EDITOR_POINTS);
    f.setBold(cb_bold->isChecked());
    f.setItalic(cb_italic->isChecked());
    ed->setFont(f);
}

void TextDialog::update_base_fields() {
    // Disabled boxes keep their values and params() still records them, so the beam's sizes
    // survive switching it off and on.
    for (QDoubleSpinBox* box : {sp_bh, sp_bo, sp_bm}) box->setEnabled(cb_base->isChecked());
}

// Builds on DEFAULT_PARAMS rather than on the record the dialog was opened with, so an opening key
// that has neither a default nor a control is not carried over. The number keys come from the same
// field table that load() reads, which keeps the two in step.
ordered_json TextDialog::params() const {
    const std::u32string text = ed->_editor_text();
    ordered_json p = DEFAULT_PARAMS;
    p["text"] = to_utf8(text);
    p["family"] = family_.toStdString();
    p["bold"] = cb_bold->isChecked();
    p["italic"] = cb_italic->isChecked();
    p[std::string(TEXT_HEIGHT.key)] = sp_height->value();
    p[std::string(TEXT_SPACING.key)] = sp_spacing->value();
    p[std::string(TEXT_LINE.key)] = sp_line->value();
    p["align"] = cb_align->currentIndex();
    p["base"] = cb_base->isChecked();
    p[std::string(TEXT_BASE_H.key)] = sp_bh->value();
    p[std::string(TEXT_BASE_OVERLAP.key)] = sp_bo->value();
    p[std::string(TEXT_BASE_MARGIN.key)] = sp_bm->value();
    p[std::string(TEXT_SYM_SCALE.key)] = sp_sym->value();
    p["inserts"] = used_inserts(inserts, text);
    return p;
}

void TextDialog::insert_symbol(char32_t ch) {
    // Going through UCS-4 lets a character above U+FFFF become the two UTF-16 units that QString
    // needs.
    ed->insert_plain(QString::fromUcs4(&ch, 1));
    ed->setFocus();
}

void TextDialog::insert_file() {
    QSettings s = app_settings();
    const QString path = hooks_.open_file(this, QStringLiteral("Vmetni znak od fajl"),
                                          s.value(QStringLiteral("last_dir"), QString()).toString(), insert_filter());
    if (path.isEmpty()) return;
    // Stored before the file is read, so the folder is remembered even when the reading fails or
    // is cancelled.
    s.setValue(QStringLiteral("last_dir"), QFileInfo(path).absolutePath());
    std::optional<geometry::Polys> polys = read_drawing(path);
    if (polys) insert_drawing(path, std::move(*polys));
}

// The file's contours; empty when the reading or the trace was cancelled or a warning said why
// there are none.
std::optional<geometry::Polys> TextDialog::read_drawing(const QString& path) {
    // The two layers let either the reader or the result inside it be empty. Both end as an empty
    // return without a message; only an exception or a present but empty set of contours brings up
    // a warning.
    std::optional<std::optional<geometry::Polys>> read;
    try {
        read = hooks_.read ? hooks_.read(path.toStdString(), hooks_.trace)
                           : std::optional(read_contours(path.toStdString(), hooks_.trace));
    } catch (const std::exception& ex) {
        hooks_.warning(this, QString::fromUtf8(TITLE),
                       QStringLiteral("Ne mozam da go otvoram fajlot:\n") + QString::fromUtf8(ex.what()));
        return std::nullopt;
    }
    if (!read) return std::nullopt;
    std::optional<geometry::Polys> polys = std::move(*read);
    if (polys && polys->empty()) {
        hooks_.warning(this, QString::fromUtf8(TITLE), QStringLiteral("Vo fajlot nema linii."));
        return std::nullopt;
    }
    return polys;
}

void TextDialog::insert_drawing(const QString& path, geometry::Polys polys) {
    // Takes the character after the highest one in use. If INSERT_FIRST and INSERT_FIRST + 3 are
    // taken, the next is INSERT_FIRST + 4; gaps are not filled. As deleted drawings stay in the
    // map, a character is not handed to a second drawing while the dialog is open.
    const char32_t ch = inserts.empty() ? INSERT_FIRST : inserts.rbegin()->first + 1;
    if (ch > INSERT_LAST) return;  // every insert character is taken
    InsertRecord& rec = inserts[ch];
    rec = {QFileInfo(path).fileName().toStdString(), at_origin(std::move(polys))};
    // The editor is given the contours first, so that it knows the character when insert_picture()
    // puts it into the text. The reference stays valid because std::map does not move its
    // elements.
    ed->_register(ch, rec.polys);
    ed->insert_picture(ch);
    ed->setFocus();
    preview_timer->start();
}

void TextDialog::update_preview() {
    // A direct call, as from the constructor or showEvent(), already does the work of a pending
    // timeout, so that timeout is dropped.
    preview_timer->stop();
    polys_.clear();
    // Text without an inked character leaves polys_ empty, which clears the preview and disables
    // OK; previewed() is emitted in that case too.
    if (has_ink_char(ed->_editor_text())) polys_ = make_text_polys(params());
    show_contours();
    emit previewed();
}

void TextDialog::show_contours() {
    const QPainterPath path = open_path(polys_);
    path_item_->setPath(path);
    b_ok->setEnabled(!polys_.empty());
    // The path has already been replaced by an empty one, and the view keeps its last scale
    // because there is no box to fit.
    if (polys_.empty()) {
        lbl_size->clear();
        return;
    }
    lbl_size->setText(size_text(geometry::bbox(polys_)));
    const QRectF r = path.boundingRect();
    // A 200 x 40 mm text gets a margin of 200 * 0.05 + 1 = 11 mm, so 222 x 62 mm is shown. The
    // added 1 keeps the rectangle from having zero width or height.
    const double m = std::max(r.width(), r.height()) * 0.05 + 1.0;
    const QRectF shown = r.adjusted(-m, -m, m, m);
    // Set explicitly because a scene's automatic rectangle grows with its items but does not
    // shrink again when the text gets smaller.
    view->scene()->setSceneRect(shown);
    view->fitInView(shown, Qt::KeepAspectRatio);
}

void TextDialog::accept() {
    // OK is disabled without contours; Enter must not slip past that.
    if (polys_.empty()) return;
    QDialog::accept();
}

void TextDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The fit made in the constructor used a view that had no final size yet. The zero timer waits
    // for the event loop, after the layout has been applied, and passing this as context cancels
    // the call if the dialog is destroyed first.
    QTimer::singleShot(0, this, &TextDialog::update_preview);
}

}  // namespace sources
