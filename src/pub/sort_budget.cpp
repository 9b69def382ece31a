/* The process-wide budget of sort work memory. The mutex is created statically so
 * that block sorts reserving before any initialisation find a usable lock; until
 * sort_init_global_sort_buf the limit is 0 and every reservation is refused. */
#include <pthread.h>

#include "xq/dta.h"
#include "xq/os.h"

namespace {

struct sort_info {
    os_mutex2 mutex;
    double used;
    double limit;
};

sort_info global_sort_info = {{PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP, -1, 0}, 0.0, 0.0};

class Lock {
public:
    Lock() { os_mutex2_enter(&global_sort_info.mutex); }
    ~Lock() { os_mutex2_exit(&global_sort_info.mutex); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

}  // namespace

int32_t
sort_init_global_sort_buf(uint32_t limit)
{
    Lock lock;
    global_sort_info.limit = (double)limit;
    global_sort_info.used = 0.0;
    return 0;
}

void
sort_update_global_sort_buf(uint32_t limit)
{
    Lock lock;
    global_sort_info.limit = (double)limit;
}

/* The mutex stays: it is static and a late release must still find it. */
int32_t
sort_deinit_global_sort_buf(void)
{
    Lock lock;
    global_sort_info.limit = 0.0;
    global_sort_info.used = 0.0;
    return 0;
}

int32_t
sort_alloc_global_sort_buf(double x)
{
    Lock lock;
    if (global_sort_info.used + x < global_sort_info.limit) {
        global_sort_info.used += x;
        return 1;
    }
    return 0;
}

void
sort_free_global_sort_buf(double x)
{
    if (x == 0.0) {
        return;
    }
    Lock lock;
    if (global_sort_info.used < x) {
        global_sort_info.used = 0.0;
    } else {
        global_sort_info.used -= x;
    }
}

double
sort_get_global_sort_buf_free_size(void)
{
    Lock lock;
    return global_sort_info.limit - global_sort_info.used;
}

void
sort_get_global_sort_buf_used_info(uint32_t* total, uint32_t* used)
{
    double limit, free_size;
    {
        Lock lock;
        limit = global_sort_info.limit;
        free_size = limit - global_sort_info.used;
    }
    *total = (uint32_t)limit;
    *used = (uint32_t)(limit - free_size);
}
