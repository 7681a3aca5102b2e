# volmarin-gcode with texts and shapes.
if(TARGET volmarin-gcode AND TARGET cli_text)
  vm_gtest(test_cli_text cli sources_text geometry Qt6::Gui)
  add_dependencies(test_cli_text volmarin-gcode)
  target_compile_definitions(test_cli_text PRIVATE VOLMARIN_GCODE_EXE="$<TARGET_FILE:volmarin-gcode>")
endif()
