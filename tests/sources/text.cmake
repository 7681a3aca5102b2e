# Text to contours, letter parts, the base beam and the basic shapes.
vm_gtest(test_text_tool sources sources_text)
vm_gtest(test_text_fonts sources sources_text)
vm_gtest(test_text_parts sources sources_text)
vm_gtest(test_shapes sources sources_text)
# The text and shape dialogs as real widget trees.
vm_qtest(test_text_dialog sources sources_text_ui)
vm_qtest(test_shape_dialog sources sources_text_ui)
