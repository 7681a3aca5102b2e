// The start-up check proper: environment defaults, loading the program library, and the
// failure path that ends the process.
#include "startcheck.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "workbench/app_info.h"

namespace fs = std::filesystem;

namespace startcheck {

namespace {

// Loads the program library and returns its entry function, or ends the process with a report and
// a message box. check drives this: the test argument goes straight to _fail, otherwise
// load_program tries the paths from library_candidates, and a result without an entry goes to
// _fail with its error and the call listing. check does not set the environment defaults, so the
// caller must do that first, because OpenBLAS reads them as it loads.
std::string listing_text(const Platform& platform) {
    std::string text = "povici do proverkata:";
    for (const std::string& line : platform.call_listing()) text += "\n  " + line;
    return text;
}

std::string missing_library_text(const std::string& file_name, const std::vector<fs::path>& tried) {
    std::string text = "Ne e najdena bibliotekata na programata " + file_name + ". Barana vo:";
    for (const fs::path& path : tried) text += "\n  " + to_utf8(path);
    return text;
}

}  // namespace

void set_environment_defaults(const Platform& platform) {
    for (const EnvironmentDefault& d : ENVIRONMENT_DEFAULTS) platform.set_default_environment(d.name, d.value);
}

std::vector<fs::path> library_candidates(const Platform& platform, const std::string& file_name) {
    const fs::path folder = platform.program_path().parent_path();
    // A launcher in /opt/v/bin gives /opt/v/bin/NAME, then /opt/v/lib/volmarin/NAME; the ".." is
    // folded as text, without following symbolic links.
    return {folder / path_from_utf8(file_name),
            (folder / ".." / "lib" / "volmarin" / path_from_utf8(file_name)).lexically_normal()};
}

LoadedEntry load_program(const Platform& platform, const ProgramLibrary& library) {
    const std::vector<fs::path> candidates = library_candidates(platform, library.file_name);
    for (const fs::path& path : candidates) {
        std::error_code ec;
        // With the error code, exists does not throw; a path that cannot be examined counts as
        // absent.
        if (!fs::exists(path, ec)) continue;
        LoadedEntry loaded = platform.load_entry(path, library.entry_name);
        if (!loaded.entry) loaded.error = "Ne mozam da ja vcitam programata:\n" + to_utf8(path) + "\n\n" + loaded.error;
        // The first file that exists decides, so a broken library there is reported and not hidden
        // by trying the next path.
        return loaded;
    }
    // Let the loader name what is missing in its own words, too.
    LoadedEntry missing = platform.load_entry(candidates.front(), library.entry_name);
    missing.error = missing_library_text(library.file_name, candidates) + "\n\n" + missing.error;
    return missing;
}

EntryFunction check(const Platform& platform, const std::vector<std::string>& args, const ProgramLibrary& library) {
    if (std::find(args.begin(), args.end(), TEST_ARGUMENT) != args.end())
        _fail(platform, "TEST: " + listing_text(platform));
    LoadedEntry loaded;
    try {
        loaded = load_program(platform, library);
    } catch (const std::exception& e) {
        // The assignment never took place, so loaded still has its default entry and only gains
        // the error text.
        loaded.error = e.what();
    }
    if (!loaded.entry) _fail(platform, loaded.error + "\n\n" + listing_text(platform));
    return loaded.entry;
}

void _fail(const Platform& platform, const std::string& error_text) {
    std::optional<fs::path> path;
    // Report and message are guarded separately: if the report throws, path stays empty and the
    // message is still tried.
    try {
        path = report(platform, error_text);
    } catch (...) {
    }
    try {
        platform.show_message(APP_NAME, message_text(path));
    } catch (...) {
    }
    std::exit(1);
}

}  // namespace startcheck
