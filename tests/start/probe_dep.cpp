// A library that the next stand-in needs and that its test leaves out.
extern "C" __attribute__((visibility("default"))) int volmarin_probe_dep() { return 7; }
