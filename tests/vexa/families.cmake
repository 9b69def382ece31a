# The converter families reach the dispatchers in the shared library, where every
# family is linked (the archives pull a family only when it is named directly).
xq_test(NAME test_vexa_families SOURCES test_families.cpp LIBS xqvexa)
