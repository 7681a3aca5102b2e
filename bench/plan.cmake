vm_bench(bench_plan geometry_plan)
