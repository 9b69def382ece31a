# Strings, clocks, checksums, paths, addresses, dynamic loading and hash tables.
add_library(xq_dl_probe MODULE probe/dl_probe.cpp)
xq_test(NAME test_pub_utl
  SOURCES test_utl_str.cpp test_utl_crc.cpp test_utl_time.cpp test_utl_path.cpp
          test_utl_ip.cpp test_utl_dl.cpp test_hash.cpp
  DEPS pub op
  LIBS z)
add_dependencies(test_pub_utl xq_dl_probe)
target_compile_definitions(test_pub_utl PRIVATE XQ_DL_PROBE="$<TARGET_FILE:xq_dl_probe>")
