// The project file (the document and its cut settings as one JSON file) and the list of
// recently used projects, as plain functions apart from the window.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app_info.h"
#include "cut_object.h"

namespace workbench {

inline constexpr int PROJECT_FORMAT = 1;
inline constexpr std::string_view PROJECT_EXT = ".vmp";
inline constexpr std::string_view PROJECT_FILTER = "Volmarin proekt (*.vmp)";
inline constexpr std::size_t RECENT_MAX = 10;

// Whether paths fold as on Windows (letter case ignored, "/" and "\" equal).
#ifdef _WIN32
inline constexpr bool WINDOWS_PATHS = true;
#else
inline constexpr bool WINDOWS_PATHS = false;
#endif

// ---- the project record

// "app", "format", "version", "objects", "cut", in this order.
nlohmann::ordered_json project_dict(const std::vector<geometry::CutObject>& objects, const nlohmann::ordered_json& cut);

// The record as written to the file: one line, UTF-8 as is, numbers that read back exactly.
std::string project_text(const nlohmann::ordered_json& record);

// The record without "version", keys of every object sorted; equal exactly when two states
// are the same project.
std::string fingerprint(const nlohmann::ordered_json& record);

// True exactly when the records of the two objects have the same fingerprint, so that two
// documents are the same project when their objects pair off so. Objects alike in every value
// the record holds are told apart without building a record; the rest are written to be sure.
bool same_record(const geometry::CutObject& a, const geometry::CutObject& b);

struct Project {
    std::vector<geometry::CutObject> objects;                       // in file order
    nlohmann::ordered_json cut = nlohmann::ordered_json::object();  // empty when the file has none
};

// Reads text as a project file. Throws std::runtime_error with the reason when it is not
// JSON, not an object, or holds anything that cannot be read; nothing partial is returned.
Project parse_project(std::string_view text);

// Reads the file at path with parse_project; an unreadable file throws with the reason.
Project read_project(const std::filesystem::path& path);

// Writes text to path by the rules of geometry::write_output_file: a plain file through
// path + ".tmp", flushed to the disk and renamed over path, then the folder flushed; a link
// is followed, a read-only file refused. Any failure throws a std::runtime_error saying why;
// up to the rename the old file is intact (only a failing flush of the folder comes after it).
void write_project_atomic(const std::filesystem::path& path, std::string_view text);

// The path with ".vmp" appended unless it already ends so, in any letter case.
std::string with_project_ext(const std::string& path);

// ---- recent projects, most recent first

// Absolute, separators uniform, "." and ".." resolved.
std::string normalise_path(const std::string& path);

// The form two paths are compared in: on Windows lower case with "/" for "\".
std::string fold_path(const std::string& path, bool windows = WINDOWS_PATHS);
bool same_project_path(const std::string& a, const std::string& b, bool windows = WINDOWS_PATHS);

// Normalises path, drops the entries equal to it, puts it first and keeps RECENT_MAX.
std::vector<std::string> add_recent(std::vector<std::string> list, const std::string& path,
                                    bool windows = WINDOWS_PATHS);
// Drops the entries equal to the normalised path.
std::vector<std::string> forget_recent(std::vector<std::string> list, const std::string& path,
                                       bool windows = WINDOWS_PATHS);

// "&" + the last digit of n + two spaces + the file name without its folder ("&" in it doubled).
std::string recent_menu_text(std::size_t n, const std::string& path);

// The string entries of a JSON array, in order; empty when the text cannot be parsed.
std::vector<std::string> parse_recent(std::string_view json_text);
// The list as the JSON array the setting stores.
std::string recent_json(const std::vector<std::string>& list);

}  // namespace workbench
