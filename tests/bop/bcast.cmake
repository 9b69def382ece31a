# Batch casts: the frame, the casts from text, integers, decimals and floating values.
xq_test(NAME test_bcast
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bcast_frame_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_text_char_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_text_num_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_text_date_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_int_num_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_int_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_dec_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bcast_float_text_test.cpp
  DEPS bop dta npar op pub unicode_cvt calc cfg err os knl)
