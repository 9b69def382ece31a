# Stored records, operand fields of records, tuples and fill information.
xq_test(NAME test_rec
  SOURCES support/dta_test_host.cpp test_rec_format.cpp test_rec_fld.cpp test_rec_adjust.cpp test_tuple4.cpp test_tuple4_part.cpp test_tuple4_key.cpp
  DEPS dta pub op calc cfg err os knl)
