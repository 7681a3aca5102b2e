# The controller link: streaming rate, reply-to-line latency, override step latency, idle CPU.
vm_bench(bench_link machine)
target_sources(bench_link PRIVATE ${PROJECT_SOURCE_DIR}/tests/machine/pty_peer.cpp)
target_include_directories(bench_link PRIVATE ${PROJECT_SOURCE_DIR}/tests/machine)
