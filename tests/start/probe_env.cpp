// Stands in for the program library: prints the environment defaults and the command line it was
// given, and ends with its own exit code.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "program_entry.h"

int volmarin_main(int argc, char* argv[]) {
    for (const char* name : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "OPENBLAS_CORETYPE"}) {
        const char* value = std::getenv(name);
        if (value)
            std::printf("%s=%s\n", name, value);
        else
            std::printf("%s unset\n", name);
    }
    std::printf("argv:");
    for (int i = 0; i < argc; ++i) std::printf(" %s", argv[i]);
    std::printf("\n");
    return 3;
}
