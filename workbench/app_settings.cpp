// The cut, machine and code settings of the window: loaded once at start, written at a close
// that goes through.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>

#include "canvas.h"
#include "cut_fields.h"
#include "cut_settings.h"
#include "main_window.h"

namespace {

constexpr geometry::NumberField JOG_FEED{"jog_feed", 600.0, 10.0, 10000.0, 0, 50.0, " mm/min"};

// A stored value that does not read as a number counts as missing.
double read_number(const QSettings& s, const char* key, double fallback)
{
    bool ok = false;
    const double v = s.value(key, fallback).toDouble(&ok);
    return ok ? v : fallback;
}

bool read_bool(const QSettings& s, const char* key, bool fallback)
{
    const QVariant v = s.value(key, fallback);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return fallback;
}

// Selects the entry showing text; an entry that is not in the list changes nothing.
void select_text(QComboBox* box, const QString& text)
{
    const int at = box->findText(text);
    if (at >= 0)
        box->setCurrentIndex(at);
}

}  // namespace

void MainWindow::_load_settings()
{
    geometry::CutSettings cut_now = cut->cut_settings();
    for (const geometry::CutNumber& n : geometry::CUT_NUMBERS)
        cut_now.*n.member = read_number(settings, n.field->key.data(), n.field->def);
    cut_now.return_home = read_bool(settings, "return_home", geometry::RETURN_HOME_DEFAULT);
    cut_now.mode = geometry::known_mode(settings.value("mode", QString("auto")).toString().toStdString());
    cut_now.start_code = settings.value("start_code", QString()).toString().toStdString();
    cut_now.end_code = settings.value("end_code", QString()).toString().toStdString();
    cut->set_cut_settings(cut_now);
    select_text(cb_baud, settings.value("baud", QString("115200")).toString());
    select_text(cb_step, settings.value("jog_step", QString("10")).toString());
    sp_jogf->setValue(read_number(settings, JOG_FEED.key.data(), JOG_FEED.def));
    canvas->set_area(cut_now.area_w, cut_now.area_h);
}

void MainWindow::_save_settings()
{
    const geometry::CutSettings cut_now = cut->cut_settings();
    for (const geometry::CutNumber& n : geometry::CUT_NUMBERS)
        settings.setValue(n.field->key.data(), cut_now.*n.member);
    settings.setValue("return_home", cut_now.return_home);
    settings.setValue("mode", QString::fromStdString(cut_now.mode));
    settings.setValue("baud", cb_baud->currentText());
    settings.setValue("port", cb_port->currentIndex() >= 0 ? cb_port->currentData().toString() : QString());
    settings.setValue("jog_step", cb_step->currentText());
    settings.setValue(JOG_FEED.key.data(), sp_jogf->value());
    settings.setValue("start_code", QString::fromStdString(cut_now.start_code));
    settings.setValue("end_code", QString::fromStdString(cut_now.end_code));
    settings.sync();
}
