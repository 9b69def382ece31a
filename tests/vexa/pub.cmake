# Value helpers of the call interface (type codes, row addressing, conversion
# context, text forms), from the component archive. The zone-lock test also runs
# under ThreadSanitizer through scripts/tsan.sh.
file(GLOB test_vexa_pub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_vexa_pub_*.cpp)
xq_test(NAME test_vexa_pub SOURCES ${test_vexa_pub_sources} DEPS vexa)
