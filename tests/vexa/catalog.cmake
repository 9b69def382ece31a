# The catalogue functions: the statements their builders write, and the whole
# road against the peer's SQLite mode, whose SYS database is filled from the
# SQLite schema the test made.
if(TARGET xq_test_peer)
  file(GLOB test_catalog_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_catalog_*.cpp)
  xq_test(NAME test_vexa_catalog SOURCES ${test_catalog_sources} DEPS vexa LIBS xq_test_peer)
endif()
