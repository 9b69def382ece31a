# The converter families reach the dispatchers in the shared library, where every
# family is linked (the archives pull a family only when it is named directly).
xq_test(NAME test_vexa_families SOURCES test_families.cpp test_families_cells.cpp LIBS xqvexa)
# The matrices against the families' own tables: static, so the matrices and the
# families' tables are visible; the test names each converter it compares.
xq_test(NAME test_vexa_family_matrix SOURCES test_families_matrix.cpp DEPS vexa)
