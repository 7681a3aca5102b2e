add_library(geometry_svg STATIC
  svg_reader.cpp svg_document.cpp svg_style.cpp svg_viewport.cpp svg_shapes.cpp
  svg_path.cpp svg_segment.cpp svg_flatten.cpp svg_transform.cpp svg_number.cpp)
target_link_libraries(geometry_svg PUBLIC geometry_core PRIVATE PkgConfig::PUGIXML)
