// The entry function of the program library. The volmarin launcher looks it up by
// ENTRY_NAME and calls it with the command line once the start-up check has loaded the library.
#pragma once

#if defined(_WIN32)
#define VOLMARIN_EXPORT __declspec(dllexport)
#else
#define VOLMARIN_EXPORT __attribute__((visibility("default")))
#endif

namespace startcheck {
inline constexpr char ENTRY_NAME[] = "volmarin_main";
}

extern "C" VOLMARIN_EXPORT int volmarin_main(int argc, char* argv[]);
