# Statistics registers, last-key duplicates and group ends of sorted blocks.
xq_test(NAME test_bdta3_group SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_group.cpp
  DEPS dta pub op calc cfg err os knl)
target_include_directories(test_bdta3_group PRIVATE ${XQ_ROOT}/src/dta)
# The multi-key sort against an oracle.
xq_test(NAME test_bdta3_msort SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_msort.cpp
  DEPS dta pub op calc cfg err os knl)
# Bucket sorts of one key column against a stable sort with the type's comparer.
xq_test(NAME test_bdta3_bucket SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_bucket.cpp
  DEPS dta pub op calc cfg err os knl)
