# Date-time literals, interval arithmetic, interval text and differences.
xq_test(NAME test_xqtime2
  SOURCES xqtime_lit_test.cpp xqtime_intv_test.cpp
  DEPS calc)
