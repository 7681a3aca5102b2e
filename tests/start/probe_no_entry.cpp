// Stands in for a program library that lacks the entry function.
extern "C" __attribute__((visibility("default"))) int volmarin_start(int, char*[]) { return 0; }
