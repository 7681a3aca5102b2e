vm_gtest(test_polyline geometry geometry_core)
vm_gtest(test_cut_object geometry geometry_core)
vm_gtest(test_geos geometry geometry_core)
# Writing the named output files: plain files, links, FIFOs and device nodes in a test folder.
vm_gtest(test_output_file geometry geometry_output)
