# Text to double against the C++ library's correctly rounded reader, on random and
# hard texts (the fast reader and the exact one must never differ).
xq_test(NAME test_dbl_text
  SOURCES dbl_text_test.cpp
  DEPS calc pub)
# The power table must be what its generator makes.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME dbl_pow10_table_generated
           COMMAND ${Python3_EXECUTABLE} ${XQ_ROOT}/src/calc/dbl_pow10_table_gen.py --check)
endif()
