# The UTF-16 entry points: the conversion helpers on their own, and every wide form
# on handles of a session with a loopback protocol peer.
if(TARGET xq_test_peer)
  file(GLOB test_wide_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_wide_*.cpp)
  xq_test(NAME test_vexa_wide SOURCES ${test_wide_sources} DEPS vexa LIBS xq_test_peer)
endif()
