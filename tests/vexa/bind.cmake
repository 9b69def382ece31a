# Parameter binding, the client's marker count and prepare, against records of a
# connection without login and against the loopback peer.
if(TARGET xq_test_peer)
  file(GLOB test_bind_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_bind_*.cpp
       ${CMAKE_CURRENT_LIST_DIR}/test_prepare_*.cpp)
  xq_test(NAME test_vexa_bind SOURCES ${test_bind_sources} DEPS vexa LIBS xq_test_peer)
endif()
