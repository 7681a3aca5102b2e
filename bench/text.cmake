vm_bench(bench_text sources_text geometry)
