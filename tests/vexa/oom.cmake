# Memory exhaustion on the main road: allocations of a short client road refused in
# turn, against the peer's SQLite mode. CTest runs a bounded sweep (every seventh
# point, at most 45 seconds) and a bounded share of the fresh-process sweep, whose
# first road meets the allocation registry's own allocations (every 29th point, at
# most 20 seconds); scripts/oom_sweep.sh runs every point of both.
if(TARGET xq_test_peer)
  xq_test(NAME test_vexa_oom SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_oom_sweep.cpp
          DEPS vexa imem_mon os LIBS xq_test_peer)
  add_test(NAME vexa_oom_fresh COMMAND test_vexa_oom --gtest_filter=OomFresh.*)
  set_tests_properties(vexa_oom_fresh PROPERTIES TIMEOUT 300
                       ENVIRONMENT "XQ_OOM_FRESH=1;XQ_OOM_STRIDE=29;XQ_OOM_SECONDS=20")
endif()
