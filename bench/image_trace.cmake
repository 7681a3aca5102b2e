vm_bench(bench_image_trace sources)
