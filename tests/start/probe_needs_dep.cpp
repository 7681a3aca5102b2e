// Stands in for a program library whose own dependency cannot be loaded.
#include "program_entry.h"

extern "C" int volmarin_probe_dep();

int volmarin_main(int, char*[]) { return volmarin_probe_dep(); }
