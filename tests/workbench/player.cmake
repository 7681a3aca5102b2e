# The cut player and continuing a cut, against a pseudo-terminal peer and the simulated controller.
vm_qtest(test_cut_player workbench workbench_lib)
target_sources(test_cut_player PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../machine/pty_peer.cpp)
target_include_directories(test_cut_player PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../machine)
# Pictures of the window while the player plays (screenshot_player.sh; not a test).
add_executable(screenshot_player workbench/screenshot_player.cpp)
target_link_libraries(screenshot_player PRIVATE shot_support)
