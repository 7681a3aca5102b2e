vm_bench(bench_dxf_import geometry_import geometry_dxf ${DXFLIB_LIBRARY})
target_include_directories(bench_dxf_import PRIVATE ${PROJECT_SOURCE_DIR}/geometry)
target_include_directories(bench_dxf_import SYSTEM PRIVATE ${DXFLIB_INCLUDE_DIR})
# the peer runs under the system's Python, where Debian's python3-ezdxf installs
find_program(VOLMARIN_PEER_PYTHON NAMES python3 HINTS /usr/bin NO_DEFAULT_PATH)
find_program(VOLMARIN_PEER_PYTHON NAMES python3)
target_compile_definitions(bench_dxf_import PRIVATE VOLMARIN_PYTHON="${VOLMARIN_PEER_PYTHON}"
  VOLMARIN_EZDXF_PEER="${CMAKE_CURRENT_SOURCE_DIR}/ezdxf_peer.py")
