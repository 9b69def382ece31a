# Multibyte strings, hexadecimal text and Base64.
xq_test(NAME test_pub_mbs
  SOURCES mbs_test_char.cpp mbs_test_case.cpp mbs_test_search.cpp mbs_test_str.cpp
          nbin_test_hex.cpp
  DEPS pub calc unicode_cvt err
  LIBS dl)

# A process in which no selection ever runs.
xq_test(NAME test_pub_mbs_unselected SOURCES mbs_test_unselected.cpp DEPS pub calc unicode_cvt err)
