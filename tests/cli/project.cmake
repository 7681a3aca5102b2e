# volmarin-gcode on saved projects, against the workbench's own export
if(TARGET volmarin-gcode)
  vm_qtest(test_cli_project cli workbench_lib)
  add_dependencies(test_cli_project volmarin-gcode)
  target_compile_definitions(test_cli_project PRIVATE VOLMARIN_GCODE_EXE="$<TARGET_FILE:volmarin-gcode>")
endif()
