xq_test(NAME test_pub_mem SOURCES mem_test_heap.cpp DEPS pub knl err)
