// The "Postavki za secenje" box, the re-plan that follows every edit, and the G-code export.
#include "cut_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app_support.h"
#include "canvas.h"
#include "cut_job.h"
#include "gcode.h"
#include "gcode_dialog.h"
#include "main_window.h"

namespace {

constexpr int PREVIEW_DELAY_MS = 60;
constexpr int TITLE_DELAY_MS = 700;
constexpr double START_MARK_R = 3.0;
constexpr double AREA_SLACK = 0.01;  // path points this close outside the area are inside

constexpr char EMPTY_PLAN[] = "Otvori SVG ili DXF crtez za da pocnes.";
constexpr char LEGEND[] = "<span style='color:#ef5350'>━ rez po formata</span> &nbsp; "
                          "<span style='color:#ffa726'>╍ vlez / vrakjanje</span>";
constexpr char OUTSIDE_WARNING[] =
    "<br><b style='color:#ff5252'>⚠ Del od patot e nadvor od rabotnata povrsina!</b>";

QString tip_lines(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out << QString::fromUtf8(l);
    return out.join('\n');
}

void add_segment(QPainterPath& path, const geometry::Polyline& pts)
{
    if (pts.empty())
        return;
    path.moveTo(pts.front().x, pts.front().y);
    for (std::size_t i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i].x, pts[i].y);
}

// Looks at the segments' own points: the same points as the merged path, without building it.
bool outside_area(const geometry::CutPath& segs, const QSizeF& area)
{
    const auto outside = [&](const geometry::Point& p) {
        return p.x < -AREA_SLACK || p.y < -AREA_SLACK || p.x > area.width() + AREA_SLACK ||
               p.y > area.height() + AREA_SLACK;
    };
    return std::any_of(segs.begin(), segs.end(), [&](const geometry::Segment& s) {
        return std::any_of(s.pts.begin(), s.pts.end(), outside);
    });
}

// The points of the segments of one kind ("cut") or of the others, for reserving a path.
std::size_t point_count(const geometry::CutPath& segs, bool cut)
{
    std::size_t n = 0;
    for (const geometry::Segment& s : segs)
        if ((s.kind == geometry::SegKind::cut) == cut)
            n += s.pts.size();
    return n;
}

int mode_index(const std::string& key)
{
    for (std::size_t i = 0; i < MODES.size(); ++i)
        if (key == MODES[i].key)
            return static_cast<int>(i);
    return 0;
}

void set_number(QDoubleSpinBox* field, const nlohmann::ordered_json& c, const char* key)
{
    if (c.contains(key) && c[key].is_number())
        field->setValue(c[key].get<double>());
}

void set_text(QString& target, const nlohmann::ordered_json& c, const char* key)
{
    if (c.contains(key) && c[key].is_string())
        target = QString::fromStdString(c[key].get<std::string>());
}

// The settings as the widgets hold them, so the window plans and writes exactly what the
// command-line cutter does for the same values.
geometry::CutSettings current_settings(const MainWindow& w)
{
    geometry::CutSettings s;
    s.feed = w.sp_feed->value();
    s.kerf = w.sp_kerf->value();
    s.start_x = w.sp_sx->value();
    s.start_y = w.sp_sy->value();
    s.dwell = w.sp_dwell->value();
    s.return_home = w.cb_return->isChecked();
    s.mode = w.cb_mode->currentData().toString().toStdString();
    s.margin = w.sp_margin->value();
    s.area_w = w.sp_aw->value();
    s.area_h = w.sp_ah->value();
    s.start_code = w.start_code.toStdString();
    s.end_code = w.end_code.toStdString();
    return s;
}

}  // namespace

QString fmt_time(double minutes)
{
    return QString::fromStdString(geometry::fmt_time(minutes));
}

void MainWindow::_build_timers()
{
    preview_timer = new QTimer(this);
    preview_timer->setSingleShot(true);
    preview_timer->setInterval(PREVIEW_DELAY_MS);
    connect(preview_timer, &QTimer::timeout, this, &MainWindow::update_preview);
    title_timer = new QTimer(this);
    title_timer->setSingleShot(true);
    title_timer->setInterval(TITLE_DELAY_MS);
    connect(title_timer, &QTimer::timeout, this, &MainWindow::_update_title);
}

QGroupBox* MainWindow::_build_cut_box()
{
    auto* box = new QGroupBox("Postavki za secenje");
    auto* form = new QFormLayout(box);

    cb_mode = new QComboBox;
    for (const Mode& m : MODES)
        cb_mode->addItem(m.text, QString(m.key));
    cb_mode->setToolTip(tip_lines({"Avtomatski: zicata odi od parce do parce po najkratkiot pat.",
                                   "Sekoja bukva posebno: zicata se dvizi po linija nad (ili pod) crtezot,",
                                   "nadvor od stiroporot, se spusta do bukvata, ja sece i izleguva po istiot pat."}));
    sp_margin = dspin(0, 1000, 10, 1, " mm", 1);
    sp_margin->setToolTip(tip_lines({"Kolku e oddalecena linijata za premin od crtezot.",
                                     "Treba da bide nadvor od stiroporot."}));
    sp_margin->setEnabled(false);  // the first mode is "auto"
    sp_feed = dspin(1, 10000, 300, 0, " mm/min", 10);
    sp_kerf = dspin(-10, 10, 0, 2, " mm", 0.1);
    sp_kerf->setToolTip(tip_lines({"Sirina na rezot sto ja topi zicata.",
                                   "Pozitivno: rezot odi nadvor od formata (parceto ja zadrzuva tocnata mera).",
                                   "Negativno: rezot odi navnatre (za dupki / kalapi)."}));
    sp_sx = dspin(-10000, 10000, 0, 2, " mm", 1);
    sp_sy = dspin(-10000, 10000, 0, 2, " mm", 1);
    sp_dwell = dspin(0, 120, 0, 1, " s", 1);
    sp_dwell->setToolTip("Cekanje na start pozicija pred da pocne secenjeto (zagrevanje na zica).");
    cb_return = new QCheckBox("Vrati se na start po istiot rez");
    cb_return->setChecked(true);
    sp_aw = dspin(10, 10000, 600, 0, " mm", 10);
    sp_ah = dspin(10, 10000, 400, 0, " mm", 10);
    auto* b_codes = new QPushButton("Start / kraj G-kod...");
    lbl_info = new QLabel;
    lbl_info->setWordWrap(true);

    form->addRow("Nacin:", cb_mode);
    form->addRow("Linija za premin:", sp_margin);
    form->addRow("Brzina:", sp_feed);
    form->addRow("Kerf (rez):", sp_kerf);
    form->addRow("Start X:", sp_sx);
    form->addRow("Start Y:", sp_sy);
    form->addRow("Pauza na start:", sp_dwell);
    form->addRow(cb_return);
    form->addRow("Povrsina sirina:", sp_aw);
    form->addRow("Povrsina visina:", sp_ah);
    form->addRow(b_codes);
    form->addRow(lbl_info);

    // The dwell re-plans nothing: the estimate takes it at the next re-plan.
    for (QDoubleSpinBox* f : {sp_feed, sp_kerf, sp_sx, sp_sy, sp_margin})
        connect(f, &QDoubleSpinBox::valueChanged, this, &MainWindow::schedule_preview);
    connect(cb_return, &QCheckBox::toggled, this, &MainWindow::schedule_preview);
    connect(cb_mode, &QComboBox::currentIndexChanged, this, &MainWindow::on_mode_changed);
    connect(sp_aw, &QDoubleSpinBox::valueChanged, this, &MainWindow::on_area_changed);
    connect(sp_ah, &QDoubleSpinBox::valueChanged, this, &MainWindow::on_area_changed);
    connect(b_codes, &QPushButton::clicked, this, &MainWindow::edit_codes);

    a_export->setEnabled(true);
    connect(a_export, &QAction::triggered, this, &MainWindow::export_gcode);
    schedule_preview();  // the first plan draws the start marker and the empty-plan hint
    return box;
}

nlohmann::ordered_json MainWindow::_cut_dict() const
{
    return {
        {"feed", sp_feed->value()},
        {"kerf", sp_kerf->value()},
        {"start_x", sp_sx->value()},
        {"start_y", sp_sy->value()},
        {"dwell", sp_dwell->value()},
        {"return_home", cb_return->isChecked()},
        {"mode", cb_mode->currentData().toString().toStdString()},
        {"margin", sp_margin->value()},
        {"area_w", sp_aw->value()},
        {"area_h", sp_ah->value()},
        {"start_code", start_code.toStdString()},
        {"end_code", end_code.toStdString()},
    };
}

void MainWindow::_apply_cut(const nlohmann::ordered_json& c)
{
    if (!c.is_object())
        return;
    set_number(sp_feed, c, "feed");
    set_number(sp_kerf, c, "kerf");
    set_number(sp_sx, c, "start_x");
    set_number(sp_sy, c, "start_y");
    set_number(sp_dwell, c, "dwell");
    if (c.contains("return_home") && c["return_home"].is_boolean())
        cb_return->setChecked(c["return_home"].get<bool>());
    if (c.contains("mode"))
        cb_mode->setCurrentIndex(c["mode"].is_string() ? mode_index(c["mode"].get<std::string>()) : 0);
    set_number(sp_margin, c, "margin");
    set_number(sp_aw, c, "area_w");
    set_number(sp_ah, c, "area_h");
    set_text(start_code, c, "start_code");
    set_text(end_code, c, "end_code");
}

void MainWindow::on_mode_changed()
{
    sp_margin->setEnabled(cb_mode->currentData().toString() != "auto");
    schedule_preview();
}

void MainWindow::on_area_changed()
{
    canvas->set_area(sp_aw->value(), sp_ah->value());
    schedule_preview();
}

void MainWindow::schedule_preview()
{
    if (!job_running && !trace.empty())
        clear_trace();
    preview_timer->start();
}

void MainWindow::clear_trace()
{
    trace.clear();
    trace_item->setPath(QPainterPath());
}

void MainWindow::update_preview()
{
    title_timer->start();

    const geometry::CutSettings cut = current_settings(*this);
    QPainterPath mark;
    mark.addEllipse(QPointF(cut.start_x, cut.start_y), START_MARK_R, START_MARK_R);
    start_item->setPath(mark);

    const auto log_line = [this](const std::string& line) { log(QString::fromStdString(line)); };
    geometry::Polys contours;
    for (const ObjItem* item : items) {
        geometry::Polys c = geometry::object_contours(item->obj, cut.kerf, log_line);
        contours.insert(contours.end(), std::make_move_iterator(c.begin()), std::make_move_iterator(c.end()));
    }
    segs = geometry::plan_cut(contours, cut);

    QPainterPath cut_path;
    QPainterPath lead_path;
    cut_path.reserve(static_cast<int>(point_count(segs, true)));
    lead_path.reserve(static_cast<int>(point_count(segs, false)));
    for (const geometry::Segment& s : segs)
        add_segment(s.kind == geometry::SegKind::cut ? cut_path : lead_path, s.pts);
    cut_item->setPath(cut_path);
    lead_item->setPath(lead_path);

    if (segs.empty()) {
        lbl_info->setText(EMPTY_PLAN);
        update_ui();
        return;
    }
    // The estimate of estimate_minutes, from the one length measured here (measuring walks
    // the whole path).
    const double length = geometry::path_length(segs);
    const double minutes = length / std::max(cut.feed, 1.0) + cut.dwell / 60.0;
    // Whole millimetres, halves to even, as the command-line cutter shows them.
    const auto whole_mm = static_cast<qlonglong>(std::llrint(std::nearbyint(length)));
    QString info = QString("Dolzina na rez: %1 mm<br>Proceneto vreme: ~%2<br>%3")
                       .arg(whole_mm)
                       .arg(fmt_time(minutes), LEGEND);
    if (outside_area(segs, canvas->area))
        info += OUTSIDE_WARNING;
    lbl_info->setText(info);
    update_ui();
}

std::vector<std::string> MainWindow::make_gcode() const
{
    return geometry::cut_gcode(segs, current_settings(*this));
}

void MainWindow::export_gcode()
{
    update_preview();
    if (segs.empty()) {
        dialogs->information(this, "Nema sto da se izveze.");
        return;
    }
    const QString path = dialogs->save_file(this, "Izvezi G-kod", settings.value("last_dir", QString()).toString(),
                                            "G-kod (*.nc *.gcode *.ngc *.txt)");
    if (path.isEmpty())
        return;
    QString reason;
    try {
        const std::string text = geometry::gcode_file_text(make_gcode());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
            !file.commit())
            reason = file.errorString();
    } catch (const std::exception& ex) {
        reason = QString::fromUtf8(ex.what());
    }
    if (!reason.isEmpty()) {
        dialogs->warning(this, QString("Ne mozam da go zacuvam G-kodot:\n%1\n\n%2").arg(path, reason));
        return;
    }
    log("G-kodot e zacuvan: " + path);
}

void MainWindow::edit_codes()
{
    GcodeDialog dlg(this, start_code, end_code);
    if (dlg.exec() != QDialog::Accepted)
        return;
    start_code = dlg.start->toPlainText();
    end_code = dlg.end->toPlainText();
}
