# The window's start-up, in a process of its own so that nothing else has read an image.
vm_qtest(test_window_start workbench workbench_lib)
volmarin_copy_icon(test_window_start)
