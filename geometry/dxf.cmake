add_library(geometry_dxf STATIC dxf_reader.cpp dxf_drawing.cpp dxf_expand.cpp dxf_flatten.cpp)
target_include_directories(geometry_dxf SYSTEM PRIVATE ${DXFLIB_INCLUDE_DIR})
target_link_libraries(geometry_dxf PUBLIC geometry_core PRIVATE ${DXFLIB_LIBRARY})
