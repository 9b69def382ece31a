# Index keys from stored records, tuples written back as stored records and
# secondary-index keys, through the support field walker behind the host slots.
xq_test(NAME test_tuple4_key_rec
  SOURCES support/dta_test_host.cpp ${CMAKE_CURRENT_LIST_DIR}/test_tuple4_to_rec.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_tuple4_key_rec.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_tuple4_key_sec.cpp
  DEPS dta pub op calc cfg err os knl cpr crypto)
