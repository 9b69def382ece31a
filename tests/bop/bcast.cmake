# Batch casts: the frame, the casts from text, integers, decimals, floating values and
# binary values, and the NULL casts.
xq_test(NAME test_bcast
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bcast_frame_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_text_char_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_text_num_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_text_date_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_int_num_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_int_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_dec_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_float_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_hex_lob_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_bool_rowid_bfile_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_interval_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_binary_src_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_null_copy_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_datetime_src_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_interval_src_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_precise_time_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_bit_bool_rowid_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_directly_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_float_int_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_float_misc_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_float_dec_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_dec_num_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_int_datetime_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_dec_misc_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_directed_int_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_directed_dec_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_directed_float_test.cpp
  DEPS bop dta npar op pub unicode_cvt calc cfg err os knl
  LIBS gmp)

# The binary-to-text casts under memory exhaustion, with the OS heap's refusals (a
# program of its own: the refusals hook libcrypto's allocations too).
find_package(OpenSSL REQUIRED)
xq_test(NAME test_bcast_oom
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bcast_oom_test.cpp
  DEPS bop dta npar op pub unicode_cvt calc cfg err os knl
  LIBS gmp OpenSSL::Crypto)
target_include_directories(test_bcast_oom PRIVATE ${XQ_ROOT}/src)
