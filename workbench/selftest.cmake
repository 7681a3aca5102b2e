# The self-test: its stages, their report and the command line's entry into it.
add_library(workbench_selftest STATIC
  ${CMAKE_CURRENT_LIST_DIR}/selftest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selftest_stages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selftest_diagnostic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selftest_dxf.cpp)
set_target_properties(workbench_selftest PROPERTIES AUTOMOC OFF)
target_include_directories(workbench_selftest PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(workbench_selftest SYSTEM PRIVATE ${DXFLIB_INCLUDE_DIR})
target_link_libraries(workbench_selftest
  PUBLIC geometry_core Qt6::Core nlohmann_json::nlohmann_json
  PRIVATE geometry sources sources_text machine workbench_records startcheck Qt6::Gui Qt6::SerialPort ${DXFLIB_LIBRARY})
target_link_libraries(volmarin_app PRIVATE workbench_selftest)
