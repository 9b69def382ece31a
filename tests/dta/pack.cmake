# Packages of blocks: writers and readers of both layouts and both modes, against
# the real zlib.
xq_test(NAME test_bdta3_pack SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_pack.cpp
  DEPS dta pub op calc cfg err os knl cpr)
