# Read/write separation and asynchronous execution against loopback peers that
# play primary and standby.
if(TARGET xq_test_peer)
  file(GLOB test_rw_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_rw_*.cpp)
  xq_test(NAME test_vexa_rw SOURCES ${test_rw_sources} DEPS vexa LIBS xq_test_peer)
endif()
