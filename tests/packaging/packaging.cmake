# The install: into a temporary prefix, what the desktop and the user find there, and the same
# install moved to another folder.
add_executable(resource_probe packaging/resource_probe.cpp)
target_link_libraries(resource_probe PRIVATE workbench_lib)
set_target_properties(resource_probe PROPERTIES AUTOMOC OFF)

vm_qtest(test_install packaging Qt6::Gui)
# Everything the install copies, so that building the test alone makes it installable.
add_dependencies(test_install resource_probe volmarin volmarin_app volmarin-gcode volmarin_theme_icons
  volmarin_gcode_man)
target_compile_definitions(test_install PRIVATE
  VOLMARIN_BUILD_DIR="${PROJECT_BINARY_DIR}"
  VOLMARIN_CMAKE="${CMAKE_COMMAND}"
  VOLMARIN_VERSION="${PROJECT_VERSION}"
  VOLMARIN_ICON_FILE="${VOLMARIN_ICON}"
  VOLMARIN_BUILT_GCODE="$<TARGET_FILE:volmarin-gcode>"
  RESOURCE_PROBE="$<TARGET_FILE:resource_probe>")
