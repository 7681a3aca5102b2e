# The golden G-code of real drawings, compared byte for byte (scripts/regen-golden rewrites them).
if(TARGET volmarin-gcode)
  vm_gtest(test_golden_gcode cli)
  add_dependencies(test_golden_gcode volmarin-gcode)
  target_compile_definitions(test_golden_gcode PRIVATE VOLMARIN_GCODE_EXE="$<TARGET_FILE:volmarin-gcode>"
    VOLMARIN_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden")
  # The tests are discovered from cases.tsv: a changed list rebuilds the binary, which
  # discovers them again.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/test_golden_gcode.cpp PROPERTIES
    OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/golden/cases.tsv)
endif()
