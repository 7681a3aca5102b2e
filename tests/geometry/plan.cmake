# tests of this area
vm_gtest(test_kerf geometry geometry_plan)
vm_gtest(test_gcode geometry geometry_plan)
vm_gtest(test_planner geometry geometry_plan)
vm_gtest(test_planner_property geometry geometry_plan geometry_import)
vm_gtest(test_cut_job geometry geometry_plan)
vm_gtest(test_crossing geometry geometry_plan)
vm_gtest(test_zero_buffer geometry geometry_plan geometry_import)
