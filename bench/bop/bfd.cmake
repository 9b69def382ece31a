# Column folds beside XXH32 (libxxhash, loaded by name) and a bare FNV-1a loop.
xq_bench(NAME bench_bfd_fold SOURCES bfd_fold_bench.cpp
  DEPS bfd pub dta cfg calc op knl err os LIBS dl)
