# PREPARE, descriptions, the type mapping and the EXECUTE family, checked against
# the loopback peer's writers and decoders.
if(TARGET xq_test_peer)
  file(GLOB test_prep_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_prep_*.cpp)
  xq_test(NAME test_vexa_prep SOURCES ${test_prep_sources} DEPS vexa LIBS xq_test_peer)
endif()
