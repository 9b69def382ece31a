# Batch casts over full 65,534-row columns, each beside its anchor: the import casts
# from text, and the casts of number columns into text and other numbers.
find_package(fmt REQUIRED)
find_package(double-conversion REQUIRED)
xq_bench(NAME bench_bcast_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_bcast_text.cpp
  DEPS bop dta npar op pub unicode_cvt calc cfg err os knl)
xq_bench(NAME bench_bcast_num SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_bcast_num.cpp
  DEPS bop dta npar op pub unicode_cvt calc cfg err os knl
  LIBS fmt::fmt double-conversion::double-conversion)
# Hexadecimal text in and out of binary columns beside Boost.Algorithm's unhex and hex.
xq_bench(NAME bench_bcast_hex SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_bcast_hex.cpp
  DEPS bop dta npar op pub unicode_cvt calc cfg err os knl)
# The export of TIMESTAMP and interval columns as text beside {fmt}'s format_to.
xq_bench(NAME bench_bcast_export SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_bcast_export.cpp
  DEPS bop dta npar op pub unicode_cvt calc cfg err os knl
  LIBS fmt::fmt)
# The directed casts of floating columns beside a checked std::ceil loop and the
# "%.15g" text alone.
xq_bench(NAME bench_bcast_directed SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_bcast_directed.cpp
  DEPS bop dta npar op pub unicode_cvt calc cfg err os knl)
