# The machine box and job control, against the simulated controller and a pseudo-terminal peer.
vm_qtest(test_machine_panel workbench workbench_lib)
vm_qtest(test_job_control workbench workbench_lib)
target_sources(test_job_control PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../machine/pty_peer.cpp)
target_include_directories(test_job_control PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../machine)
# The feed override and the keyboard jog, against a scripted controller on a pseudo-terminal and
# the simulated controller.
foreach(t test_feed_override_bar test_key_jog)
  vm_qtest(${t} workbench workbench_lib)
  target_sources(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../machine/pty_peer.cpp)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../machine)
endforeach()
vm_gtest(test_job_clock workbench workbench_lib)
