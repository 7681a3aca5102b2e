# tests of this area: the selection frame, line-up with base and weld
vm_qtest(test_selection_frame workbench workbench_lib)
vm_qtest(test_compose workbench workbench_lib sources_text)
