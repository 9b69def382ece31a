# Tuples into stored records beside the block-row writer; keys against stored records
# beside the key comparison.
xq_bench(NAME bench_tuple_nrec SOURCES tuple_nrec_bench.cpp DEPS dta pub op calc cfg err os knl
  cpr crypto)
target_include_directories(bench_tuple_nrec PRIVATE ${XQ_ROOT}/src ${XQ_ROOT}/tests/dta)
