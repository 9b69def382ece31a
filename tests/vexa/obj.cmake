# Composite types: type trees and their byte forms, object descriptors and object
# handles, and descriptions through the loopback peer.
if(TARGET xq_test_peer)
  file(GLOB test_obj_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_obj_*.cpp)
  xq_test(NAME test_vexa_obj SOURCES ${test_obj_sources} DEPS vexa LIBS xq_test_peer)
endif()
