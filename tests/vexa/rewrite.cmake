# Rewrites of a statement's text before it is sent: quote replacement and keyword
# quoting, on statements of a session with the loopback peer.
if(TARGET xq_test_peer)
  file(GLOB test_rewrite_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_rewrite_*.cpp)
  xq_test(NAME test_vexa_rewrite SOURCES ${test_rewrite_sources} DEPS vexa LIBS xq_test_peer)
endif()
