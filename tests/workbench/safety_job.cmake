# A job as an operator meets it: the start checklist's warning, edits held during the job, the
# trace along the path, GRBL's codes explained, and the G-code export's file name.
vm_qtest(test_safety_job workbench workbench_lib)
