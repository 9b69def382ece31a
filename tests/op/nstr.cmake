# String values, LOB locators and row ids.
# A cipher plug-in with cipher 5100 for the encrypted-binary comparison.
add_library(test_nstr_fe_plugin SHARED ${CMAKE_CURRENT_LIST_DIR}/test_fe_plugin.cpp)

xq_test(NAME test_nstr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_nstr_assign.cpp ${CMAKE_CURRENT_LIST_DIR}/test_nstr_cmp.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_nstr_lob.cpp ${CMAKE_CURRENT_LIST_DIR}/test_xqrd.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_nstr_cmp_fe.cpp
  DEPS op npar dta cfg crypto err pub)
target_compile_definitions(test_nstr PRIVATE
  FE_PLUGIN="$<TARGET_FILE:test_nstr_fe_plugin>")
add_dependencies(test_nstr test_nstr_fe_plugin)
add_test(NAME types_values_nstr COMMAND test_nstr)
set_tests_properties(types_values_nstr PROPERTIES LABELS types_values TIMEOUT 300)
