# Batch casts of block columns (libxqfldr): the frame and settings, the casts from
# text, and the casts from integer, decimal and floating columns.
xq_component(NAME bop LIB xqfldr
  SOURCES bcast_frame.cpp bcast_text_char.cpp bcast_text_num.cpp bcast_text_date.cpp bcast_int.cpp bcast_num.cpp
  DEPS dta npar op pub unicode_cvt calc cfg err)
