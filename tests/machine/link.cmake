# The serial port and the controller link, against pseudo-terminals and the simulator.
vm_gtest(test_serial_port machine machine)
target_sources(test_serial_port PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp)
vm_qtest(test_grbl machine machine)
target_sources(test_grbl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp)
# Leaving the controller ready after an error, an alarm or a stop, against a GRBL-like peer;
# controllers that stop answering or answer wrongly, against scripted ones.
vm_qtest(test_grbl_recovery machine machine)
target_sources(test_grbl_recovery PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp ${CMAKE_CURRENT_LIST_DIR}/grbl_peer.cpp)
vm_qtest(test_grbl_replies machine machine)
target_sources(test_grbl_replies PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp)
if(VOLMARIN_TSAN)
  # Qt's own locks and reference counts are not instrumented; without this, every
  # queued signal that carries a QString shows as a race inside Qt.
  foreach(t test_grbl test_grbl_recovery test_grbl_replies)
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "TSAN_OPTIONS=ignore_noninstrumented_modules=1")
  endforeach()
endif()
# The link's rules for replies, braking and received lines, on a clock the test moves.
vm_gtest(test_link_rules machine machine)
# The command line's stop and abort, against the GRBL-like peer.
vm_gtest(test_stream_abort machine cli_stream)
target_sources(test_stream_abort PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp ${CMAKE_CURRENT_LIST_DIR}/grbl_peer.cpp)
