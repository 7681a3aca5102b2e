// The words of the messages given when a project file, the clipboard or an object record
// cannot be read, in the program's language. Keys and paths in them stay as they are.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace workbench {

using JsonKind = nlohmann::ordered_json::value_t;

// What a JSON value of this kind is called, e.g. "lista" for an array.
std::string kind_name(JsonKind kind);
// " (najdeno: lista)": the kind of value met where another one belongs.
std::string found(JsonKind kind);

// "... ne e vaziecki JSON: reason".
std::string not_json(const std::string& reason);
// The key is not in the record; where comes first (empty or e.g. "[2]: ").
std::string missing_key(const std::string& where, const std::string& key);
// what, followed by what it is not: "\"x\" ne e broj".
std::string is_not(const std::string& what, const std::string& expected);

// What a value was expected to be, for is_not.
namespace expected {
inline constexpr const char* number = "broj";
inline constexpr const char* finite_number = "konecen broj";
inline constexpr const char* boolean = "true ili false";
inline constexpr const char* text = "tekst";
inline constexpr const char* object = "objekt";
inline constexpr const char* json_object = "JSON objekt";
inline constexpr const char* pair = "par [x, y]";
inline constexpr const char* points = "lista od tocki";
inline constexpr const char* contours = "lista od konturi";
inline constexpr const char* records = "lista od zapisi na objekti";
}  // namespace expected

// A coordinate or a scale factor beyond the limit, after what names the value.
std::string coordinate_beyond_limit(const std::string& what);
std::string scale_beyond_limit(const std::string& what);

// The whole is nested deeper than levels.
std::string json_nested_deeper(std::size_t levels);
std::string record_nested_deeper(std::size_t levels);

// The top of a project file, or of the clipboard's text, is not what it must be.
std::string file_not_an_object(JsonKind kind);
std::string text_not_records(JsonKind kind);

}  // namespace workbench
