# Operand conversions: arithmetic, texts and the flat forms (plain, LOB record, rlog2, simple, message
# field) against the counting memory object of the test host.
xq_test(NAME test_dop_conv
  SOURCES support/dta_test_host.cpp ${CMAKE_CURRENT_LIST_DIR}/test_dop_pack.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_dop_arith.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_dop_cast.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_dop_bp.cpp
  DEPS dta pub op calc cfg err os knl)
target_include_directories(test_dop_conv PRIVATE ${XQ_ROOT}/src/dta)
# Field value compression against the real zlib.
xq_test(NAME test_dta_cpr SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dta_cpr.cpp
  DEPS dta pub op calc cfg err os knl cpr)
# Encrypted record fields and column values against the real libcrypto.
xq_test(NAME test_dta_cyt
  SOURCES support/dta_test_host.cpp ${CMAKE_CURRENT_LIST_DIR}/test_dta_cyt.cpp
  DEPS dta pub op calc cfg err os knl crypto)
# Block rows into stored records with real zlib and libcrypto.
xq_test(NAME test_bdta3_nrec SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bdta3_nrec.cpp
  DEPS dta pub op calc cfg err os knl cpr crypto)
# Manual-encryption side slots of tuples and fill information.
xq_test(NAME test_tuple4_cyt_manual
  SOURCES support/dta_test_host.cpp ${CMAKE_CURRENT_LIST_DIR}/test_tuple4_cyt_manual.cpp
  DEPS dta pub op calc cfg err os knl)
# Tuple prints and the unloader dump line.
xq_test(NAME test_tuple4_print
  SOURCES support/dta_test_host.cpp ${CMAKE_CURRENT_LIST_DIR}/test_tuple4_print.cpp
  DEPS dta pub op calc cfg err os knl)
# Hidden fields of tuples.
xq_test(NAME test_tuple4_hidden SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tuple4_hidden.cpp
  DEPS dta pub op calc cfg err os knl)
# Tuples read from stored records through a field walker behind the host slots.
xq_test(NAME test_tuple4_from_rec
  SOURCES support/dta_test_host.cpp ${CMAKE_CURRENT_LIST_DIR}/test_tuple4_from_rec.cpp
  DEPS dta pub op calc cfg err os knl cpr crypto)
