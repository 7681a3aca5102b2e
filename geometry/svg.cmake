add_library(geometry_svg STATIC svg_reader.cpp)
target_link_libraries(geometry_svg PUBLIC geometry_core PRIVATE PkgConfig::PUGIXML)
