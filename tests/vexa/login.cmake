# Login, failover, the request exchange, logout, liveness and the TCP detect
# thread against loopback protocol peers, from the component archive.
if(TARGET xq_test_peer)
  file(GLOB test_login_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_login_*.cpp)
  xq_test(NAME test_vexa_login SOURCES ${test_login_sources} DEPS vexa LIBS xq_test_peer)
endif()
