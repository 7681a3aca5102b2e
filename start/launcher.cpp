// The volmarin program: the start-up check, then the program library's entry. Links neither the
// toolkit nor the geometry library, so that their absence is caught and reported.
#include <string>
#include <vector>

#include "program_entry.h"
#include "startcheck.h"

int main(int argc, char* argv[]) {
    const std::unique_ptr<startcheck::Platform> platform = startcheck::system_platform();
    // Before any library that reads them is loaded.
    startcheck::set_environment_defaults(*platform);
    const startcheck::EntryFunction entry = startcheck::check(
        *platform, std::vector<std::string>(argv + 1, argv + argc), {VOLMARIN_APP_LIBRARY, startcheck::ENTRY_NAME});
    return entry(argc, argv);
}
