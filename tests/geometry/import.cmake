vm_gtest(test_dxf_reader geometry geometry_dxf)
target_include_directories(test_dxf_reader PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
vm_gtest(test_import geometry geometry_import)
vm_gtest(test_dxf_fixtures geometry geometry_import)
