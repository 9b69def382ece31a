# The growable string beside std::string for many small appends.
xq_bench(NAME bench_xqstr SOURCES bench_xqstr.cpp DEPS pub op knl err)
