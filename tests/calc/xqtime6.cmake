# The direct reader of the fast date models against the fast readers.
xq_test(NAME test_xqtime6
  SOURCES xqtime_todate_direct_test.cpp
  DEPS calc)
