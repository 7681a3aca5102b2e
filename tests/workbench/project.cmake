# projects, undo, clipboard and application settings in a real window
vm_qtest(test_project_window workbench workbench_lib)
add_dependencies(test_project_window volmarin)
target_compile_definitions(test_project_window PRIVATE VOLMARIN_EXE="$<TARGET_FILE:volmarin>")
vm_qtest(test_edit_ops workbench workbench_lib)
vm_qtest(test_app_settings workbench workbench_lib)
# Copy in one workbench process, paste in another, on a virtual X display.
add_executable(clipboard_peer workbench/clipboard_peer.cpp)
target_link_libraries(clipboard_peer PRIVATE workbench_lib)
vm_qtest(test_clipboard_two_processes workbench Qt6::Core nlohmann_json::nlohmann_json)
add_dependencies(test_clipboard_two_processes clipboard_peer)
target_compile_definitions(test_clipboard_two_processes PRIVATE CLIPBOARD_PEER="$<TARGET_FILE:clipboard_peer>")
