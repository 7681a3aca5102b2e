# the object record and the project file
vm_gtest(test_object_record workbench workbench_records)
vm_gtest(test_project_file workbench workbench_records)
vm_gtest(test_record_reading workbench workbench_records)
