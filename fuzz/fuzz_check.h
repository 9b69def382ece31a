// A target's own check of what the code under test must hold: a failure aborts,
// so the fuzzer keeps the input, and names the line of the check for the reader
// of its log.
#ifndef XQ_FUZZ_CHECK_H
#define XQ_FUZZ_CHECK_H

#include <stdio.h>
#include <stdlib.h>

inline void
fuzz_check(bool ok, int line = __builtin_LINE())
{
    if (!ok) {
        fprintf(stderr, "check at line %d failed\n", line);
        abort();
    }
}

#endif
