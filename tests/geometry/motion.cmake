# tests of the cut-time estimate by GRBL's motion rules
vm_gtest(test_motion_time geometry geometry_plan)
