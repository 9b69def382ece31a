# Date format models, name tables and date-time to text.
xq_test(NAME test_xqtime3
  SOURCES xqtime_dfm_test.cpp xqtime_name_test.cpp xqtime_tochar_test.cpp
  DEPS calc)
