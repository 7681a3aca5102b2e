add_library(geometry_dxf STATIC dxf_reader.cpp)
target_include_directories(geometry_dxf PRIVATE ${DXFLIB_INCLUDE_DIR})
target_link_libraries(geometry_dxf PUBLIC geometry_core PRIVATE ${DXFLIB_LIBRARY})
