// Stands in for a program library built against a toolkit that has a function the one on the
// system lacks: the function is defined nowhere.
#include "program_entry.h"

extern "C" int volmarin_probe_absent();

int volmarin_main(int, char*[]) { return volmarin_probe_absent(); }
