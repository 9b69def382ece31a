# Descriptor fields and records, copies, column attributes and column
# descriptions, on statements described by the loopback peer (its SQLite mode
# over a real schema, scripted descriptions for the types SQLite cannot declare).
if(TARGET xq_test_peer)
  file(GLOB test_desc_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_desc_*.cpp)
  xq_test(NAME test_vexa_desc SOURCES ${test_desc_sources} DEPS vexa LIBS xq_test_peer)
endif()
