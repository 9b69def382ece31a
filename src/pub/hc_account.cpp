/* Process-wide hash memory accounts: the hash-join account (two used amounts) and
 * the hash-aggregation account, in megabytes against configured limits. Every change
 * and every read holds the account's mutex, so grants never pass the limit and
 * frees never take an amount below 0. */
#include <stdint.h>

#include "xq/hc.h"
#include "xq/os.h"

namespace {

constexpr double kMb = 1048576.0;

struct HjInfo {
    os_mutex2 mutex;
    bool ready = false;
    double used[2] = {0, 0};
    double limit = 0;
};

struct HagrInfo {
    os_mutex2 mutex;
    bool ready = false;
    double used = 0;
    double limit = 0;
};

/* The two accounts of the process, from their init to their destroy. */
HjInfo global_hj_info;
HagrInfo global_hagr_info;

class Hold {
public:
    explicit Hold(os_mutex2* m) : m_(m) { os_mutex2_enter(m_); }
    ~Hold() { os_mutex2_exit(m_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    os_mutex2* m_;
};

int
slot(int32_t account)
{
    return account == 0 ? 0 : 1;
}

}  // namespace

extern "C" {

void
hc_init_hj_buf(uint32_t limit)
{
    global_hj_info.limit = limit;
    global_hj_info.used[0] = global_hj_info.used[1] = 0;
    os_mutex2_create(&global_hj_info.mutex);
    global_hj_info.ready = true;
}

void
hc_update_hj_buf(uint32_t limit)
{
    Hold h(&global_hj_info.mutex);
    global_hj_info.limit = limit;
}

void
hc_destroy_hj_buf(void)
{
    if (global_hj_info.ready) {
        os_mutex2_free(&global_hj_info.mutex);
    }
    global_hj_info.ready = false;
    global_hj_info.limit = 0;
    global_hj_info.used[0] = global_hj_info.used[1] = 0;
}

int32_t
hc_alloc_global_hj_buf(int32_t account, double size)
{
    Hold h(&global_hj_info.mutex);
    if (!(global_hj_info.used[0] + global_hj_info.used[1] + size < global_hj_info.limit)) {
        return 0;
    }
    global_hj_info.used[slot(account)] += size;
    return 1;
}

void
hc_free_global_hj_buf(int32_t account, double size)
{
    if (size == 0) {
        return;
    }
    Hold h(&global_hj_info.mutex);
    double& u = global_hj_info.used[slot(account)];
    u = size > u ? 0 : u - size;
}

int32_t
hc_alloc_global_hj_buf_for_hash_table(uint32_t slots)
{
    return hc_alloc_global_hj_buf(0, (double)slots * 16 / kMb);
}

void
hc_free_global_hj_buf_for_hash_table(uint32_t slots)
{
    hc_free_global_hj_buf(0, (double)slots * 16 / kMb);
}

int32_t
hc_alloc_global_hj_buf_for_hash_table5(uint32_t slots)
{
    return hc_alloc_global_hj_buf(0, (double)slots * 8 / kMb);
}

void
hc_free_global_hj_buf_for_hash_table5(uint32_t slots)
{
    hc_free_global_hj_buf(0, (double)slots * 8 / kMb);
}

void
hc_get_global_hj_used_size(double* account0, double* account1)
{
    Hold h(&global_hj_info.mutex);
    *account0 = global_hj_info.used[0];
    *account1 = global_hj_info.used[1];
}

/* Read under the mutex as well: a read beside an update would see half of it. */
void
hc_get_global_hj_info(uint32_t* limit, uint32_t* account0)
{
    Hold h(&global_hj_info.mutex);
    *limit = (uint32_t)global_hj_info.limit;
    *account0 = (uint32_t)global_hj_info.used[0];
}

void
hc_init_hagr_buf(uint32_t limit)
{
    global_hagr_info.limit = limit;
    global_hagr_info.used = 0;
    os_mutex2_create(&global_hagr_info.mutex);
    global_hagr_info.ready = true;
}

void
hc_update_hagr_buf(uint32_t limit)
{
    Hold h(&global_hagr_info.mutex);
    global_hagr_info.limit = limit;
}

void
hc_destroy_hagr_buf(void)
{
    if (global_hagr_info.ready) {
        os_mutex2_free(&global_hagr_info.mutex);
    }
    global_hagr_info.ready = false;
    global_hagr_info.limit = 0;
    global_hagr_info.used = 0;
}

int32_t
hc_alloc_global_hagr_buf(double size)
{
    if (size == 0) {
        return 1;
    }
    Hold h(&global_hagr_info.mutex);
    if (!(global_hagr_info.used + size < global_hagr_info.limit)) {
        return 0;
    }
    global_hagr_info.used += size;
    return 1;
}

void
hc_free_global_hagr_buf(double size)
{
    if (size == 0) {
        return;
    }
    Hold h(&global_hagr_info.mutex);
    double& u = global_hagr_info.used;
    u = size > u ? 0 : u - size;
}

int32_t
hc_alloc_global_hagr_buf_for_hash_table6(uint32_t slots)
{
    return hc_alloc_global_hagr_buf((double)slots * 4 / kMb);
}

void
hc_free_global_hagr_buf_for_hash_table6(uint32_t slots)
{
    hc_free_global_hagr_buf((double)slots * 4 / kMb);
}

double
hc_get_global_hagr_used_size(void)
{
    Hold h(&global_hagr_info.mutex);
    return global_hagr_info.used;
}

void
hc_get_global_hagr_info(uint32_t* limit, uint32_t* used)
{
    Hold h(&global_hagr_info.mutex);
    *limit = (uint32_t)global_hagr_info.limit;
    *used = (uint32_t)global_hagr_info.used;
}

int32_t
hc_cmp_is_opt_for_grp_disintct(uint32_t mode)
{
    return (mode & 0x1u) != 0 ? 1 : 0;
}

int32_t
hc_cmp_is_opt_for_grp(uint32_t mode)
{
    return (mode & 0x4u) != 0 ? 1 : 0;
}

int32_t
hc_cmp_is_opt_for_disintct(uint32_t mode)
{
    return (mode & 0x8u) != 0 ? 1 : 0;
}

}  // extern "C"
