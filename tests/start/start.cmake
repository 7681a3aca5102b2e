# The start-up check: its pieces in this process, the launcher as a real process, and the
# Windows platform under wine.
vm_qtest(test_startcheck start startcheck)

# Stand-ins for the program library, each built under the program library's file name in a
# folder of its own, from which the tests copy it beside a copy of the launcher.
function(vm_program_probe name)
  add_library(${name} SHARED start/${name}.cpp)
  target_link_libraries(${name} PRIVATE volmarin_entry ${ARGN})
  set_target_properties(${name} PROPERTIES
    AUTOMOC OFF
    OUTPUT_NAME volmarin_app
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/start/${name})
endfunction()
add_library(volmarin_probe_dep SHARED start/probe_dep.cpp)
set_target_properties(volmarin_probe_dep PROPERTIES AUTOMOC OFF)
vm_program_probe(probe_env)
vm_program_probe(probe_no_entry)
vm_program_probe(probe_needs_dep volmarin_probe_dep)
vm_program_probe(probe_needs_symbol)
# Without a run path the copied probe cannot find its dependency.
set_target_properties(probe_needs_dep PROPERTIES SKIP_BUILD_RPATH ON)

vm_qtest(test_launcher start Qt6::Core)
add_dependencies(test_launcher volmarin probe_env probe_no_entry probe_needs_dep probe_needs_symbol)
target_compile_definitions(test_launcher PRIVATE
  VOLMARIN_EXE="$<TARGET_FILE:volmarin>"
  VOLMARIN_APP="$<TARGET_FILE:volmarin_app>"
  VOLMARIN_APP_NAME="$<TARGET_FILE_NAME:volmarin_app>"
  PROBE_ENV="$<TARGET_FILE:probe_env>"
  PROBE_NO_ENTRY="$<TARGET_FILE:probe_no_entry>"
  PROBE_NEEDS_DEP="$<TARGET_FILE:probe_needs_dep>"
  PROBE_NEEDS_SYMBOL="$<TARGET_FILE:probe_needs_symbol>")

# The Windows platform, built with mingw-w64 into a static probe and run under Debian's wine64.
vm_qtest(test_windows_report start startcheck)
find_program(VOLMARIN_MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(VOLMARIN_WINE64 /usr/lib/wine/wine64)
target_compile_definitions(test_windows_report PRIVATE
  WINE64="${VOLMARIN_WINE64}"
  WINE_PREFIX="${CMAKE_CURRENT_BINARY_DIR}/start/wineprefix")
set_tests_properties(test_windows_report PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP   : ")
if(VOLMARIN_MINGW_CXX)
  set(win_probe ${CMAKE_CURRENT_BINARY_DIR}/start/winprobe/win_report_probe.exe)
  set(win_sources
    ${PROJECT_SOURCE_DIR}/start/startcheck.cpp
    ${PROJECT_SOURCE_DIR}/start/report.cpp
    ${PROJECT_SOURCE_DIR}/start/platform_windows.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/start/win_report_probe.cpp)
  file(GLOB win_headers ${PROJECT_SOURCE_DIR}/start/*.h)
  add_custom_command(OUTPUT ${win_probe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/start/winprobe
    COMMAND ${VOLMARIN_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -Wpedantic -static -municode
            -I${PROJECT_SOURCE_DIR}/start -I${PROJECT_SOURCE_DIR} ${win_sources} -o ${win_probe}
    DEPENDS ${win_sources} ${win_headers} ${PROJECT_SOURCE_DIR}/workbench/app_info.h
    COMMENT "Building the Windows report probe with mingw-w64"
    VERBATIM)
  add_custom_target(win_report_probe ALL DEPENDS ${win_probe})
  add_dependencies(test_windows_report win_report_probe)
  target_compile_definitions(test_windows_report PRIVATE WIN_REPORT_PROBE="${win_probe}")
endif()
