# tests of this area
vm_gtest(test_sim_grbl machine machine_sim)
