# The first road end to end: the client's wire functions against the peer's
# SQLite mode.
if(TARGET xq_test_peer)
  xq_test(NAME test_vexa_demo_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_demo_road.cpp
          DEPS vexa LIBS xq_test_peer)
endif()
# The demo server through the application's calls: row counts, sessions, empty
# texts and logins.
if(TARGET xq_test_peer)
  xq_test(NAME test_vexa_demo_sessions SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_demo_sessions.cpp
          DEPS vexa LIBS xq_test_peer)
endif()
# The requests of the call interface the demo server answers: cursor names,
# column names within the protocol's limit, LOBs through locators.
if(TARGET xq_test_peer)
  xq_test(NAME test_vexa_demo_requests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_demo_requests.cpp
          DEPS vexa LIBS xq_test_peer)
endif()
# A cancel from a second thread while the first works on the statement.
if(TARGET xq_test_peer)
  xq_test(NAME test_vexa_demo_cancel SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_demo_cancel.cpp
          DEPS vexa LIBS xq_test_peer)
endif()
# Text parameters bound narrow and wide into every typed column of the demo server.
if(TARGET xq_test_peer)
  xq_test(NAME test_vexa_demo_wide_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_demo_wide_params.cpp
          DEPS vexa LIBS xq_test_peer)
endif()
# Values read back through the application's calls: CHAR with its blanks, DEFAULT
# of a DEC, buffers too small for a number.
if(TARGET xq_test_peer)
  xq_test(NAME test_vexa_demo_reads SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_demo_reads.cpp
          DEPS vexa LIBS xq_test_peer)
endif()
