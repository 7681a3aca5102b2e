/*
 * Converts cut settings to a JSON record and back, and resolves planning mode keys against MODES.
 * Reading starts from a complete set of base settings and overwrites single members, so a partial
 * record still yields full settings.
 */
#include "cut_fields.h"

namespace geometry {

int mode_index(std::string_view key) {
    // The scan compares whole keys, so "bottom" gives 2; the result is a valid index into MODES
    // whatever the key.
    for (size_t i = 0; i < MODES.size(); ++i)
        if (MODES[i].key == key) return static_cast<int>(i);
    return 0;
}

std::string known_mode(std::string_view key) { return std::string(MODES[static_cast<size_t>(mode_index(key))].key); }

nlohmann::ordered_json cut_record(const CutSettings& s) {
    return {
        {"feed", s.feed},
        {"kerf", s.kerf},
        {"start_x", s.start_x},
        {"start_y", s.start_y},
        {"dwell", s.dwell},
        {"return_home", s.return_home},
        {"mode", s.mode},
        {"margin", s.margin},
        {"area_w", s.area_w},
        {"area_h", s.area_h},
        {"start_code", s.start_code},
        {"end_code", s.end_code},
    };
}

CutSettings read_cut_record(const nlohmann::ordered_json& c, const CutSettings& base) {
    CutSettings s = base;
    if (!c.is_object()) return s;
    // The table's member pointers let one loop fill the number fields; a field added to
    // CUT_NUMBERS is read here, but cut_record needs its own entry for it.
    for (const CutNumber& n : CUT_NUMBERS) {
        const auto it = c.find(std::string(n.field->key));
        if (it != c.end() && it->is_number()) s.*n.member = n.field->take(it->get<double>());
    }
    if (const auto it = c.find("return_home"); it != c.end() && it->is_boolean()) s.return_home = it->get<bool>();
    if (const auto it = c.find("mode"); it != c.end())
        s.mode = it->is_string() ? known_mode(it->get<std::string>()) : known_mode("");
    if (const auto it = c.find("start_code"); it != c.end() && it->is_string()) s.start_code = it->get<std::string>();
    if (const auto it = c.find("end_code"); it != c.end() && it->is_string()) s.end_code = it->get<std::string>();
    return s;
}

}  // namespace geometry
