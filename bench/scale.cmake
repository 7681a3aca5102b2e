# Large drawings and projects from the file to the plan, stage by stage.
vm_bench(bench_scale geometry geometry_import geometry_plan workbench_records)
