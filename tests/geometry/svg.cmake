# tests of this area
vm_gtest(test_svg_reader geometry geometry_svg)
target_include_directories(test_svg_reader PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
vm_gtest(test_svg_path geometry geometry_svg)
target_include_directories(test_svg_path PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
vm_gtest(test_svg_import geometry geometry_import)
vm_gtest(test_svg_curve_steps geometry geometry_svg)
target_include_directories(test_svg_curve_steps PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
