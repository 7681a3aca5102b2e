# The machine box and job control, against the simulated controller.
vm_qtest(test_machine_panel workbench workbench_lib)
vm_qtest(test_job_control workbench workbench_lib)
