# Image tracing and its dialog.
vm_gtest(test_image_trace sources sources)
vm_gtest(test_trace_repair sources sources)
vm_gtest(test_image_mask sources sources)
vm_gtest(test_trace_simplify sources sources)
vm_gtest(test_trace_smooth sources sources)
vm_qtest(test_image_trace_dialog sources sources)
vm_gtest(test_image_read sources sources)
