# The serial port and the controller link, against pseudo-terminals and the simulator.
vm_gtest(test_serial_port machine machine)
target_sources(test_serial_port PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp)
vm_qtest(test_grbl machine machine)
target_sources(test_grbl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pty_peer.cpp)
