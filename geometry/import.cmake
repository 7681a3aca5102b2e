add_library(geometry_import STATIC import.cpp line_simplify.cpp)
# The thinning repeats GEOS's distance arithmetic to the bit: no fused multiply-adds there.
set_source_files_properties(line_simplify.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
target_link_libraries(geometry_import PUBLIC geometry_svg geometry_dxf geometry_core PRIVATE PkgConfig::GEOS)
