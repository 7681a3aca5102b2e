# tests of this area
vm_qtest(test_canvas workbench workbench_lib)
vm_qtest(test_main_window workbench workbench_lib)
volmarin_copy_icon(test_main_window)
vm_qtest(test_entry workbench Qt6::Core)
add_dependencies(test_entry volmarin)
target_compile_definitions(test_entry PRIVATE VOLMARIN_EXE="$<TARGET_FILE:volmarin>")
# Screen capture helper of screenshot.sh (not a test).
add_executable(screen_grab workbench/screen_grab.cpp)
target_link_libraries(screen_grab PRIVATE Qt6::Gui)
# What the picture programs share (not a test).
add_library(shot_support STATIC workbench/shot_support.cpp)
target_link_libraries(shot_support PUBLIC workbench_lib)
# The buttons of the program's own dialogs.
vm_qtest(test_dialog_buttons workbench workbench_lib sources_text_ui)
