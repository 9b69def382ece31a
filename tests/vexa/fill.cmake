# Filling bound buffers, result navigation and get data, against the loopback peer
# delivering rows as row records and as column blocks.
if(TARGET xq_test_peer)
  file(GLOB test_fill_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_fill_*.cpp)
  xq_test(NAME test_vexa_fill SOURCES ${test_fill_sources} DEPS vexa LIBS xq_test_peer)
endif()
