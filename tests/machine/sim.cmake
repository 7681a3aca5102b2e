# tests of this area
vm_gtest(test_sim_grbl machine machine_sim)
# The cut-time estimate against the simulator on the fixture drawings.
vm_gtest(test_cut_time machine machine_sim sources)
