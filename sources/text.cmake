# Text to contours, letter parts and the base beam, and the basic shapes.
add_library(sources_text STATIC text_symbols.cpp text_fonts.cpp text_tool.cpp text_parts.cpp text_outline.cpp text_area.cpp text_workers.cpp shapes.cpp)
target_include_directories(sources_text PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sources_text PUBLIC geometry_core geometry_import geometry_plan Qt6::Core Qt6::Gui)
