# tests of this area
if(TARGET volmarin-gcode)
  vm_gtest(test_volmarin_gcode cli geometry)
  add_dependencies(test_volmarin_gcode volmarin-gcode)
  target_compile_definitions(test_volmarin_gcode PRIVATE VOLMARIN_GCODE_EXE="$<TARGET_FILE:volmarin-gcode>")
endif()
