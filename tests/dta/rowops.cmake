# Block row operations: copy, append, scatter, printing, row comparisons and the
# one-column sorts, against real memory objects and the process-wide sort budget.
xq_test(NAME test_bdta3_rows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_row_copy.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_row_print.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_row_cmp.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_row_sort.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_row_desc.cpp
  DEPS dta pub op calc cfg err os knl crypto)
