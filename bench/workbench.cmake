vm_bench(bench_preview workbench_lib)
