# Connection record, per-service lists, server lists, statement pool and the
# result-set cache store, from the component archive.
file(GLOB test_con_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_con_*.cpp)
xq_test(NAME test_vexa_con SOURCES ${test_con_sources} DEPS vexa)
