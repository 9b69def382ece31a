# Number conversions: floating-point text, decimals and machine numbers, text to
# integer, constructors and POWER/EXP/LN/MOD (GMP and MPFR as exact oracles).
xq_test(NAME test_xdec2
  SOURCES xdec2_test_dbl.cpp xdec2_test_int.cpp xdec2_test_str.cpp xdec2_test_math.cpp
          xdec2_test_prec.cpp
  DEPS calc pub
  LIBS mpfr gmp)
# The whole program once more under the label the number conversions are checked by.
add_test(NAME number_conv COMMAND test_xdec2)
set_tests_properties(number_conv PROPERTIES LABELS number_conv TIMEOUT 300)
# The powers-of-five table of the decimal-to-double conversion is generated.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME dbl_pow5_128_table_generated
           COMMAND ${Python3_EXECUTABLE} ${XQ_ROOT}/src/calc/dbl_pow5_128_gen.py --check)
endif()
