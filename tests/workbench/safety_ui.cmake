# The window's guards against unnoticed changes: wheel, job strip, progress, selection, palette.
vm_qtest(test_safety_ui workbench workbench_lib)
# Pictures of the window at 1280 x 720 (not a test): see screenshot_safety.sh.
add_executable(screenshot_safety workbench/screenshot_safety.cpp)
target_link_libraries(screenshot_safety PRIVATE shot_support)
