# String values, LOB locators and row ids.
xq_test(NAME test_nstr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_nstr_assign.cpp ${CMAKE_CURRENT_LIST_DIR}/test_nstr_cmp.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_nstr_lob.cpp ${CMAKE_CURRENT_LIST_DIR}/test_xqrd.cpp
  DEPS op npar dta cfg crypto err pub)
add_test(NAME types_values_nstr COMMAND test_nstr)
set_tests_properties(types_values_nstr PROPERTIES LABELS types_values TIMEOUT 300)
