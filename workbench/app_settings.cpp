/*
 * Moves settings between a QSettings store and the widgets of the cut and machine boxes. Loading
 * starts from what a box holds now, overwrites the members the store covers and hands the whole
 * struct back to the box; saving asks the boxes again, so the stored values are the ones the
 * widgets settled on. The numeric cut values go through the CUT_NUMBERS table in both directions,
 * which keeps each key paired with the same member.
 */
#include "app_settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <string_view>

#include "canvas.h"
#include "cut_fields.h"
#include "cut_settings.h"
#include "machine_panel.h"

namespace {

QString key_of(std::string_view key) { return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())); }

// A stored value that does not read as a number counts as missing.
double read_number(const QSettings& s, const geometry::NumberField& f) {
    bool ok = false;
    const double v = s.value(key_of(f.key), f.def).toDouble(&ok);
    return ok ? v : f.def;
}

bool read_bool(const QSettings& s, const char* key, bool fallback) {
    // An INI file gives a bool back as text, so the words are compared here: " TRUE " and "1" read
    // as true, "0" as false, while "yes" or an empty text gives the fallback.
    const QVariant v = s.value(key, fallback);
    if (v.userType() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return fallback;
}

std::string read_text(const QSettings& s, const char* key, const QString& fallback) {
    return s.value(key, fallback).toString().toStdString();
}

}  // namespace

AppSettings::AppSettings(QSettings& settings, CutBox& cut, MachineBox& machine, Canvas& canvas)
    : _settings(settings), _cut(cut), _machine(machine), _canvas(canvas) {}

void AppSettings::_load_settings() {
    geometry::CutSettings cut = _cut.cut_settings();
    for (const geometry::CutNumber& n : geometry::CUT_NUMBERS) cut.*n.member = read_number(_settings, *n.field);
    cut.return_home = read_bool(_settings, "return_home", geometry::RETURN_HOME_DEFAULT);
    cut.mode = geometry::known_mode(read_text(_settings, "mode", key_of(geometry::MODES[0].key)));
    cut.start_code = read_text(_settings, "start_code", QString());
    cut.end_code = read_text(_settings, "end_code", QString());
    _cut.set_cut_settings(cut);

    // Starting from the box's own values matters for members not read below, such as port: they
    // return to the box unchanged.
    MachineSettings machine = _machine.machine_settings();
    machine.baud = _settings.value("baud", QString("115200")).toString();
    machine.jog_step = _settings.value("jog_step", QString("10")).toString();
    machine.jog_feed = read_number(_settings, JOG_FEED);
    _machine.set_machine_settings(machine);

    // The area is read back from the box, not taken from the loaded struct, so the canvas draws
    // the size the widgets accepted after rounding and clamping.
    const geometry::CutSettings shown = _cut.cut_settings();
    _canvas.set_area(shown.area_w, shown.area_h);
}

void AppSettings::_save_settings() {
    const geometry::CutSettings cut = _cut.cut_settings();
    for (const geometry::CutNumber& n : geometry::CUT_NUMBERS) _settings.setValue(key_of(n.field->key), cut.*n.member);
    _settings.setValue("return_home", cut.return_home);
    _settings.setValue("mode", QString::fromStdString(cut.mode));
    const MachineSettings machine = _machine.machine_settings();
    _settings.setValue("baud", machine.baud);
    _settings.setValue("port", machine.port);
    _settings.setValue("jog_step", machine.jog_step);
    _settings.setValue(key_of(JOG_FEED.key), machine.jog_feed);
    _settings.setValue("start_code", QString::fromStdString(cut.start_code));
    _settings.setValue("end_code", QString::fromStdString(cut.end_code));
    _settings.sync();
}
