# tests of this area: the objects box, the cut settings, the path preview and the export
vm_qtest(test_objects_panel workbench workbench_lib)
vm_qtest(test_cut_settings workbench workbench_lib)
