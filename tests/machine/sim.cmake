# tests of this area
vm_gtest(test_sim_grbl machine machine_sim)
# The feed override's steps, which the simulator and the command line share.
vm_gtest(test_feed_override machine machine_sim)
# The cut-time estimate against the simulator on the fixture drawings.
vm_gtest(test_cut_time machine machine_sim sources)
