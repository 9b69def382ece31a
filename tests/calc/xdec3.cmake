# Number format models: TO_CHAR and TO_NUMBER on decimals, NLS parameter texts,
# numbers to intervals, 160-bit hexadecimal values and bit aggregates.
xq_test(NAME test_xdec3
  SOURCES xdec3_test_parse.cpp xdec3_test_tochar.cpp xdec3_test_tonum.cpp
          xdec3_test_nls.cpp xdec3_test_bits.cpp
  DEPS calc pub)
# The whole program once more under the label the format-model work is checked by.
add_test(NAME num_format COMMAND test_xdec3)
set_tests_properties(num_format PROPERTIES LABELS num_format TIMEOUT 300)
