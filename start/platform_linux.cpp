/*
 * Answers the start-up check's questions on Linux from uname, /proc, the environment and the
 * dynamic loader, and shows the failure message through a separate dialog program. The helpers in
 * the unnamed namespace do the parsing, symbol naming and process launch, and the class methods
 * build on them, with the path of the cpuinfo file as their one piece of state. Failures mostly
 * come back as values (an empty optional, an error text, an empty string), though reading the
 * program path can throw. A message passes from tool search to command line to child process, and
 * goes to stderr when one of these steps fails.
 */
#include "platform_linux.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <gnu/libc-version.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>

extern char** environ;

namespace fs = std::filesystem;

namespace startcheck {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here: passing npos on to substr would throw out_of_range.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of the first "key : value" line of /proc/cpuinfo with that key.
Reading<std::string> cpuinfo_field(const fs::path& cpuinfo, const std::string& key) {
    std::ifstream in(cpuinfo);
    if (!in) return {std::nullopt, cpuinfo.string() + ": " + std::strerror(errno)};
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        // The split is at the first colon, so a value may contain colons itself. The kernel pads
        // keys with tabs, hence the trimming: "model name\t: X" gives the key "model name" and the
        // value "X".
        if (colon != std::string::npos && trimmed(line.substr(0, colon)) == key)
            return {trimmed(line.substr(colon + 1)), {}};
    }
    // The file could be read but has no such key, as on processors for which the kernel prints
    // other fields.
    return {std::nullopt, "nema \"" + key + "\" vo " + cpuinfo.string()};
}

// The kernel's name for each processor feature the report asks for.
const std::map<int, std::string>& kernel_flags() {
    // Keyed by the Windows feature numbers, so one feature list serves both systems; "pni" is the
    // kernel's flag for SSE3. A feature added to report_features() needs an entry here too, or it
    // is reported as absent.
    static const std::map<int, std::string> flags = {
        {10, "sse2"}, {13, "pni"}, {36, "ssse3"}, {37, "sse4_1"}, {38, "sse4_2"}, {39, "avx"}, {40, "avx2"},
    };
    return flags;
}

std::string demangled(const char* symbol) {
    int status = 0;
    // The result is allocated with malloc and belongs to the caller, hence the free below, which
    // accepts null. A plain C name such as "main" does not demangle, and the symbol is then kept
    // as it is.
    char* name = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : symbol;
    std::free(name);
    return text;
}

std::string hex(std::uintptr_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%zx", static_cast<std::size_t>(value));
    return buf;
}

std::string frame_text(void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return "?? " + hex(reinterpret_cast<std::uintptr_t>(address));
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    if (info.dli_sname)
        return demangled(info.dli_sname) + "+" + hex(at - reinterpret_cast<std::uintptr_t>(info.dli_saddr)) + " (" +
               info.dli_fname + ")";
    return std::string(info.dli_fname) + "+" + hex(at - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
}

bool has_display() {
    // A variable that is set but empty counts as no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

std::string find_on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry traditionally means the current folder; skipping it keeps a tool
        // from being picked up wherever the program happens to be started.
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + tool;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::vector<std::string> tool_arguments(const std::string& tool, const std::string& caption, const std::string& text) {
    // The text is handed over as one argument without a shell, so quotes and line breaks need no
    // escaping. --no-markup keeps '<' and '&' literal, which zenity would otherwise read as
    // markup.
    if (tool == "zenity") return {"--error", "--no-markup", "--title=" + caption, "--text=" + text};
    if (tool == "kdialog") return {"--title", caption, "--error", text};
    // Without its international mode xmessage shows UTF-8 as Latin-1.
    return {"-xrm", "*international: true", "-title", caption, "-center", "-buttons", "OK", text};
}

// xmessage reads its text in the locale's encoding, so it is given UTF-8.
std::vector<std::string> tool_environment(const std::string& path) {
    const bool xmessage = fs::path(path).filename() == "xmessage";
    std::vector<std::string> env;
    // An existing LC_ALL is left out of the copy, since two entries of that name would leave it
    // open which one counts. The program's own environment is not touched.
    for (char** var = environ; *var; ++var)
        if (!xmessage || std::strncmp(*var, "LC_ALL=", 7) != 0) env.emplace_back(*var);
    // LC_ALL overrides LANG and the other LC_ variables, so this one entry is enough.
    if (xmessage) env.emplace_back("LC_ALL=C.UTF-8");
    return env;
}

// The pointers borrow the strings' buffers: texts must outlive the result and stay unchanged
// meanwhile. The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (const std::string& text : texts) out.push_back(const_cast<char*>(text.c_str()));
    out.push_back(nullptr);
    return out;
}

// Runs the command and waits for it; true when it ran and exited with 0.
bool run_and_wait(const std::vector<std::string>& command) {
    const std::vector<std::string> env = tool_environment(command.front());
    std::vector<char*> argv = pointers(command);
    std::vector<char*> envp = pointers(env);
    pid_t pid = 0;
    // Returns an error number rather than setting errno. argv[0] must be a full path, because this
    // call does not search PATH.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
    int status = 0;
    // A signal can interrupt the wait; it is then resumed, so that the child is still collected
    // and its status read.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::unique_ptr<Platform> system_platform() { return std::make_unique<LinuxPlatform>(); }

LinuxPlatform::LinuxPlatform(fs::path cpuinfo) : cpuinfo_(std::move(cpuinfo)) {}

std::optional<std::string> LinuxPlatform::environment(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void LinuxPlatform::set_default_environment(const std::string& name, const std::string& value) const {
    // The final 0 forbids overwriting, so a value exported by the user wins.
    setenv(name.c_str(), value.c_str(), 0);
}

std::optional<SystemVersion> LinuxPlatform::system_version() const {
    utsname u{};
    if (uname(&u) != 0) return std::nullopt;
    SystemVersion v;
    // Scanning stops at the first character that does not fit: "6.1.0-18-amd64" gives 6, 1, 0,
    // while "5.15-generic" leaves build at its default 0.
    std::sscanf(u.release, "%u.%u.%u", &v.major, &v.minor, &v.build);
    // Linux has no service packs; the kernel's build string takes that place in the report.
    v.service_pack = u.version;
    v.description = std::string(u.sysname) + " " + u.release;
    return v;
}

std::string LinuxPlatform::machine_name() const {
    utsname u{};
    return uname(&u) == 0 ? u.machine : "";
}

std::string LinuxPlatform::runtime_version() const {
    // The libstdc++ number is fixed at compile time, while glibc is asked at run time, so the two
    // may stem from different systems.
    return compiler_version() + ", libstdc++ " + std::to_string(_GLIBCXX_RELEASE) + ", glibc " + gnu_get_libc_version();
}

// Throws filesystem_error when the link cannot be read, so callers must catch it, as the report
// does.
fs::path LinuxPlatform::program_path() const { return fs::read_symlink("/proc/self/exe"); }

Reading<std::string> LinuxPlatform::processor_name() const { return cpuinfo_field(cpuinfo_, "model name"); }

Reading<std::vector<bool>> LinuxPlatform::processor_features(const std::vector<ProcessorFeature>& features) const {
    const Reading<std::string> flags = cpuinfo_field(cpuinfo_, "flags");
    if (!flags.value) return {std::nullopt, flags.error};
    std::vector<std::string> words;
    std::stringstream in(*flags.value);
    // Flags are compared as whole words; a substring search would find "avx" inside "avx2".
    for (std::string word; in >> word;) words.push_back(word);
    std::vector<bool> present;
    for (const ProcessorFeature& f : features) {
        const auto flag = kernel_flags().find(f.windows_number);
        present.push_back(flag != kernel_flags().end() &&
                          std::find(words.begin(), words.end(), flag->second) != words.end());
    }
    return {present, {}};
}

fs::path LinuxPlatform::home_folder() const {
    // HOME goes first, so it can redirect the folder; the password database answers when it is
    // unset or empty. An empty path means that neither knew a home.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? fs::path(pw->pw_dir) : fs::path();
}

fs::path LinuxPlatform::local_data_folder() const {
    // Relative values are invalid and ignored, as for every XDG base folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    const fs::path home = home_folder();
    // An empty home must stay empty: appending to it would give the relative path ".local/share",
    // which callers could not tell from a real folder.
    return home.empty() ? home : home / ".local" / "share";
}

std::vector<std::string> LinuxPlatform::call_listing() const {
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::vector<std::string> lines;
    // Frame 0 is this method itself and is skipped, so frames[1], its caller, is printed as "#0".
    // On a stack deeper than 64 frames the outermost calls are missing.
    for (int i = 1; i < count; ++i) {
        // Appended piece by piece: "#" + std::to_string(...) trips a false -Wrestrict in g++ 12.
        std::string line = "#";
        line += std::to_string(i - 1);
        line += ' ';
        line += frame_text(frames[i]);
        lines.push_back(std::move(line));
    }
    return lines;
}

LoadedEntry LinuxPlatform::load_entry(const fs::path& library, const std::string& symbol) const {
    // Lazily: the library itself is linked to bind every symbol now (see start/CMakeLists.txt).
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {nullptr, dlerror()};
    // Clears an older error, so that the text read after dlsym belongs to dlsym.
    dlerror();
    void* entry = dlsym(handle, symbol.c_str());
    if (!entry) {
        const char* error = dlerror();
        // dlerror gives null if the symbol exists with a null address; the text is then the symbol
        // and ": ?". It is copied before dlclose, which may replace the loader's message.
        LoadedEntry missing{nullptr, error ? error : symbol + ": ?"};
        dlclose(handle);
        return missing;
    }
    // The handle stays open on success, because entry points into the library's code and unloading
    // would leave it dangling.
    return {reinterpret_cast<EntryFunction>(entry), {}};
}

std::vector<std::string> dialog_command(const std::string& caption, const std::string& text) {
    if (!has_display()) return {};
    for (const char* tool : {"zenity", "kdialog", "xmessage"}) {
        const std::string path = find_on_path(tool);
        if (path.empty()) continue;
        // The full path goes first: run_and_wait() starts it as is, and tool_environment()
        // recognises xmessage by its file name.
        std::vector<std::string> command = {path};
        for (const std::string& arg : tool_arguments(tool, caption, text)) command.push_back(arg);
        return command;
    }
    return {};
}

void LinuxPlatform::show_message(const std::string& caption, const std::string& text) const {
    const std::vector<std::string> command = dialog_command(caption, text);
    if (!command.empty() && run_and_wait(command)) return;
    // stderr gets the text without the caption.
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace startcheck
