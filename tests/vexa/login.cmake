# Login, failover, the request exchange, logout, liveness and the TCP detect
# thread against loopback protocol peers, from the component archive.
if(TARGET xq_test_peer)
  file(GLOB test_login_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_login_*.cpp)
  list(FILTER test_login_sources EXCLUDE REGEX "test_login_ukey_plugin\\.cpp$")
  xq_test(NAME test_vexa_login SOURCES ${test_login_sources} DEPS vexa LIBS xq_test_peer)

  # The stand-in hardware-key plug-in with the password-change entry point.
  add_library(test_login_ukey_plugin SHARED ${CMAKE_CURRENT_LIST_DIR}/test_msg_plugin.cpp
              ${CMAKE_CURRENT_LIST_DIR}/test_login_ukey_plugin.cpp)
  target_compile_definitions(test_vexa_login PRIVATE
    TEST_LOGIN_UKEY_PLUGIN="$<TARGET_FILE:test_login_ukey_plugin>")
  add_dependencies(test_vexa_login test_login_ukey_plugin)
  # TLCP logins over the stand-in GmSSL of tests/comm.
  target_compile_definitions(test_vexa_login PRIVATE
    FAKE_GMSSL="$<TARGET_FILE:test_fake_gmssl_full>")
  add_dependencies(test_vexa_login test_fake_gmssl_full)
endif()
