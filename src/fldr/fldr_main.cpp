// The library-wide object, the loader memory, the report texts and the memory
// estimates.
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include "fldr_int.h"
#include "xq/cpu.h"

namespace {

// One instance serves the whole library. fldr_comm_init fills it and fldr_comm_deinit takes it
// down; fldr_mem_alloc reads its pool on every call made without a caller's own allocator.
fldr_global g_fldr;
int32_t g_mout_code = 0;
int32_t g_mout_lang = MOUT_LANG_EN;
hash_table* g_mout_hash = nullptr;

}  // namespace

extern "C" {

fldr_global*
fldr_get_global_obj(void)
{
    return &g_fldr;
}

xqenv*
fldr_get_env(void)
{
    return g_fldr.env;
}

// Must run before the loader allocates from its own pool or looks up a text. The environment comes
// first because the pool is created in it, and the code and language are settled before mout_init
// is given them.
void
fldr_comm_init(void)
{
    g_fldr.env = xqenv_init(&g_fldr.env_rec);
    os_mutex2_init();
    fldr_mem_init(g_fldr.env, &g_fldr.mem);
    mout_get_local_code(&g_mout_code, &g_mout_lang);
    mout_init(&g_mout_hash, fldr_mout_array, FLDR_MOUT_ROWS, g_mout_code, g_mout_lang);
    os_mutex2_create(&g_fldr.list_mutex);
    os_mutex2_create(&g_fldr.log_mutex_b);
    os_mutex2_create(&g_fldr.log_mutex_a);
}

// The pool goes last, after the mutexes and the text table have been released. g_mout_hash is
// cleared so that no pointer to the released table stays behind.
void
fldr_comm_deinit(void* unused)
{
    (void)unused;
    os_mutex2_free(&g_fldr.list_mutex);
    os_mutex2_free(&g_fldr.log_mutex_b);
    os_mutex2_free(&g_fldr.log_mutex_a);
    os_mutex2_deinit();
    mout_deinit(g_mout_hash, fldr_mout_array, FLDR_MOUT_ROWS, g_mout_code);
    g_mout_hash = nullptr;
    fldr_mem_deinit(g_fldr.env, &g_fldr.mem);
}

void
fldr_init_for_svr(void)
{
    fldr_comm_init();
}

void
fldr_deinit_for_svr(void* unused)
{
    fldr_comm_deinit(unused);
}

void
fldr_init(void)
{}

// The flag is cleared after the release, so a second call does nothing.
void
fldr_deinit(void)
{
    if (g_fldr.catalogue_flag == 1) {
        xqerr_sys_deinit();
        g_fldr.catalogue_flag = 0;
    }
}

void
fldr_dll_init(void)
{
    fldr_init();
}

void
fldr_dll_deinit(void)
{
    fldr_deinit();
}

// The variable arguments are handed on as a va_list. The result is held in rc because va_end has
// to run before the return.
int32_t
fldr_mout_lookup(char* out, size_t out_size, int32_t id, int32_t n_args, ...)
{
    va_list args;
    va_start(args, n_args);
    int32_t rc =
        mout_lookup(out, out_size, g_mout_hash, id, FLDR_MOUT_BASE_ID, n_args, g_mout_lang, args);
    va_end(args);
    return rc;
}

// The created flag makes a repeated call harmless: the pool is made once until fldr_mem_deinit
// resets the flag. The result is 0 in either case, so a missing pool shows up later as a null
// block from fldr_mem_alloc.
int32_t
fldr_mem_init(xqenv* env, fldr_mem_rec* rec)
{
    if (rec->created == 0) {
        rec->pool = mem2_pool_create_low(env, "FLDR_Memory_Pool", 8 * FLDR_MIB, FLDR_MIB, 0, 0, 0,
                                         mem2_share_pool_get(env), __FILE__, __LINE__);
        rec->created = 1;
    }
    return 0;
}

void*
fldr_mem_deinit(xqenv* env, fldr_mem_rec* rec)
{
    if (rec->created == 1) {
        mem2_pool_destroy(env, rec->pool);
        rec->pool = nullptr;
        rec->created = 0;
    }
    return nullptr;
}

// A caller's mem record takes precedence over the loader's pool, and a block must later go to
// fldr_mem_free with the same record. A size of 0 gives null, so null alone does not prove a
// memory shortage.
void*
fldr_mem_alloc(xqenv* env, rt_memobj* mem, size_t size, const char* file, int32_t line)
{
    if (size == 0) {
        return nullptr;
    }
    if (mem != nullptr) {
        return mem->alloc_fn != nullptr ? mem->alloc_fn(env, mem->ctx, size, file, line) : nullptr;
    }
    // Without its pool the loader serves nothing: the shared pool a null pool
    // stands for would hand out blocks the loader never meant to take from it.
    if (g_fldr.mem.pool == nullptr) {
        return nullptr;
    }
    return mem2_malloc_ex(env, g_fldr.mem.pool, size, 0, file, line);
}

int32_t
fldr_mem_free(xqenv* env, rt_memobj* mem, void* block)
{
    if (block == nullptr) {
        return 0;
    }
    if (mem == nullptr) {
        return mem2_free(env, block);
    }
    if (mem->ctx != nullptr && mem->free_fn != nullptr) {
        mem->free_fn(env, mem->ctx, block);
    }
    return 0;
}

// Takes the first line that starts with the key, so "VmRSS:\t  1234 kB" gives 1234; the unit is
// ignored. Each access is bounded by len, so the text needs no terminator. No such line gives 0.
int32_t
fldr_parse_vmrss(const char* text, size_t len)
{
    static const char kKey[] = "VmRSS:";
    const size_t key_len = sizeof(kKey) - 1;
    size_t pos = 0;
    while (pos < len) {
        const char* line = text + pos;
        const char* nl = static_cast<const char*>(memchr(line, '\n', len - pos));
        size_t line_len = nl != nullptr ? static_cast<size_t>(nl - line) : len - pos;
        if (line_len >= key_len && memcmp(line, kKey, key_len) == 0) {
            // strtol's reading: blanks, an optional sign, decimal digits.
            size_t i = key_len;
            while (i < line_len && (line[i] == ' ' || line[i] == '\t')) {
                i++;
            }
            bool neg = false;
            if (i < line_len && (line[i] == '+' || line[i] == '-')) {
                neg = line[i] == '-';
                i++;
            }
            int64_t v = 0;
            while (i < line_len && line[i] >= '0' && line[i] <= '9') {
                // Digits that could overflow the 64-bit value are skipped, though still stepped
                // over.
                if (v < INT64_MAX / 10) {
                    v = v * 10 + (line[i] - '0');
                }
                i++;
            }
            return static_cast<int32_t>(static_cast<uint32_t>(neg ? -v : v));
        }
        // After a last line without a newline this puts pos at len + 1, which also ends the loop.
        pos += line_len + 1;
    }
    return 0;
}

int32_t
fldr_get_system_mem_size(void)
{
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char buf[8192];
    size_t got = 0;
    // One read may return less than asked for, so reading goes on until the buffer is full or read
    // gives 0 or an error. What has arrived by then is parsed.
    while (got < sizeof(buf)) {
        ssize_t n = read(fd, buf + got, sizeof(buf) - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    return fldr_parse_vmrss(buf, got);
}

uint64_t
fldr_estimate_mem(fldr_handle handle)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return 0;
    }
    const fldr_inst* inst = static_cast<const fldr_inst*>(handle);
    const fldr_opts* o = &inst->opts;
    // The inputs are widened to 64 bits here so that the products below are not computed in 32
    // bits.
    const uint64_t T = o->task_thread_number;
    const uint64_t B = o->bdta_size;
    const uint64_t S = o->send_node_number;
    const uint64_t N = o->bldr_num;
    const uint64_t P = xq_hash_find_prime(o->bldr_num);
    const uint64_t G = o->log_size;
    const uint64_t U = o->buffer_node_size;
    // A column count of 0xFFFF is treated as no columns.
    const uint64_t C = inst->table.n_cols == 0xFFFF ? 0 : inst->table.n_cols;
    const uint64_t L = inst->table.n_lob_cols;
    const uint64_t E = inst->mpp_info != nullptr ? fldr_mpp_site_count(inst) : 0;

    // The division truncates before the multiplication by 11: B = 7 and C = 1 give 28 / 10 = 2,
    // then 22.
    uint64_t w = ((B + 82) * L + 32) * S + (B * C * 4 / 10) * 11 + 192 * T + 16 * P + 65616;
    if (L != 0) {
        w += 10485764;
    }
    uint64_t est = 5 * G + 1130336;
    // Both products are kept whole: a 32-bit form wraps at 256 sites and 4,096
    // threads.
    est += E == 0 ? w : E * w + E * 16 * FLDR_MIB;
    est += 32 * N + 12168 + 232 * T;
    // The varchar size is counted in MiB: 2 adds 2,097,152 bytes.
    est +=
        o->lob_as_varchar != 0 ? static_cast<uint64_t>(o->lob_as_varchar_size) * FLDR_MIB : 32767;
    est += 32 * T + T * FLDR_MIB;
    // k is 1 without sites; otherwise n_ep, or the site count when n_ep is 0. A partitioned table
    // multiplies it: 4 sites, n_ep 0, part_type 2 and 10 interval sub-tables give r = 40.
    uint64_t k = 1;
    if (E != 0) {
        k = o->n_ep != 0 ? o->n_ep : E;
    }
    uint64_t r = k;
    if (inst->table.part_type == 2) {
        r = k * inst->table.hp_n_interval_sub;
    } else if (inst->table.part_type == 1) {
        r = k * inst->table.vp_n_entries;
    }
    est += r * (4 * B + 32);
    est += T * (12 * B + 328) + T * (U + 582) + 17825792;
    return est;
}

}  // extern "C"
