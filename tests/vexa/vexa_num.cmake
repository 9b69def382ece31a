# Numbers in both directions: application values into server numbers, and server
# values into C FLOAT, DOUBLE, BIT and NUMERIC, one value and column-wise.
file(GLOB test_vexa_num_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_vexa_num_*.cpp)
xq_test(NAME test_vexa_num SOURCES ${test_vexa_num_sources} DEPS vexa)
