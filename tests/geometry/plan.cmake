# tests of this area
vm_gtest(test_kerf geometry geometry_plan)
