# Batch casts of block columns (libxqfldr): the frame and settings, the casts from
# text, the casts from integer, decimal, floating and binary columns, and the NULL
# casts.
xq_component(NAME bop LIB xqfldr
  SOURCES bcast_frame.cpp bcast_text_char.cpp bcast_text_num.cpp bcast_text_date.cpp bcast_int.cpp bcast_num.cpp
          bcast_text_bin.cpp bcast_text_iv.cpp bcast_null.cpp bcast_bin.cpp
          bcast_dt.cpp bcast_iv.cpp bcast_bit.cpp bcast_directly.cpp
          bcast_float.cpp bcast_dec.cpp bcast_int_dt.cpp bcast_dec_misc.cpp bcast_directed.cpp
  DEPS dta npar op pub unicode_cvt calc cfg err)
