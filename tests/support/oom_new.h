// The C++ allocations of a memory-exhaustion sweep's program, refused like the
// others (see oom_injector.h): a bad_alloc that leaves a library is a fault the
// sweep sees as a crash. Included by one source file of each program.
#ifndef XQ_TESTS_SUPPORT_OOM_NEW_H
#define XQ_TESTS_SUPPORT_OOM_NEW_H

#include "oom_injector.h"
#include "refusable_new.h"

bool
xqt_refuse_new(bool)
{
    return oomt::refuse_now();
}

#endif
