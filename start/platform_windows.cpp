/*
 * Answers the start-up check's questions on Windows through Win32 calls, mostly in their wide
 * forms. Text is UTF-16 next to the system and UTF-8 at the interface, with narrow() and widen()
 * as the crossing points. The class has no fields of its own; its methods lean on the helpers in
 * the unnamed namespace for environment values, the version, error texts and stack frames. Results
 * of unknown length are fetched by asking for the size first, or by growing the buffer until they
 * fit. A missing answer comes back as an empty optional, an empty path or an error text.
 */
#include "platform_windows.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace fs = std::filesystem;

namespace startcheck {

namespace {

// The key of the first logical processor, whose name stands for the whole machine in the report.
constexpr wchar_t PROCESSOR_KEY[] = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string system_error_text(DWORD code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, which is why the pointer's own address is cast below. LocalFree releases it and
    // accepts null.
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // System messages end in a line break, which trimmed() removes. Without a text for the code
    // only the number is left to tell: "greska (kod 126)".
    std::string text = length ? trimmed(narrow(std::wstring(buffer, length))) : std::string();
    LocalFree(buffer);
    return (text.empty() ? "greska" : text) + " (kod " + std::to_string(code) + ")";
}

std::optional<std::wstring> wide_environment(const wchar_t* name) {
    // A zero result does not say why, so the last error decides; it is cleared first so that an
    // older value cannot be mistaken for this call's.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    // The first call counts the terminating null and the second does not: "abc" gives size 4, then
    // length 3. If the variable has grown in between, the second call returns the size it needs,
    // and the value is emptied rather than returned cut or padded.
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

// An unset variable comes back as an empty string too, so callers have just empty() to test.
std::wstring non_empty_environment(const wchar_t* name) {
    const std::optional<std::wstring> value = wide_environment(name);
    return value ? *value : std::wstring();
}

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);

bool read_version(OSVERSIONINFOEXW& v) {
    v = {};
    // Must be set before the call: the system tells from it which version structure it has been
    // given.
    v.dwOSVersionInfoSize = sizeof v;
    // RtlGetVersion tells the true version; GetVersionEx may be told a compatible one.
    if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        const FARPROC proc = GetProcAddress(ntdll, "RtlGetVersion");
        // The step through void (*)() keeps compilers from warning about a cast between unlike
        // function types.
        const auto rtl_get_version = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(proc));
        // 0 is the success status; otherwise the older query below still gets a chance.
        if (rtl_get_version && rtl_get_version(&v) == 0) return true;
    }
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)) != 0;
}

std::string product_name(const OSVERSIONINFOEXW& v) {
    const std::string number = std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion);
    // Servers are sorted out first, because they share their NT numbers with desktop editions.
    if (v.wProductType != VER_NT_WORKSTATION) return "Windows Server, NT " + number;
    // Windows 11 still calls itself 10.0, so the build number decides: 19045 gives "Windows 10"
    // and 22631 gives "Windows 11".
    if (v.dwMajorVersion == 10) return v.dwBuildNumber >= 22000 ? "Windows 11" : "Windows 10";
    if (number == "6.3") return "Windows 8.1";
    if (number == "6.2") return "Windows 8";
    if (number == "6.1") return "Windows 7";
    if (number == "6.0") return "Windows Vista";
    return "Windows NT " + number;
}

// The report takes a name ending in "64" as the sign of a 64-bit system, so new names for 64-bit
// architectures must keep that ending.
std::string architecture_name(WORD architecture) {
    switch (architecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            return "AMD64";
        case PROCESSOR_ARCHITECTURE_ARM64:
            return "ARM64";
        case PROCESSOR_ARCHITECTURE_IA64:
            return "IA64";
        case PROCESSOR_ARCHITECTURE_ARM:
            return "ARM";
        case PROCESSOR_ARCHITECTURE_INTEL:
            return "x86";
        default:
            return "?";
    }
}

std::string hex(std::uintptr_t value) {
    char buf[32];
    // uintptr_t has 32 or 64 bits depending on the build; the cast makes it match %llx in both.
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(value));
    return buf;
}

std::string frame_text(void* address) {
    HMODULE module = nullptr;
    // The first flag makes the call take an address inside the module instead of a name; the
    // second leaves the reference count alone, so no FreeLibrary is owed.
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    wchar_t name[MAX_PATH];
    if (!GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module) ||
        !GetModuleFileNameW(module, name, MAX_PATH))
        return "?? " + hex(reinterpret_cast<std::uintptr_t>(address));
    // A module handle is the module's load address, so the difference is an offset that stays the
    // same wherever the module is loaded.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
    return narrow(fs::path(name).filename().wstring()) + "+" + hex(offset);
}

}  // namespace

std::string narrow(const std::wstring& text) {
    // The conversion call treats a length of 0 as an error, so empty text never reaches it.
    if (text.empty()) return {};
    // The first call only measures, the second writes. As the length is passed explicitly, no
    // terminating null is counted: one Cyrillic letter, a single UTF-16 unit, gives size 2.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    // Measured first, as in narrow(), but counted in UTF-16 units: the two bytes of a Cyrillic
    // letter give size 1.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::unique_ptr<Platform> system_platform() { return std::make_unique<WindowsPlatform>(); }

std::optional<std::string> WindowsPlatform::environment(const std::string& name) const {
    const std::optional<std::wstring> value = wide_environment(widen(name).c_str());
    return value ? std::optional<std::string>(narrow(*value)) : std::nullopt;
}

void WindowsPlatform::set_default_environment(const std::string& name, const std::string& value) const {
    const std::wstring wide_name = widen(name);
    if (wide_environment(wide_name.c_str())) return;
    const std::wstring wide_value = widen(value);
    // Sets the process environment, which wide_environment() reads and child processes inherit.
    SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
    // The C runtime keeps a copy of its own, which getenv reads.
    _wputenv_s(wide_name.c_str(), wide_value.c_str());
}

std::optional<SystemVersion> WindowsPlatform::system_version() const {
    OSVERSIONINFOEXW v;
    if (!read_version(v)) return std::nullopt;
    return SystemVersion{v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber, narrow(v.szCSDVersion), product_name(v)};
}

std::string WindowsPlatform::machine_name() const {
    SYSTEM_INFO info{};
    // Unlike GetSystemInfo, this names the real architecture to a 32-bit program on 64-bit
    // Windows.
    GetNativeSystemInfo(&info);
    return architecture_name(info.wProcessorArchitecture);
}

std::string WindowsPlatform::runtime_version() const {
    std::string text = compiler_version();
#if defined(__MINGW64_VERSION_STR)
    // The macro is itself a string literal, so the compiler joins the two.
    text += ", mingw-w64 " __MINGW64_VERSION_STR;
#endif
#if defined(_UCRT)
    text += ", UCRT";
#else
    text += ", MSVCRT";
#endif
    return text;
}

fs::path WindowsPlatform::program_path() const {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the buffer's size returned, so only a smaller length
        // proves it complete. Otherwise the buffer doubles: 260, 520, 1040 units.
        if (length < buffer.size()) return fs::path(buffer.substr(0, length));
        buffer.resize(buffer.size() * 2);
    }
}

Reading<std::string> WindowsPlatform::processor_name() const {
    DWORD size = 0;
    LSTATUS status =
        RegGetValueW(HKEY_LOCAL_MACHINE, PROCESSOR_KEY, L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, nullptr, &size);
    // Registry calls return their error code directly, so GetLastError is not asked.
    if (status != ERROR_SUCCESS) return {std::nullopt, system_error_text(status)};
    // The size is in bytes, the string in two-byte units: 98 bytes give 49 units, plus one to
    // spare. The next line sets size to the capacity of this larger buffer, again in bytes.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    status = RegGetValueW(HKEY_LOCAL_MACHINE, PROCESSOR_KEY, L"ProcessorNameString", RRF_RT_REG_SZ, nullptr,
                          value.data(), &size);
    if (status != ERROR_SUCCESS) return {std::nullopt, system_error_text(status)};
    // Cuts at the first null, so that neither the terminator nor the spare unit gets into the
    // text.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return {trimmed(narrow(value)), {}};
}

Reading<std::vector<bool>> WindowsPlatform::processor_features(const std::vector<ProcessorFeature>& features) const {
    std::vector<bool> present;
    // The query gives a plain yes or no, so this reading has no error case.
    for (const ProcessorFeature& f : features) present.push_back(IsProcessorFeaturePresent(f.windows_number) != 0);
    return {present, {}};
}

fs::path WindowsPlatform::home_folder() const {
    if (const std::wstring profile = non_empty_environment(L"USERPROFILE"); !profile.empty()) return profile;
    const std::wstring drive = non_empty_environment(L"HOMEDRIVE");
    const std::wstring path = non_empty_environment(L"HOMEPATH");
    // HOMEPATH carries no drive: "C:" and "\Users\me" make the full path. A drive alone would not
    // name a home, so the result is then empty.
    return path.empty() ? fs::path() : fs::path(drive + path);
}

fs::path WindowsPlatform::local_data_folder() const {
    if (const std::wstring local = non_empty_environment(L"LOCALAPPDATA"); !local.empty()) return local;
    return home_folder();
}

std::vector<std::string> WindowsPlatform::call_listing() const {
    void* frames[62];
    // Skipping one frame leaves this method out, so "#0" is its caller. Older Windows versions
    // require skipped and captured frames together to stay below 64.
    const USHORT count = RtlCaptureStackBackTrace(1, 62, frames, nullptr);
    std::vector<std::string> lines;
    for (USHORT i = 0; i < count; ++i) lines.push_back("#" + std::to_string(i) + " " + frame_text(frames[i]));
    return lines;
}

LoadedEntry WindowsPlatform::load_entry(const fs::path& library, const std::string& symbol) const {
    // Dependencies are looked for in the library's own folder first.
    const HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return {nullptr, narrow(library.wstring()) + ": " + system_error_text(GetLastError())};
    const FARPROC proc = GetProcAddress(module, symbol.c_str());
    if (!proc) {
        // The error text is composed before FreeLibrary, which may change the last error.
        LoadedEntry missing{nullptr, symbol + ": " + system_error_text(GetLastError())};
        FreeLibrary(module);
        return missing;
    }
    // The module is not freed on success, since the returned function lives in it.
    return {reinterpret_cast<EntryFunction>(reinterpret_cast<void (*)()>(proc)), {}};
}

void WindowsPlatform::show_message(const std::string& caption, const std::string& text) const {
    // Has no owner window and returns once the user has closed the box.
    MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace startcheck
