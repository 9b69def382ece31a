# Operand hash folds, their selection and key combination, with the fold test host.
xq_test(NAME test_pub_hc
  SOURCES test_hc.cpp ${XQ_ROOT}/tests/bop/test_bfd_host.cpp
  DEPS pub bfd dta cfg calc op knl err os)
target_include_directories(test_pub_hc PRIVATE ${XQ_ROOT}/tests/bop)
# Hash operators over real blocks and column folds; the accounts under real threads.
xq_test(NAME test_hc_join SOURCES test_hc_join.cpp
  DEPS pub bfd dta cfg calc op knl err os)
