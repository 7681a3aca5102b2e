/*
 * Lets the user turn a picture into contours of a chosen width, with a live preview. The picture
 * is read once; its pixel array then feeds every trace, which goes from the fields' values to a
 * mask, to rings in pixels (px_) and to rings scaled to the chosen width (polys_). A change to a
 * field that shapes the trace restarts a short timer, and its timeout traces again, while a change
 * of width just rescales px_. The fields must exist before stored values are loaded, and the
 * loading comes before the signals are connected. OK stores the values for the next picture.
 */
#include "image_trace_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "dialog_buttons.h"
#include "trace_fields.h"
#include "wheel_guard.h"

namespace sources {

namespace {

// Quiet time in milliseconds after the last field change before tracing again, so dragging the
// slider does not trace at every step.
constexpr int RETRACE_MS = 150;
const char* const NO_SHAPE = "Nema forma - promeni go pragot ili 'Forma se'.";

// QSettings cannot be copied; returning the temporary directly works because it is constructed in
// the caller's place.
QSettings app_settings() { return QSettings(QStringLiteral("Volmarin"), QStringLiteral("Volmarin")); }

// The length is passed along because a string_view need not end in a null character.
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString key_of(const geometry::NumberField& f) { return qstr(f.key); }

// A stored number as its field takes it; the field's default when nothing is stored.
double stored(const QSettings& s, const geometry::NumberField& f) {
    return f.take(s.value(key_of(f), f.def).toDouble());
}

TraceSettings stored_settings() {
    const QSettings s = app_settings();
    TraceSettings t;
    t.source = s.value(qstr(TRACE_SOURCE_KEY), qstr(t.source)).toString().toStdString();
    t.threshold = static_cast<int>(stored(s, TRACE_THRESHOLD));
    t.smooth = static_cast<int>(stored(s, TRACE_SMOOTH));
    t.speck = stored(s, TRACE_SPECK);
    t.width = stored(s, TRACE_WIDTH);
    return t;
}

// Everything but the inversion, which every image starts without.
void store_settings(const TraceSettings& t) {
    QSettings s = app_settings();
    s.setValue(qstr(TRACE_SOURCE_KEY), qstr(t.source));
    s.setValue(key_of(TRACE_THRESHOLD), t.threshold);
    s.setValue(key_of(TRACE_SMOOTH), t.smooth);
    s.setValue(key_of(TRACE_SPECK), t.speck);
    s.setValue(key_of(TRACE_WIDTH), t.width);
}

// A slider holds whole numbers, so a fractional limit or step would be truncated here.
void set_field(QSlider* slider, const geometry::NumberField& f) {
    slider->setRange(static_cast<int>(f.min), static_cast<int>(f.max));
    slider->setSingleStep(static_cast<int>(f.step));
}

void set_field(QSpinBox* box, const geometry::NumberField& f) {
    box->setRange(static_cast<int>(f.min), static_cast<int>(f.max));
    box->setSingleStep(static_cast<int>(f.step));
    box->setSuffix(qstr(f.suffix));
}

void set_field(QDoubleSpinBox* box, const geometry::NumberField& f) {
    box->setRange(f.min, f.max);
    box->setDecimals(f.decimals);
    box->setSingleStep(f.step);
    box->setSuffix(qstr(f.suffix));
}

// A key that matches no rule, such as a stale stored one, selects index 0, which is "auto".
int source_index(const QString& key) {
    for (std::size_t i = 0; i < SOURCES.size(); ++i)
        if (qstr(SOURCES[i].key) == key) return static_cast<int>(i);
    return 0;
}

// Each ring becomes a subpath of its own, which lets a hole cut into its exterior when the path is
// filled. Rings have Y up and the scene has Y down, so y is mirrored: in a picture 100 high, a
// point at y = 30 is drawn at 70.
QPainterPath rings_path(const geometry::Polys& rings, double height) {
    QPainterPath path;
    for (const geometry::Polyline& ring : rings) {
        if (ring.empty()) continue;
        path.moveTo(ring.front().x, height - ring.front().y);
        for (std::size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i].x, height - ring[i].y);
    }
    return path;
}

// A large noisy picture takes a second or two to trace; the pointer shows that work is going on.
class BusyCursor {
 public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    // Runs when an exception leaves the trace too, so the wait cursor cannot stay behind. Override
    // cursors are stacked, hence exactly one restore for the one set.
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The count is of rings, so holes are included: 200, 123.46 and 3 give "200.0 x 123.5 mm, 3
// konturi".
QString size_text(double w, double h, std::size_t count) {
    return QStringLiteral("Golemina: ") + QString::number(w, 'f', 1) + QStringLiteral(" x ") +
           QString::number(h, 'f', 1) + QStringLiteral(" mm, ") + QString::number(count) + QStringLiteral(" konturi");
}

}  // namespace

// The image is loaded in the initializer list, so an ImageError from load_image leaves the
// constructor before any widget is made. The stored values go in before connect_retrace, so
// setting them does not start the timer; the direct update_trace then makes the first trace.
ImageTraceDialog::ImageTraceDialog(QWidget* parent, const QString& path)
    : QDialog(parent), img_(load_image(path)), picture_(QPixmap::fromImage(img_.image)) {
    setWindowTitle(QStringLiteral("Kontura od slika: ") + QFileInfo(path).fileName());
    resize(900, 720);
    retrace = new QTimer(this);
    retrace->setObjectName(QStringLiteral("retrace_timer"));
    retrace->setSingleShot(true);
    retrace->setInterval(RETRACE_MS);
    connect(retrace, &QTimer::timeout, this, &ImageTraceDialog::update_trace);
    build_form();
    guard_wheels(this);
    load_settings();
    connect_retrace();
    update_trace();
}

void ImageTraceDialog::build_form() {
    auto* form = new QFormLayout;
    add_shape_rows(form);
    add_number_rows(form);

    scene = new QGraphicsScene(this);
    view = new QGraphicsView(scene);
    view->setObjectName(QStringLiteral("view"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(QColor(40, 40, 44));

    auto* buttons = ok_cancel_buttons();
    b_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImageTraceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImageTraceDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // The form, the view and the buttons were made without the dialog as parent; adding them to
    // its layout hands them over, so they are deleted with it.
    layout->addLayout(form);
    layout->addWidget(view, 1);
    layout->addWidget(buttons);
}

// Which pixels are shape: the rule, the threshold and the inversion.
void ImageTraceDialog::add_shape_rows(QFormLayout* form) {
    cb_src = new QComboBox;
    cb_src->setObjectName(QStringLiteral("cb_src"));
    // Items must stay in the order of SOURCES, since source_index and source_key convert between a
    // key and a row by position.
    for (const SourceRule& s : SOURCES) cb_src->addItem(qstr(s.label), qstr(s.key));
    cb_src->setToolTip(QStringLiteral(
        "Koj del od slikata e formata sto se sece.\nAvtomatski: neprovidnoto kaj PNG so providna pozadina, "
        "inaku temnoto."));
    form->addRow(QStringLiteral("Forma se:"), cb_src);

    sl_thr = new QSlider(Qt::Horizontal);
    sl_thr->setObjectName(QStringLiteral("sl_thr"));
    set_field(sl_thr, TRACE_THRESHOLD);
    lbl_thr = new QLabel;
    lbl_thr->setObjectName(QStringLiteral("lbl_thr"));
    lbl_thr->setMinimumWidth(32);
    auto* thr_row = new QHBoxLayout;
    thr_row->addWidget(sl_thr, 1);
    thr_row->addWidget(lbl_thr);
    form->addRow(QStringLiteral("Prag (svetlina):"), thr_row);

    cb_inv = new QCheckBox(QStringLiteral("Obratno (zameni forma i pozadina)"));
    cb_inv->setObjectName(QStringLiteral("cb_inv"));
    form->addRow(QString(), cb_inv);
}

// Smoothing, the speck limit, the width and the size the trace comes out at.
void ImageTraceDialog::add_number_rows(QFormLayout* form) {
    sp_smooth = new QSpinBox;
    sp_smooth->setObjectName(QStringLiteral("sp_smooth"));
    set_field(sp_smooth, TRACE_SMOOTH);
    sp_smooth->setToolTip(QStringLiteral("0 = tocno po pikselite (skalesto), 2-3 = mazni krivi."));
    form->addRow(QStringLiteral("Maznost:"), sp_smooth);

    sp_speck = new QDoubleSpinBox;
    sp_speck->setObjectName(QStringLiteral("sp_speck"));
    set_field(sp_speck, TRACE_SPECK);
    sp_speck->setToolTip(QStringLiteral("Damki i dupcinja pomali od ova (% od slikata) se ignoriraat."));
    form->addRow(QStringLiteral("Ignoriraj damki pod:"), sp_speck);

    sp_width = new QDoubleSpinBox;
    sp_width->setObjectName(QStringLiteral("sp_width"));
    set_field(sp_width, TRACE_WIDTH);
    form->addRow(QStringLiteral("Sirina na formata:"), sp_width);

    lbl_size = new QLabel;
    lbl_size->setObjectName(QStringLiteral("lbl_size"));
    form->addRow(QString(), lbl_size);
}

TraceSettings ImageTraceDialog::settings() const {
    TraceSettings t;
    t.source = std::string(source_key());
    t.threshold = sl_thr->value();
    t.invert = cb_inv->isChecked();
    t.smooth = sp_smooth->value();
    t.speck = sp_speck->value();
    t.width = sp_width->value();
    return t;
}

// The inversion is not restored, so its box keeps the unchecked state it was built with.
void ImageTraceDialog::load_settings() {
    const TraceSettings t = stored_settings();
    cb_src->setCurrentIndex(source_index(qstr(t.source)));
    sl_thr->setValue(t.threshold);
    sp_smooth->setValue(t.smooth);
    sp_speck->setValue(t.speck);
    sp_width->setValue(t.width);
}

void ImageTraceDialog::save_settings() const { store_settings(settings()); }

void ImageTraceDialog::connect_retrace() {
    // Starting a running timer begins its interval anew: changes at 0, 100 and 200 ms lead to one
    // trace, at about 350 ms.
    auto restart = [this] { retrace->start(); };
    // qOverload picks the int signal, as Qt 5 also has a QString one under this name.
    connect(cb_src, qOverload<int>(&QComboBox::currentIndexChanged), this, restart);
    connect(sl_thr, &QSlider::valueChanged, this, restart);
    // The number beside the slider follows at once, without waiting for the retrace.
    connect(sl_thr, &QSlider::valueChanged, lbl_thr, [this](int v) { lbl_thr->setText(QString::number(v)); });
    connect(cb_inv, &QCheckBox::toggled, this, restart);
    connect(sp_smooth, qOverload<int>(&QSpinBox::valueChanged), this, restart);
    connect(sp_speck, qOverload<double>(&QDoubleSpinBox::valueChanged), this, restart);
    // The width does not affect the pixel rings, so no new trace is needed.
    connect(sp_width, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ImageTraceDialog::update_size);
}

// With no row selected the index is -1, and the first rule stands in. The view points into the
// constant SOURCES table, so it outlives the call.
std::string_view ImageTraceDialog::source_key() const {
    const int i = cb_src->currentIndex();
    return i >= 0 && i < static_cast<int>(SOURCES.size()) ? SOURCES[static_cast<std::size_t>(i)].key
                                                          : SOURCES.front().key;
}

void ImageTraceDialog::update_trace() {
    // Drops a pending timeout, as this trace already takes the fields' current values.
    retrace->stop();
    const TraceSettings t = settings();
    // The alpha rule ignores the threshold. Under "auto" the slider stays enabled, even when the
    // mask ends up being made by opacity.
    sl_thr->setEnabled(t.source != "alpha");
    // Needed for the first trace, when the restored value was set before the label was connected
    // to the slider.
    lbl_thr->setText(QString::number(t.threshold));
    {
        const BusyCursor busy;
        const Mask mask = make_mask(img_.arr, t.source, t.threshold, t.invert);
        px_ = trace(mask, t.smooth, t.speck);
    }
    draw_preview();
    fit_view();
    update_size();
    // The first emission comes from inside the constructor, before a caller can have connected to
    // it.
    emit traced();
}

void ImageTraceDialog::draw_preview() {
    // Clearing deletes the scene's items, the picture's included, so both layers are added again,
    // the picture first to lie beneath the contours.
    scene->clear();
    QGraphicsPixmapItem* picture = scene->addPixmap(picture_);
    picture->setOpacity(0.35);
    QPen pen{QColor(QStringLiteral("#00e5ff"))};
    pen.setWidthF(2.0);
    // A cosmetic pen keeps its 2 pixel width however far the view is zoomed.
    pen.setCosmetic(true);
    // Filled, holes left open (odd-even), so that it shows which parts of the picture become foam.
    QColor fill(QStringLiteral("#00e5ff"));
    fill.setAlpha(90);
    scene->addPath(rings_path(px_, img_.arr.height), pen, QBrush(fill));
}

void ImageTraceDialog::fit_view() { view->fitInView(scene->itemsBoundingRect(), Qt::KeepAspectRatio); }

// Rescales px_ rather than the previous polys_, so repeated width changes do not add up rounding
// errors. Rings 400 pixels wide and 300 high, at a width of 200, come out 200 by 150.
void ImageTraceDialog::update_size() {
    // Cleared first so that polys_ is empty whenever there is no shape, which accept relies on.
    polys_.clear();
    if (px_.empty()) {
        lbl_size->setText(QString::fromUtf8(NO_SHAPE));
        b_ok->setEnabled(false);
        return;
    }
    polys_ = scale_to_width(px_, sp_width->value());
    const geometry::Box b = geometry::bbox(polys_);
    lbl_size->setText(size_text(b.max_x - b.min_x, b.max_y - b.min_y, polys_.size()));
    b_ok->setEnabled(true);
}

void ImageTraceDialog::accept() {
    // OK is disabled while nothing is traced; Enter must not slip past that.
    if (polys_.empty()) return;
    // Values are stored on this path alone; cancelling leaves the earlier ones in place.
    save_settings();
    QDialog::accept();
}

void ImageTraceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The fit made in the constructor used the view's size before layout, so it is repeated now
    // that the dialog is being shown.
    fit_view();
}

}  // namespace sources
