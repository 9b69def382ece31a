# The converter families reach the dispatchers with every family linked: the whole
# archive, since an archive member is pulled only when it is named directly.
xq_test(NAME test_vexa_families SOURCES test_families.cpp test_families_cells.cpp DEPS vexa
        LIBS -Wl,--whole-archive $<TARGET_FILE:xq_vexa> -Wl,--no-whole-archive)
# The matrices against the families' own tables: static, so the matrices and the
# families' tables are visible; the test names each converter it compares.
xq_test(NAME test_vexa_family_matrix SOURCES test_families_matrix.cpp DEPS vexa)
