# projects, undo, clipboard and application settings in a real window
vm_qtest(test_project_window workbench workbench_lib)
add_dependencies(test_project_window volmarin)
target_compile_definitions(test_project_window PRIVATE VOLMARIN_EXE="$<TARGET_FILE:volmarin>")
vm_qtest(test_edit_ops workbench workbench_lib)
vm_qtest(test_app_settings workbench workbench_lib)
