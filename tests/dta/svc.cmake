# Column services: the column-data pool, shells and windows, value adjustment,
# whole-block copies and estimates, cells from stored fields.
xq_test(NAME test_bdta3_svc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_pool.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_adjust.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_blk_svc.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_from_msg.cpp
  DEPS dta pub op calc cfg err os knl)
target_include_directories(test_bdta3_svc PRIVATE ${XQ_ROOT}/src/dta)
