# The serial port and the controller link, against pseudo-terminals and the simulator.
vm_gtest(test_serial_port machine machine)
target_sources(test_serial_port PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp)
vm_qtest(test_grbl machine machine)
target_sources(test_grbl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp)
if(VOLMARIN_TSAN)
  # Qt's own locks and reference counts are not instrumented; without this, every
  # queued signal that carries a QString shows as a race inside Qt.
  set_property(TEST test_grbl APPEND PROPERTY ENVIRONMENT "TSAN_OPTIONS=ignore_noninstrumented_modules=1")
endif()
