# Date-time and interval values in both directions over the real date-time layer,
# from the archive.
file(GLOB test_vexa_dt_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_vexa_dt_*.cpp)
xq_test(NAME test_vexa_dt SOURCES ${test_vexa_dt_sources} DEPS vexa)
