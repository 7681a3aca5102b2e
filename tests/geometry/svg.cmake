# tests of this area
vm_gtest(test_svg_reader geometry geometry_svg)
target_include_directories(test_svg_reader PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
