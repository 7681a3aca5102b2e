# the self-test: its stages in-process, and the volmarin program run with --selftest
vm_qtest(test_selftest workbench workbench_selftest Qt6::Gui)
add_dependencies(test_selftest volmarin)
target_compile_definitions(test_selftest PRIVATE
  VOLMARIN_EXE="$<TARGET_FILE:volmarin>"
  VOLMARIN_APP_LIBRARY="$<TARGET_FILE:volmarin_app>")
