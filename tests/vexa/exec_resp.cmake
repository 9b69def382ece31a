# EXECUTE answers: result kinds, output parameters and per-row counts, parsed from
# answers written with the loopback peer's writers and over loopback against it.
if(TARGET xq_test_peer)
  file(GLOB test_exec_resp_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_LIST_DIR}/test_exec_resp_*.cpp)
  xq_test(NAME test_vexa_exec_resp SOURCES ${test_exec_resp_sources} DEPS vexa
          LIBS xq_test_peer)
endif()
