# LOB locators and BFILE handles: the in-row copy on its own, and every call
# against a loopback peer.
if(TARGET xq_test_peer)
  file(GLOB test_lob_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_lob_*.cpp)
  xq_test(NAME test_vexa_lob SOURCES ${test_lob_sources} DEPS vexa LIBS xq_test_peer)
endif()
