# Packed values, regions and NLS formats, compatibility-mode date functions, Unix
# time and the double-word value.
xq_test(NAME test_xqtime5
  SOURCES xqtime5_pk_test.cpp xqtime5_tz_test.cpp xqtime5_compat_test.cpp
          xqtime5_unix_test.cpp xqtime5_ddword_test.cpp
  DEPS calc pub)
# The region table source is generated from its data file; it must not drift.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME xqtime_tz_region_table_generated
           COMMAND ${Python3_EXECUTABLE} ${XQ_ROOT}/src/calc/xqtime_tz_region_gen.py --check)
endif()
