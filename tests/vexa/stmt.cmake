# Statement record, descriptors, the pending-call rule and cancel, from the
# component archive; the cancel against a loopback protocol peer apart.
file(GLOB test_stmt_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_stmt_*.cpp)
list(FILTER test_stmt_sources EXCLUDE REGEX "test_stmt_peer_[^/]*\\.cpp$")
xq_test(NAME test_vexa_stmt SOURCES ${test_stmt_sources} DEPS vexa)
if(TARGET xq_test_peer)
  file(GLOB test_stmt_peer_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_stmt_peer_*.cpp)
  xq_test(NAME test_vexa_stmt_peer SOURCES ${test_stmt_peer_sources} DEPS vexa LIBS xq_test_peer)
endif()
