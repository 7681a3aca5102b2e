vm_gtest(test_polyline geometry geometry_core)
vm_gtest(test_cut_object geometry geometry_core)
vm_gtest(test_geos geometry geometry_core)
