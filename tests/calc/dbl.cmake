# Text to double against the C++ library's correctly rounded reader, on random and
# hard texts (the fast reader and the exact one must never differ).
xq_test(NAME test_dbl_text
  SOURCES dbl_text_test.cpp
  DEPS calc pub)
