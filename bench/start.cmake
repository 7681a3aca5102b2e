# The start-up benchmark's tools (see start_time.sh): the window watcher and the bare window.
find_package(X11)
if(X11_FOUND)
  add_executable(map_watch map_watch.cpp)
  target_link_libraries(map_watch PRIVATE X11::X11)
  add_executable(bare_window bare_window.cpp)
  target_link_libraries(bare_window PRIVATE Qt6::Widgets)
endif()
