# The cut player's table and continuing a cut from a point of its path.
vm_gtest(test_playback geometry geometry_plan)
vm_gtest(test_path_tail geometry geometry_plan)
