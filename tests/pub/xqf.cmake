# The common file header.
xq_test(NAME test_pub_xqf SOURCES test_xqf.cpp DEPS pub knl err os)
