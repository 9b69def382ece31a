# Conversion of application values into server values: the dispatcher, its matrix
# and the character targets, over the real code-page tables, from the archive.
file(GLOB test_cvt_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_cvt_*.cpp)
xq_test(NAME test_vexa_cvt SOURCES ${test_cvt_sources} DEPS vexa)
