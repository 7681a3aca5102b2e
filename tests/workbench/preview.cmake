# tests of this area: the objects box, the cut settings, the path preview and the export
vm_qtest(test_objects_panel workbench workbench_lib)
vm_qtest(test_cut_settings workbench workbench_lib)
# The export must write what the command-line cutter writes for the same drawings.
if(TARGET volmarin-gcode)
  add_dependencies(test_cut_settings volmarin-gcode)
  target_compile_definitions(test_cut_settings PRIVATE VOLMARIN_GCODE="$<TARGET_FILE:volmarin-gcode>")
endif()
# Picture of the window with a drawing, a traced image and the path (screenshot_preview.sh; not a test).
add_executable(screenshot_preview workbench/screenshot_preview.cpp)
target_link_libraries(screenshot_preview PRIVATE shot_support)
