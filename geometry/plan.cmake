add_library(geometry_plan STATIC kerf.cpp zero_buffer.cpp planner.cpp planner_measure.cpp planner_separate.cpp edge_index.cpp crossing.cpp gcode.cpp cut_job.cpp motion_time.cpp playback.cpp path_tail.cpp)
target_link_libraries(geometry_plan PUBLIC geometry_core PRIVATE PkgConfig::GEOS)
