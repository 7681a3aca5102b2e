# Text to contours, letter parts and the base beam, and the basic shapes.
add_library(sources_text STATIC text_symbols.cpp text_fonts.cpp text_tool.cpp text_parts.cpp text_outline.cpp text_area.cpp text_workers.cpp shapes.cpp)
target_include_directories(sources_text PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sources_text PUBLIC geometry_core geometry_import geometry_plan Qt6::Core Qt6::Gui)

# The text dialog with its editor and symbol menu, and the shape dialog: widgets, apart from
# the generators, which the command-line program uses without them.
add_library(sources_text_ui STATIC text_dialog.cpp insert_editor.cpp symbol_menu.cpp shape_dialog.cpp)
target_include_directories(sources_text_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sources_text_ui PUBLIC sources_text sources Qt6::Widgets)
