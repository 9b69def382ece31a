xq_test(NAME test_pub SOURCES test_utl_version.cpp DEPS pub)
xq_test(NAME test_xqutl_so SOURCES test_xqutl_so.cpp LIBS xqutl)
