# The cursor: row records and their index, FETCH answers, packed block chains,
# positioning and closing, against the loopback peer.
if(TARGET xq_test_peer)
  file(GLOB test_fetch_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_fetch_*.cpp)
  xq_test(NAME test_vexa_fetch SOURCES ${test_fetch_sources} DEPS vexa LIBS xq_test_peer)
endif()
