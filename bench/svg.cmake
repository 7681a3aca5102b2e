vm_bench(bench_svg_import geometry_svg PkgConfig::PUGIXML)
