/*
 * Puts together the messages for unreadable input as plain strings and keeps no state. Callers
 * name the value at fault and any place before it; the functions join that to fixed words. The
 * kind met comes from kind_name() through found(), so a kind is worded the same in each message
 * that reports it.
 */
#include "record_texts.h"

#include "cut_object.h"

namespace workbench {

namespace {

std::string limit_text() { return std::to_string(static_cast<long long>(geometry::MAX_COORD)); }

std::string levels_text(std::size_t levels) { return std::to_string(levels) + " nivoa"; }

}  // namespace

std::string kind_name(JsonKind kind) {
    switch (kind) {
        case JsonKind::null:
            return "null";
        case JsonKind::boolean:
            return "true/false";
        case JsonKind::number_integer:
        case JsonKind::number_unsigned:
        case JsonKind::number_float:
            return "broj";
        case JsonKind::string:
            return "tekst";
        case JsonKind::array:
            return "lista";
        case JsonKind::object:
            return "objekt";
        // Kinds without a word of their own leave the switch and get the general text below it.
        case JsonKind::binary:
        case JsonKind::discarded:
            break;
    }
    return "nepoznata vrednost";
}

std::string found(JsonKind kind) { return " (najdeno: " + kind_name(kind) + ")"; }

std::string not_json(const std::string& reason) { return "ne e vaziecki JSON: " + reason; }

// No separator is added, so a non-empty where must end with its own.
std::string missing_key(const std::string& where, const std::string& key) {
    return where + "nedostasuva klucot \"" + key + "\"";
}

std::string is_not(const std::string& what, const std::string& expected) { return what + " ne e " + expected; }

std::string coordinate_beyond_limit(const std::string& what) {
    return what + " e nadvor od opsegot: koordinata nad " + limit_text() + " mm";
}

std::string scale_beyond_limit(const std::string& what) {
    return what + " e nadvor od opsegot: skala nad " + limit_text();
}

std::string json_nested_deeper(std::size_t levels) {
    return "JSON vrednosta e vgnezdena podlaboko od " + levels_text(levels);
}

std::string record_nested_deeper(std::size_t levels) {
    return "zapisot na objektot e vgnezden predlaboko (poveke od " + levels_text(levels) + ")";
}

std::string file_not_an_object(JsonKind kind) {
    return "fajlot ne sodrzi " + std::string(expected::json_object) + found(kind);
}

std::string text_not_records(JsonKind kind) { return is_not("tekstot", expected::records) + found(kind); }

}  // namespace workbench
