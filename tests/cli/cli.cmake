# tests of this area
if(TARGET volmarin-gcode)
  vm_gtest(test_volmarin_gcode cli geometry)
  add_dependencies(test_volmarin_gcode volmarin-gcode)
  target_compile_definitions(test_volmarin_gcode PRIVATE VOLMARIN_GCODE_EXE="$<TARGET_FILE:volmarin-gcode>")
endif()
# The shared front that opens one file, with the window's and the command line's tracers' part.
vm_gtest(test_import_file cli sources)
# The tables of the cut settings that the command line, the window and the projects share.
vm_gtest(test_cut_fields geometry geometry_core)
