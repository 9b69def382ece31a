/* Interlocked counters. Sequentially consistent atomics give what the process-wide
 * interlock mutex gave callers: one total order and a full barrier per operation. */
#include "os_priv.h"

// Returns the count after the addition, so the caller that takes a counter from 0 to 1 can tell it
// was first.
extern "C" int32_t
os_interlock_inc(volatile int32_t* counter)
{
    return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

extern "C" int32_t
os_interlock_dec(volatile int32_t* counter)
{
    return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

// A negative amount subtracts. The sum wraps on overflow instead of being undefined: 2147483647
// plus 1 gives -2147483648.
extern "C" int32_t
os_interlock_add(volatile int32_t* counter, int32_t amount)
{
    return __atomic_add_fetch(counter, amount, __ATOMIC_SEQ_CST);
}

extern "C" int32_t
os_interlock_read(volatile int32_t* counter)
{
    return __atomic_load_n(counter, __ATOMIC_SEQ_CST);
}

extern "C" void
os_interlock_set(volatile int32_t* counter, int32_t value)
{
    __atomic_store_n(counter, value, __ATOMIC_SEQ_CST);
}

// Hands back the value that was replaced, unlike the add functions, which return the new one:
// writing 5 over 3 returns 3.
extern "C" int32_t
os_interlock_write(volatile int32_t* counter, int32_t value)
{
    return __atomic_exchange_n(counter, value, __ATOMIC_SEQ_CST);
}

extern "C" int64_t
os_interlock_inc64(volatile int64_t* counter)
{
    return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

extern "C" int64_t
os_interlock_read64(volatile int64_t* counter)
{
    return __atomic_load_n(counter, __ATOMIC_SEQ_CST);
}
