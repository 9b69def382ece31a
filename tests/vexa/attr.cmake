# Attributes: the library-wide ones in a process of their own (they are taken only
# before the first environment exists), environment, connection and statement
# attributes on handles without a session, and the connection attributes that
# reach a loopback protocol peer.
xq_test(NAME test_vexa_attr_lib SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_attr_lib.cpp DEPS vexa)
file(GLOB test_attr_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_attr_*.cpp)
list(FILTER test_attr_sources EXCLUDE REGEX "test_attr_(lib|peer_[^/]*)\\.cpp$")
xq_test(NAME test_vexa_attr SOURCES ${test_attr_sources} DEPS vexa)
if(TARGET xq_test_peer)
  file(GLOB test_attr_peer_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_attr_peer_*.cpp)
  xq_test(NAME test_vexa_attr_peer SOURCES ${test_attr_peer_sources} DEPS vexa LIBS xq_test_peer)
endif()
