// The start-up check: sets the numeric libraries' environment, loads the program library and,
// when that fails or the test argument asks for it, writes the failure report, shows the
// message through the system and ends the process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace startcheck {

inline constexpr char REPORT_NAME[] = "Volmarin-greska.txt";
inline constexpr char TEST_ARGUMENT[] = "--test-start-error";

struct EnvironmentDefault {
    const char* name;
    const char* value;
};

inline constexpr EnvironmentDefault ENVIRONMENT_DEFAULTS[] = {
    {"OPENBLAS_NUM_THREADS", "1"},
    {"OMP_NUM_THREADS", "1"},
    {"OPENBLAS_CORETYPE", "Prescott"},
};

// The processor features of the report, in its order.
const std::vector<ProcessorFeature>& report_features();

// The program library the launcher loads: its file name, looked for beside the launcher and
// in lib/volmarin/ next to the launcher's folder, and the name of its entry function.
struct ProgramLibrary {
    std::string file_name;
    std::string entry_name;
};

void set_environment_defaults(const Platform& platform);

// Where the library may be, in the order tried.
std::vector<std::filesystem::path> library_candidates(const Platform& platform, const std::string& file_name);
LoadedEntry load_program(const Platform& platform, const ProgramLibrary& library);

// Returns the entry of the loaded program library; otherwise ends the process through _fail.
EntryFunction check(const Platform& platform, const std::vector<std::string>& args, const ProgramLibrary& library);

// The report's lines, and the text of the message box that names the report's path.
std::vector<std::string> report_lines(const Platform& platform, const std::string& error_text);
std::string message_text(const std::optional<std::filesystem::path>& report_path);

// Writes the report to the first report folder that takes it; nothing when none does.
std::optional<std::filesystem::path> report(const Platform& platform, const std::string& error_text);
std::vector<std::filesystem::path> report_folders(const Platform& platform);

[[noreturn]] void _fail(const Platform& platform, const std::string& error_text);

// Lines 8 and 9 of the report: the processor's name and its features.
std::vector<std::string> _cpu_info(const Platform& platform);
// The program's folder line and one line for each BLAS or runtime file below it.
std::vector<std::string> _app_files(const std::filesystem::path& folder);

// Text conversions for paths, which are wide on Windows.
std::string to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(const std::string& text);

}  // namespace startcheck
