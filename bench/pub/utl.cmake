# Utility routines beside their anchors: zlib's crc32, std::unordered_map, strcasecmp.
xq_bench(NAME bench_pub
  SOURCES bench_utl_version.cpp bench_utl_crc.cpp bench_hash.cpp bench_utl_str.cpp
  DEPS pub
  LIBS z)
