// The cut settings record and its one table: every number field with its key, default, range,
// decimals, step and suffix; the planning modes; the record as projects and the settings store
// it. The cut settings box, the settings, the project's "cut" record and the command line all
// go through these.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "number_field.h"

namespace geometry {

inline constexpr NumberField FEED{"feed", 300.0, 1.0, 10000.0, 0, 10.0, " mm/min"};
inline constexpr NumberField KERF{"kerf", 0.0, -10.0, 10.0, 2, 0.1, " mm"};
inline constexpr NumberField START_X{"start_x", 0.0, -10000.0, 10000.0, 2, 1.0, " mm"};
inline constexpr NumberField START_Y{"start_y", 0.0, -10000.0, 10000.0, 2, 1.0, " mm"};
inline constexpr NumberField DWELL{"dwell", 0.0, 0.0, 120.0, 1, 1.0, " s"};
inline constexpr NumberField MARGIN{"margin", 10.0, 0.0, 1000.0, 1, 1.0, " mm"};
inline constexpr NumberField AREA_W{"area_w", 600.0, 10.0, 10000.0, 0, 10.0, " mm"};
inline constexpr NumberField AREA_H{"area_h", 400.0, 10.0, 10000.0, 0, 10.0, " mm"};

struct Mode {
    std::string_view key;   // stored in projects and settings
    std::string_view text;  // shown in the mode box
};

// The first is the default; an unknown key selects it.
inline constexpr std::array<Mode, 3> MODES{{
    {"auto", "Avtomatski (najkratok pat)"},
    {"top", "Sekoja bukva posebno - vlez od gore"},
    {"bottom", "Sekoja bukva posebno - vlez od dole"},
}};

inline constexpr bool RETURN_HOME_DEFAULT = true;

// The cut settings record.
struct CutSettings {
    double feed = FEED.def;        // mm/min
    double kerf = KERF.def;        // mm, full width, signed
    double start_x = START_X.def;  // mm
    double start_y = START_Y.def;  // mm
    double dwell = DWELL.def;      // s
    bool return_home = RETURN_HOME_DEFAULT;
    std::string mode{MODES[0].key};
    double margin = MARGIN.def;  // mm
    double area_w = AREA_W.def;  // mm
    double area_h = AREA_H.def;  // mm
    std::string start_code;
    std::string end_code;
};

struct CutNumber {
    const NumberField* field;
    double CutSettings::*member;
};

// The number fields in the record's key order.
inline constexpr std::array<CutNumber, 8> CUT_NUMBERS{{
    {&FEED, &CutSettings::feed},
    {&KERF, &CutSettings::kerf},
    {&START_X, &CutSettings::start_x},
    {&START_Y, &CutSettings::start_y},
    {&DWELL, &CutSettings::dwell},
    {&MARGIN, &CutSettings::margin},
    {&AREA_W, &CutSettings::area_w},
    {&AREA_H, &CutSettings::area_h},
}};

// The mode's key when it is one of MODES, else the first mode's.
std::string known_mode(std::string_view key);
// Position of the mode in MODES; 0 for an unknown key.
int mode_index(std::string_view key);

// The record with the twelve keys in their stored order.
nlohmann::ordered_json cut_record(const CutSettings& s);
// The settings a record gives on top of `base`: a missing key or one of the wrong type keeps
// base's value, numbers are taken through their field, an unknown mode selects the first.
CutSettings read_cut_record(const nlohmann::ordered_json& c, const CutSettings& base = {});

}  // namespace geometry
