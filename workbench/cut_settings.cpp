/*
 * Keeps the cut settings in widgets and two code texts, and turns them into a CutSettings record
 * and back. The number fields sit in _numbers in step with geometry::CUT_NUMBERS, whose entries
 * pair a field with a record member, so loops carry the numbers across; the sp_ pointers name the
 * same widgets. Edits of fields the plan depends on come out as plan_changed. The project's record
 * goes through the same two conversions as everything else.
 */
#include "cut_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <initializer_list>
#include <string_view>

#include "app_support.h"
#include "cut_job.h"
#include "gcode_dialog.h"

namespace {

QString tip_lines(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* l : lines) out << QString::fromUtf8(l);
    return out.join('\n');
}

QString from_view(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QString fmt_time(double minutes) { return QString::fromStdString(geometry::fmt_time(minutes)); }

CutBox::CutBox() : QGroupBox("Postavki za secenje") {
    // The order matters: the layout and the connections need the widgets, and connecting last
    // keeps the starting values from emitting signals.
    _build_fields();
    _lay_out();
    _connect_fields();
}

QDoubleSpinBox* CutBox::_number(const geometry::NumberField& f) const {
    // Compares addresses, not contents, so f must be the very object the table points to. Any
    // other field gives nullptr, which callers here do not expect.
    for (std::size_t i = 0; i < geometry::CUT_NUMBERS.size(); ++i)
        if (geometry::CUT_NUMBERS[i].field == &f) return _numbers[i];
    return nullptr;
}

void CutBox::_build_fields() {
    cb_mode = new QComboBox;
    // The items stand in the order of MODES, because set_cut_settings() uses mode_index() as the
    // list index. The key travels as item data, so the shown text can change freely.
    for (const geometry::Mode& m : geometry::MODES) cb_mode->addItem(from_view(m.text), from_view(m.key));
    cb_mode->setToolTip(tip_lines({"Avtomatski: zicata odi od parce do parce po najkratkiot pat.",
                                   "Sekoja bukva posebno: zicata se dvizi po linija nad (ili pod) crtezot,",
                                   "nadvor od stiroporot, se spusta do bukvata, ja sece i izleguva po istiot pat."}));
    // Must come before the _number() calls below, which would otherwise find null pointers.
    for (std::size_t i = 0; i < geometry::CUT_NUMBERS.size(); ++i) _numbers[i] = dspin(*geometry::CUT_NUMBERS[i].field);
    sp_margin = _number(geometry::MARGIN);
    sp_feed = _number(geometry::FEED);
    sp_kerf = _number(geometry::KERF);
    sp_sx = _number(geometry::START_X);
    sp_sy = _number(geometry::START_Y);
    sp_dwell = _number(geometry::DWELL);
    sp_aw = _number(geometry::AREA_W);
    sp_ah = _number(geometry::AREA_H);
    sp_margin->setToolTip(
        tip_lines({"Kolku e oddalecena linijata za premin od crtezot.", "Treba da bide nadvor od stiroporot."}));
    sp_margin->setEnabled(false);  // the first mode is "auto"
    sp_kerf->setToolTip(tip_lines({"Sirina na rezot sto ja topi zicata.",
                                   "Pozitivno: rezot odi nadvor od formata (parceto ja zadrzuva tocnata mera).",
                                   "Negativno: rezot odi navnatre (za dupki / kalapi)."}));
    sp_dwell->setToolTip("Cekanje na start pozicija pred da pocne secenjeto (zagrevanje na zica).");
    cb_return = new QCheckBox("Vrati se na start po istiot rez");
    cb_return->setChecked(geometry::RETURN_HOME_DEFAULT);
    b_codes = new QPushButton("Start / kraj G-kod...");
    lbl_info = new QLabel;
    lbl_info->setWordWrap(true);
}

void CutBox::_lay_out() {
    auto* form = new QFormLayout(this);
    // A field too wide beside its label, as the mode list in a narrow panel, goes under it.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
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
}

void CutBox::_connect_fields() {
    // The dwell re-plans nothing: the estimate takes it at the next re-plan.
    for (QDoubleSpinBox* f : {sp_feed, sp_kerf, sp_sx, sp_sy, sp_margin})
        connect(f, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CutBox::plan_changed);
    connect(cb_return, &QCheckBox::toggled, this, &CutBox::plan_changed);
    connect(cb_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, &CutBox::on_mode_changed);
    connect(sp_aw, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CutBox::on_area_changed);
    connect(sp_ah, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CutBox::on_area_changed);
    connect(b_codes, &QPushButton::clicked, this, &CutBox::edit_codes);
}

geometry::CutSettings CutBox::cut_settings() const {
    geometry::CutSettings s;
    // A number added to CUT_NUMBERS is read here and set in set_cut_settings() without further
    // code, but it still needs a row in _lay_out() and, if the plan depends on it, a connection.
    for (std::size_t i = 0; i < geometry::CUT_NUMBERS.size(); ++i)
        s.*geometry::CUT_NUMBERS[i].member = _numbers[i]->value();
    s.return_home = cb_return->isChecked();
    s.mode = cb_mode->currentData().toString().toStdString();
    s.start_code = start_code.toStdString();
    s.end_code = end_code.toStdString();
    return s;
}

// Each widget that changes emits at once, so a listener may run several times and first see old
// and new values mixed. By the last of these signals all widgets hold their new values; the code
// texts follow later, which does no harm as the plan does not use them.
void CutBox::set_cut_settings(const geometry::CutSettings& s) {
    for (std::size_t i = 0; i < geometry::CUT_NUMBERS.size(); ++i)
        _numbers[i]->setValue(s.*geometry::CUT_NUMBERS[i].member);
    cb_return->setChecked(s.return_home);
    cb_mode->setCurrentIndex(geometry::mode_index(s.mode));
    _show_margin_state();
    start_code = QString::fromStdString(s.start_code);
    end_code = QString::fromStdString(s.end_code);
}

nlohmann::ordered_json CutBox::_cut_dict() const { return geometry::cut_record(cut_settings()); }

void CutBox::_apply_cut(const nlohmann::ordered_json& c) {
    // The current settings go in as the fallback, so a record holding just one value changes that
    // one and sets the others to what they already were.
    set_cut_settings(geometry::read_cut_record(c, cut_settings()));
}

void CutBox::show_info(const QString& text) { lbl_info->setText(text); }

// Tests the item's key, not its text. A disabled margin keeps its number and still goes into
// cut_settings().
void CutBox::_show_margin_state() { sp_margin->setEnabled(cb_mode->currentData().toString() != "auto"); }

void CutBox::on_mode_changed() {
    _show_margin_state();
    emit plan_changed();
}

void CutBox::on_area_changed() {
    // The new size goes out first, so that directly connected listeners have the new area in place
    // before the re-plan starts.
    emit area_changed(sp_aw->value(), sp_ah->value());
    emit plan_changed();
}

void CutBox::edit_codes() {
    GcodeDialog dlg(window(), start_code, end_code);
    // Cancelling leaves both texts as they were. No signal follows an accepted change either; the
    // new texts are picked up by the next cut_settings().
    if (dlg.exec() != QDialog::Accepted) return;
    start_code = dlg.start->toPlainText();
    end_code = dlg.end->toPlainText();
}
