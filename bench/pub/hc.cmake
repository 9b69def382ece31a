# Hash-operator folds beside XXH3 (libxxhash, loaded by name); hash-memory grants on
# eight threads beside an uncontended mutex.
xq_bench(NAME bench_hc_join SOURCES hc_join_bench.cpp
  DEPS pub bfd dta cfg calc op knl err os LIBS dl)
