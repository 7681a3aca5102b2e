// What the start-up check asks of the operating system. The check itself is written once
// against this interface; each system gives its own answers, so the failure report is
// complete wherever the program runs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace startcheck {

// A fact read from the system, or the reason it could not be read.
template <class T>
struct Reading {
    std::optional<T> value;
    std::string error;
};

struct SystemVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    std::string service_pack;
    std::string description;  // a short name of the system and its version
};

// A processor feature of the report, with the number the Windows feature query knows it by.
struct ProcessorFeature {
    const char* name;
    int windows_number;
};

using EntryFunction = int (*)(int, char**);

// The entry function of a loaded library, or the loader's own text about why there is none.
struct LoadedEntry {
    EntryFunction entry = nullptr;
    std::string error;
};

class Platform {
 public:
    virtual ~Platform() = default;

    // Texts cross this interface as UTF-8.
    virtual std::optional<std::string> environment(const std::string& name) const = 0;
    // Sets the variable only when it is not in the environment at all; an empty value stays.
    virtual void set_default_environment(const std::string& name, const std::string& value) const = 0;

    virtual std::optional<SystemVersion> system_version() const = 0;
    virtual std::string machine_name() const = 0;
    virtual std::string runtime_version() const = 0;
    virtual std::filesystem::path program_path() const = 0;
    virtual Reading<std::string> processor_name() const = 0;
    // One answer per feature, in the order given.
    virtual Reading<std::vector<bool>> processor_features(const std::vector<ProcessorFeature>& features) const = 0;

    virtual std::filesystem::path home_folder() const = 0;
    virtual std::filesystem::path local_data_folder() const = 0;

    // The calls that led here, innermost first, one line each.
    virtual std::vector<std::string> call_listing() const = 0;
    virtual LoadedEntry load_entry(const std::filesystem::path& library, const std::string& symbol) const = 0;
    // Shown by the system itself, never through the toolkit, which may be what failed to load.
    virtual void show_message(const std::string& caption, const std::string& text) const = 0;
};

// The platform of the system this program was built for.
std::unique_ptr<Platform> system_platform();

// The compiler that built the program, for the runtime line of the report.
inline std::string compiler_version() {
#if defined(__clang__)
    return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("GCC ") + __VERSION__;
#elif defined(_MSC_VER)
    return "MSVC " + std::to_string(_MSC_FULL_VER);
#else
    return "?";
#endif
}

}  // namespace startcheck
