# Range-scan bounds from wider constants and value positions between two bounds.
xq_test(NAME test_dta_bounds
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dop_cvt.cpp ${CMAKE_CURRENT_LIST_DIR}/test_dta_cmp_percent.cpp
  DEPS dta pub op calc cfg err os knl)
