# Growable string, connect strings, BFILE and LOB references, configuration texts,
# password policy and the old row-id layout.
xq_test(NAME test_pub_utl2
  SOURCES test_xqstr.cpp test_utl_uid.cpp test_utl_cfg.cpp
  DEPS pub op knl err)

# A C program linked against nothing but the stand-alone utility library.
add_executable(xqutl_standalone xqutl_standalone.c)
target_link_libraries(xqutl_standalone PRIVATE xqutl)
add_test(NAME xqutl_standalone COMMAND xqutl_standalone)
