# Server values into application buffers: both dispatchers, their matrices, the
# text and integer targets and the per-row bookkeeping, from the archive.
file(GLOB test_d2c_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_d2c_*.cpp)
xq_test(NAME test_vexa_d2c SOURCES ${test_d2c_sources} DEPS vexa)
