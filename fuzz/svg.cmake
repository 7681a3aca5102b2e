vm_fuzz(fuzz_svg geometry_svg)
target_include_directories(fuzz_svg PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
