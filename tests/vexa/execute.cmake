# Execute and execute-direct against loopback peers: single servers and
# read/write-separated pairs.
if(TARGET xq_test_peer)
  file(GLOB test_execute_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_execute_*.cpp)
  xq_test(NAME test_vexa_execute SOURCES ${test_execute_sources} DEPS vexa LIBS xq_test_peer)
endif()
