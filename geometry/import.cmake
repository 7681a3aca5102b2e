add_library(geometry_import STATIC import.cpp)
target_link_libraries(geometry_import PUBLIC geometry_svg geometry_dxf geometry_core PRIVATE PkgConfig::GEOS)
