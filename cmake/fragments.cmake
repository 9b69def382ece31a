# Folders shared by several file sets include one *.cmake fragment per set.
file(GLOB xq_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
list(SORT xq_fragments)
foreach(xq_fragment IN LISTS xq_fragments)
  include(${xq_fragment})
endforeach()
