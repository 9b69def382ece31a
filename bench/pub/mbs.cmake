# Multibyte strings and Base64 beside glibc, the standard library and libcrypto.
xq_bench(NAME bench_mbs SOURCES bench_mbs.cpp DEPS pub calc unicode_cvt err LIBS dl)
