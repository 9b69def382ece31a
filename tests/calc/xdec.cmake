# Decimal core: forms, arithmetic (checked against exact GMP rationals) and text.
xq_test(NAME test_xdec
  SOURCES xdec_test_forms.cpp xdec_test_arith.cpp xdec_test_text.cpp xdec_test_oracle.cpp
          xdec_test_paths.cpp
  DEPS calc
  LIBS gmp)
# The whole program once more under the label the decimal work is checked by.
add_test(NAME decimal_core COMMAND test_xdec)
set_tests_properties(decimal_core PROPERTIES LABELS decimal_core TIMEOUT 300)
