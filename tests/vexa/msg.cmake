# Message framing, STARTUP and LOGIN, simple commands, answer validation and the
# server-side writers, from the component archive.
file(GLOB test_msg_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_msg_*.cpp)
list(FILTER test_msg_sources EXCLUDE REGEX "test_msg_plugin\\.cpp$")
xq_test(NAME test_vexa_msg SOURCES ${test_msg_sources} DEPS vexa)

# A stand-in crypto plug-in of both kinds (key exchange, hardware key), copied
# into a temporary plug-in directory by the tests.
add_library(test_msg_plugin SHARED ${CMAKE_CURRENT_LIST_DIR}/test_msg_plugin.cpp)
target_compile_definitions(test_vexa_msg PRIVATE
  TEST_MSG_PLUGIN="$<TARGET_FILE:test_msg_plugin>")
add_dependencies(test_vexa_msg test_msg_plugin)
