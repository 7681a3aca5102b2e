vm_bench(bench_svg_import geometry_import geometry_svg PkgConfig::PUGIXML)
target_include_directories(bench_svg_import PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
