xq_test(NAME test_xqtime
  SOURCES xqtime_settings_test.cpp xqtime_value_test.cpp xqtime_days_test.cpp
          xqtime_week_test.cpp xqtime_cmp_test.cpp xqtime_clock_test.cpp xqtime_rec_test.cpp
  DEPS calc)
