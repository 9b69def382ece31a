# Record fields written and read beside memcpy; tuple create and clear beside malloc.
xq_bench(NAME bench_nrec_field SOURCES nrec_field_bench.cpp DEPS dta pub op calc cfg err os knl)
# Partition lookup beside std::upper_bound; key comparison beside memcmp.
xq_bench(NAME bench_part_lookup SOURCES part_lookup_bench.cpp DEPS dta pub op calc cfg err os knl)
