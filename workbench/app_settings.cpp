// The cut, machine and code settings of the window: loaded once at start, written at a close
// that goes through.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>

#include "canvas.h"
#include "cut_settings.h"
#include "main_window.h"

namespace {

struct NumberKey {
    const char* key;
    double fallback;
    QDoubleSpinBox* MainWindow::*field;
};

// The number fields in the order they are loaded, with their defaults.
constexpr NumberKey CUT_NUMBERS[] = {
    {"feed", 300.0, &MainWindow::sp_feed},   {"kerf", 0.0, &MainWindow::sp_kerf},
    {"start_x", 0.0, &MainWindow::sp_sx},    {"start_y", 0.0, &MainWindow::sp_sy},
    {"dwell", 0.0, &MainWindow::sp_dwell},
};
constexpr NumberKey AREA_NUMBERS[] = {
    {"area_w", 600.0, &MainWindow::sp_aw},
    {"area_h", 400.0, &MainWindow::sp_ah},
};
constexpr NumberKey MARGIN{"margin", 10.0, &MainWindow::sp_margin};
constexpr NumberKey JOG_FEED{"jog_feed", 600.0, &MainWindow::sp_jogf};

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

int mode_index(const QString& key)
{
    for (std::size_t i = 0; i < MODES.size(); ++i)
        if (key == QLatin1String(MODES[i].key))
            return static_cast<int>(i);
    return 0;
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
    auto load = [this](const NumberKey& k) { (this->*k.field)->setValue(read_number(settings, k.key, k.fallback)); };
    for (const NumberKey& k : CUT_NUMBERS)
        load(k);
    cb_return->setChecked(read_bool(settings, "return_home", true));
    cb_mode->setCurrentIndex(mode_index(settings.value("mode", QString("auto")).toString()));
    load(MARGIN);
    sp_margin->setEnabled(cb_mode->currentData().toString() != "auto");
    for (const NumberKey& k : AREA_NUMBERS)
        load(k);
    select_text(cb_baud, settings.value("baud", QString("115200")).toString());
    select_text(cb_step, settings.value("jog_step", QString("10")).toString());
    load(JOG_FEED);
    canvas->set_area(sp_aw->value(), sp_ah->value());
}

void MainWindow::_save_settings()
{
    auto save = [this](const NumberKey& k) { settings.setValue(k.key, (this->*k.field)->value()); };
    for (const NumberKey& k : CUT_NUMBERS)
        save(k);
    settings.setValue("return_home", cb_return->isChecked());
    settings.setValue("mode", cb_mode->currentData().toString());
    save(MARGIN);
    for (const NumberKey& k : AREA_NUMBERS)
        save(k);
    settings.setValue("baud", cb_baud->currentText());
    settings.setValue("port", cb_port->currentIndex() >= 0 ? cb_port->currentData().toString() : QString());
    settings.setValue("jog_step", cb_step->currentText());
    save(JOG_FEED);
    settings.setValue("start_code", start_code);
    settings.setValue("end_code", end_code);
    settings.sync();
}
