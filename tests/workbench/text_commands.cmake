# The text, shape and split commands in the window, with the text dialog as a real widget tree.
vm_qtest(test_text_commands workbench workbench_lib sources_text_ui)
