// The object record: one CutObject as a JSON object, as the project file and the
// clipboard store it.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "cut_object.h"

namespace workbench {

// The value rounded to 4 decimals (the nearest double to the correctly rounded decimal).
double _r(double value);

// Keys in this order: "name", "base", "x", "y", "sx", "sy", "rot", "text", and
// "parts" with "parts_origin" only for an object that remembers its parts.
nlohmann::ordered_json obj_to_dict(const geometry::CutObject& object);

// Reads a record as obj_to_dict writes it. The base is taken as it stands (not moved to
// the origin again) and "text" is kept unchanged. Throws std::runtime_error naming the
// offending key when a value is missing or of the wrong type, or when a coordinate or scale
// factor is beyond geometry::MAX_COORD; nothing is half read.
geometry::CutObject obj_from_dict(const nlohmann::ordered_json& record);

// Reads JSON text holding an array of object records (the clipboard's payload) straight into
// objects, with the checks of obj_from_dict, without building the JSON value and refusing
// nesting deeper than MAX_NESTING before it is built. Throws std::runtime_error with the
// reason ("[i]: ..." for the first record that cannot be read).
std::vector<geometry::CutObject> parse_object_records(std::string_view text);

}  // namespace workbench
