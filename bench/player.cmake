vm_bench(bench_player workbench_lib)
