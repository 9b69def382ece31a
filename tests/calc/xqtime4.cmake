# Text to date-time through a format model.
xq_test(NAME test_xqtime4
  SOURCES xqtime_todate_test.cpp
  DEPS calc)
