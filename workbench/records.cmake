# The object record and the project file: plain functions the window, the clipboard,
# the self-test and the command-line program share. No Qt.
add_library(workbench_records STATIC
  ${CMAKE_CURRENT_LIST_DIR}/json_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_draft.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_file.cpp)
set_target_properties(workbench_records PROPERTIES AUTOMOC OFF)
target_include_directories(workbench_records PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(workbench_records PUBLIC geometry_core nlohmann_json::nlohmann_json PRIVATE geometry_output)
