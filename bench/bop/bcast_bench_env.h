// The environment of the batch-cast benchmarks: an error environment, a memory
// object, and full columns of 65,534 rows with every row set and not null.
#ifndef XQ_BENCH_BOP_BCAST_BENCH_ENV_H
#define XQ_BENCH_BOP_BCAST_BENCH_ENV_H

#include <string.h>

#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace bcast_bench {

constexpr uint16_t kRows = 65534;

struct Env {
    xqenv env{};
    rt_memobj* m = nullptr;
    Env()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 22, __FILE__, __LINE__);
    }
    ~Env() { rt_memobj_destroy(&env, m); }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    bdta3_col* column(uint16_t type)
    {
        bdta3_col* c =
            &bdta3_create_with_col_data_ex(&env, m, 1, &type, kRows, __FILE__, __LINE__)->cols[0];
        memset(c->data->states, 1, kRows);
        c->all_not_null = 1;
        return c;
    }
};

}  // namespace bcast_bench

#endif
