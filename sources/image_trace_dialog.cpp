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

namespace sources {

namespace {

constexpr int RETRACE_MS = 150;
const char* const NO_SHAPE = "Nema forma - promeni go pragot ili 'Forma se'.";

QSettings app_settings() { return QSettings(QStringLiteral("Volmarin"), QStringLiteral("Volmarin")); }

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

int source_index(const QString& key) {
    for (std::size_t i = 0; i < SOURCES.size(); ++i)
        if (qstr(SOURCES[i].key) == key) return static_cast<int>(i);
    return 0;
}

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
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

QString size_text(double w, double h, std::size_t count) {
    return QStringLiteral("Golemina: ") + QString::number(w, 'f', 1) + QStringLiteral(" x ") +
           QString::number(h, 'f', 1) + QStringLiteral(" mm, ") + QString::number(count) +
           QStringLiteral(" konturi");
}

}  // namespace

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
    load_settings();
    connect_retrace();
    update_trace();
}

void ImageTraceDialog::build_form() {
    auto* form = new QFormLayout;

    cb_src = new QComboBox;
    cb_src->setObjectName(QStringLiteral("cb_src"));
    for (const SourceRule& s : SOURCES) cb_src->addItem(qstr(s.label), qstr(s.key));
    cb_src->setToolTip(QStringLiteral(
        "Koj del od slikata e formata sto se sece.\nAvtomatski: neprovidnoto kaj PNG so providna pozadina, "
        "inaku temnoto."));
    form->addRow(QStringLiteral("Forma se:"), cb_src);

    sl_thr = new QSlider(Qt::Horizontal);
    sl_thr->setObjectName(QStringLiteral("sl_thr"));
    sl_thr->setRange(1, 254);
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

    sp_smooth = new QSpinBox;
    sp_smooth->setObjectName(QStringLiteral("sp_smooth"));
    sp_smooth->setRange(0, 4);
    sp_smooth->setToolTip(QStringLiteral("0 = tocno po pikselite (skalesto), 2-3 = mazni krivi."));
    form->addRow(QStringLiteral("Maznost:"), sp_smooth);

    sp_speck = new QDoubleSpinBox;
    sp_speck->setObjectName(QStringLiteral("sp_speck"));
    sp_speck->setRange(0.0, 20.0);
    sp_speck->setDecimals(2);
    sp_speck->setSingleStep(0.05);
    sp_speck->setSuffix(QStringLiteral(" %"));
    sp_speck->setToolTip(QStringLiteral("Damki i dupcinja pomali od ova (% od slikata) se ignoriraat."));
    form->addRow(QStringLiteral("Ignoriraj damki pod:"), sp_speck);

    sp_width = new QDoubleSpinBox;
    sp_width->setObjectName(QStringLiteral("sp_width"));
    sp_width->setRange(1.0, 10000.0);
    sp_width->setDecimals(1);
    sp_width->setSuffix(QStringLiteral(" mm"));
    form->addRow(QStringLiteral("Sirina na formata:"), sp_width);

    lbl_size = new QLabel;
    lbl_size->setObjectName(QStringLiteral("lbl_size"));
    form->addRow(QString(), lbl_size);

    scene = new QGraphicsScene(this);
    view = new QGraphicsView(scene);
    view->setObjectName(QStringLiteral("view"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(QColor(40, 40, 44));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    b_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImageTraceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImageTraceDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(view, 1);
    layout->addWidget(buttons);
}

void ImageTraceDialog::load_settings() {
    const QSettings s = app_settings();
    cb_src->setCurrentIndex(source_index(s.value(QStringLiteral("img_src"), QStringLiteral("auto")).toString()));
    sl_thr->setValue(s.value(QStringLiteral("img_thr"), 128).toInt());
    sp_smooth->setValue(s.value(QStringLiteral("img_smooth"), 2).toInt());
    sp_speck->setValue(s.value(QStringLiteral("img_speck"), 0.1).toDouble());
    sp_width->setValue(s.value(QStringLiteral("img_width"), 200.0).toDouble());
}

void ImageTraceDialog::save_settings() const {
    QSettings s = app_settings();
    s.setValue(QStringLiteral("img_src"), qstr(source_key()));
    s.setValue(QStringLiteral("img_thr"), sl_thr->value());
    s.setValue(QStringLiteral("img_smooth"), sp_smooth->value());
    s.setValue(QStringLiteral("img_speck"), sp_speck->value());
    s.setValue(QStringLiteral("img_width"), sp_width->value());
}

void ImageTraceDialog::connect_retrace() {
    auto restart = [this] { retrace->start(); };
    connect(cb_src, &QComboBox::currentIndexChanged, this, restart);
    connect(sl_thr, &QSlider::valueChanged, this, restart);
    connect(sl_thr, &QSlider::valueChanged, lbl_thr, [this](int v) { lbl_thr->setText(QString::number(v)); });
    connect(cb_inv, &QCheckBox::toggled, this, restart);
    connect(sp_smooth, &QSpinBox::valueChanged, this, restart);
    connect(sp_speck, &QDoubleSpinBox::valueChanged, this, restart);
    connect(sp_width, &QDoubleSpinBox::valueChanged, this, &ImageTraceDialog::update_size);
}

std::string_view ImageTraceDialog::source_key() const {
    const int i = cb_src->currentIndex();
    return i >= 0 && i < static_cast<int>(SOURCES.size()) ? SOURCES[static_cast<std::size_t>(i)].key
                                                          : SOURCES.front().key;
}

void ImageTraceDialog::update_trace() {
    retrace->stop();
    const std::string_view key = source_key();
    sl_thr->setEnabled(key != "alpha");
    lbl_thr->setText(QString::number(sl_thr->value()));
    {
        const BusyCursor busy;
        const Mask mask = make_mask(img_.arr, key, sl_thr->value(), cb_inv->isChecked());
        px_ = trace(mask, sp_smooth->value(), sp_speck->value());
    }
    draw_preview();
    fit_view();
    update_size();
    emit traced();
}

void ImageTraceDialog::draw_preview() {
    scene->clear();
    QGraphicsPixmapItem* picture = scene->addPixmap(picture_);
    picture->setOpacity(0.35);
    QPen pen{QColor(QStringLiteral("#00e5ff"))};
    pen.setWidthF(2.0);
    pen.setCosmetic(true);
    scene->addPath(rings_path(px_, img_.arr.height), pen);
}

void ImageTraceDialog::fit_view() { view->fitInView(scene->itemsBoundingRect(), Qt::KeepAspectRatio); }

void ImageTraceDialog::update_size() {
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
    save_settings();
    QDialog::accept();
}

void ImageTraceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fit_view();
}

}  // namespace sources
