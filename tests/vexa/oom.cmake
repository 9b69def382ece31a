# Memory exhaustion on the main road: allocations of a short client road refused in
# turn, against the peer's SQLite mode. CTest runs a bounded sweep (every seventh
# point, at most 45 seconds); scripts/oom_sweep.sh runs every point, also in fresh
# processes.
if(TARGET xq_test_peer)
  xq_test(NAME test_vexa_oom SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_oom_sweep.cpp
          DEPS vexa imem_mon os LIBS xq_test_peer)
endif()
