// The failure report with the Windows platform, for the test that runs this under wine: the report
// folders come from the command line (as USERPROFILE and LOCALAPPDATA), every fact in the report
// from the system's own calls. Prints what it did, one "key: value" line each; shows no message.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform_windows.h"
#include "program_entry.h"
#include "startcheck.h"

using namespace startcheck;

namespace {

std::string environment_lines(const Platform& platform) {
    std::string text;
    for (const EnvironmentDefault& d : ENVIRONMENT_DEFAULTS) {
        const char* crt = std::getenv(d.name);
        text += std::string("env: ") + d.name + "=" + platform.environment(d.name).value_or("(none)") +
                " crt=" + (crt ? crt : "(none)") + "\n";
    }
    return text;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 3) {
        std::fputs("usage: win_report_probe USERPROFILE LOCALAPPDATA\n", stderr);
        return 2;
    }
    SetEnvironmentVariableW(L"USERPROFILE", argv[1]);
    SetEnvironmentVariableW(L"LOCALAPPDATA", argv[2]);
    const WindowsPlatform platform;
    set_environment_defaults(platform);
    std::string out = environment_lines(platform);

    const LoadedEntry loaded = load_program(platform, {"volmarin_app.dll", ENTRY_NAME});
    out += "load: " + loaded.error + "\n";

    std::string error = "PROBA: izvestaj od testot";
    for (const std::string& line : platform.call_listing()) error += "\n  " + line;
    const std::optional<std::filesystem::path> path = report(platform, error);
    out += "report: " + (path ? to_utf8(*path) : std::string("-")) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
