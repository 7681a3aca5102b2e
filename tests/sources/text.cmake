# Text to contours, letter parts, the base beam and the basic shapes.
vm_gtest(test_text_tool sources sources_text)
vm_gtest(test_text_fonts sources sources_text)
vm_gtest(test_text_parts sources sources_text)
vm_gtest(test_shapes sources sources_text)
