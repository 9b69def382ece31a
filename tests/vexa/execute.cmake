# Execute and execute-direct against loopback peers: single servers and
# read/write-separated pairs.
if(TARGET xq_test_peer)
  file(GLOB test_execute_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_execute_*.cpp)
  xq_test(NAME test_vexa_execute SOURCES ${test_execute_sources} DEPS vexa LIBS xq_test_peer)
endif()

# The searchable ciphers of column encryption, loaded by the tests from its own
# directory.
if(TARGET test_vexa_execute)
  add_library(test_fenc_plugin SHARED ${CMAKE_CURRENT_LIST_DIR}/test_fenc_plugin.cpp)
  target_include_directories(test_fenc_plugin PRIVATE ${XQ_ROOT}/include)
  target_compile_options(test_fenc_plugin PRIVATE -Wno-unused-parameter)
  set_target_properties(test_fenc_plugin PROPERTIES PREFIX "" OUTPUT_NAME "fenc_plugin"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fenc_plugin)
  add_dependencies(test_vexa_execute test_fenc_plugin)
  target_compile_definitions(test_vexa_execute PRIVATE
    TEST_FENC_PLUGIN_DIR="${CMAKE_CURRENT_BINARY_DIR}/fenc_plugin")
endif()
