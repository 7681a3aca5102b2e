# Streaming a job from the command line, against the simulator and a pseudo-terminal peer.
vm_gtest(test_stream_job cli cli_stream)
target_sources(test_stream_job PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../machine/pty_peer.cpp)
target_include_directories(test_stream_job PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../machine)
if(TARGET volmarin-gcode)
  add_dependencies(test_stream_job volmarin-gcode)
  target_compile_definitions(test_stream_job PRIVATE VOLMARIN_GCODE_EXE="$<TARGET_FILE:volmarin-gcode>")
endif()
