# the window's long steps off its thread: progress dialog, cancel, late results, closing
vm_qtest(test_background_work workbench workbench_lib sources_text_ui)
