vm_bench(bench_dxf_import geometry_import)
target_include_directories(bench_dxf_import PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
