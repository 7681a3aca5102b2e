vm_bench(bench_plan geometry_plan)
# One plan of a generated drawing, for instruction counts under callgrind.
add_executable(plan_once plan_once.cpp)
target_link_libraries(plan_once PRIVATE geometry_plan)
