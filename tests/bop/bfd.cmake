# Hash folds of block columns: known answers, loops, selection, LOB and vector folds
# against an in-memory test host.
xq_test(NAME test_bfd
  SOURCES test_bfd_host.cpp test_bfd_fold.cpp test_bfd_sel.cpp test_bfd_lob.cpp
  DEPS bfd pub dta cfg calc op knl err os)
