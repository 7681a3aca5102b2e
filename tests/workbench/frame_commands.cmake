# tests of this area: the selection frame, line-up with base and weld
vm_qtest(test_selection_frame workbench workbench_lib)
vm_qtest(test_dim_bar workbench workbench_lib)
vm_qtest(test_compose workbench workbench_lib sources_text)
# Pictures of the frame and a lined-up sign (screenshot_frame.sh; not a test).
add_executable(screenshot_frame workbench/screenshot_frame.cpp)
target_link_libraries(screenshot_frame PRIVATE shot_support sources_text)
