# The SVG reader. Seeds of hostile drawings are in seeds/svg:
# ./fuzz_svg -max_len=16384 ../../fuzz/seeds/svg
vm_fuzz(fuzz_svg geometry_svg)
target_include_directories(fuzz_svg PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
