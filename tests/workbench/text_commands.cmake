# The text, shape and split commands in the window, with the text dialog as a real widget tree.
vm_qtest(test_text_commands workbench workbench_lib sources_text_ui)
# Pictures of the text dialog and of the window with the sign and its path (screenshot_text.sh; not a test).
add_executable(screenshot_text workbench/screenshot_text.cpp)
target_link_libraries(screenshot_text PRIVATE shot_support sources_text_ui)
