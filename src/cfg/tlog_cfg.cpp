/* The trace-log settings: one process-wide record decoded from TRC_LOG and
 * TRC_LOG_MODULE. Reloads run while other threads test the flags and masks, so
 * every field a reload changes is stored whole with a relaxed atomic store; the
 * pointer itself is published the same way. */
#include <string.h>

#include "xq/cfg_fam.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

template <typename T>
inline void
tlog_put(T* field, T value)
{
    __atomic_store_n(field, value, __ATOMIC_RELAXED);
}

template <typename T>
inline T
tlog_get(const T* field)
{
    return __atomic_load_n(field, __ATOMIC_RELAXED);
}

}  // namespace

extern "C" {

tlog_cfg* global_tlog_cfg = nullptr;

#define TLOG_MASK_ALL 0xFFFFull
#define TLOG_MODULE_MAX 256u
#define TLOG_TOKEN_MAX 9u /* longer tokens are skipped */

void
tlog_cfg_set_default(tlog_cfg* cfg)
{
    if (cfg == nullptr) {
        return;
    }
    memset(cfg, 0, sizeof *cfg);
    cfg->switch_mode = 0;
    cfg->switch_limit = 0;
    cfg->max_files = -1;
    cfg->trc_flag = 0;
    cfg->asyn_flag = 1;
    cfg->tag_flag = 0;
    cfg->pos_flag = 1;
    cfg->all_flag = 1;
    cfg->mdl_mask_all = ~0ull;
    cfg->mdl_mask[0] = ~0ull;
    cfg->mdl_mask[1] = ~0ull;
    cfg->print_mask_all = 0;
    cfg->buf_limit_kb = 10240;
    cfg->buf_size_kb = 1024;
    cfg->n_buf = 6;

    char exe[OS_PRCS_PATH_SIZE + 1] = {0};
    char dir[OS_PRCS_PATH_SIZE + 1];
    bool done = false;
    if (os_prcs_get_real_path(exe) == 1 && exe[0] != '\0') {
        utl_get_parent_dir(exe, 2, dir);
        size_t n = strlen(dir);
        if (n + 5 < sizeof cfg->path) {
            memcpy(cfg->path, dir, n);
            memcpy(cfg->path + n, "/log/", 6);
            done = true;
        }
    }
    if (!done) {
        xq_strncpy(cfg->path, "../log", sizeof cfg->path - 1);
    }
}

void
tlog_cfg_decode_val(int32_t value, tlog_cfg* cfg)
{
    if (cfg == nullptr) {
        return;
    }
    if ((value & 1) == 0) {
        tlog_put(&cfg->trc_flag, 0u);
        return;
    }
    uint32_t mode = ((uint32_t)value >> 2) & 3u;
    tlog_put(&cfg->switch_mode, mode);
    tlog_put(&cfg->asyn_flag, ((uint32_t)value >> 1) & 1u);
    switch (mode) {
    case 1:
        tlog_put(&cfg->switch_limit, 10000u);
        tlog_put(&cfg->max_files, -1);
        break;
    case 2:
        tlog_put(&cfg->switch_limit, 128u);
        tlog_put(&cfg->max_files, 64);
        break;
    case 3:
        tlog_put(&cfg->switch_limit, 60u);
        tlog_put(&cfg->max_files, 72);
        break;
    default:
        tlog_put(&cfg->max_files, -1);
        break;
    }
    tlog_put(&cfg->trc_flag, 1u);
}

uint64_t
tlog_cfg_decode_sub_module(const char* text)
{
    uint64_t mask = 0;
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    for (;;) {
        const char* end = strchr(p, ':');
        const char* stop = end != nullptr ? end : p + strlen(p);
        const char* b = p;
        while (b < stop && *b == ' ') {
            b++;
        }
        const char* e = stop;
        while (e > b && e[-1] == ' ') {
            e--;
        }
        size_t n = (size_t)(e - b);
        if (n > 0 && n <= TLOG_TOKEN_MAX) {
            if (n == 3 && xq_strnicmp(b, "ALL", 3) == 0) {
                return TLOG_MASK_ALL;
            }
            bool digits = true;
            uint32_t v = 0;
            for (size_t i = 0; i < n && digits; i++) {
                if (b[i] < '0' || b[i] > '9') {
                    digits = false;
                } else {
                    v = v * 10u + (uint32_t)(b[i] - '0');
                }
            }
            if (digits) {
                mask |= 1ull << (v % 64u);
            }
        }
        if (end == nullptr) {
            break;
        }
        p = end + 1;
    }
    return mask;
}

void
tlog_cfg_decode_module(tlog_cfg* cfg, const char* text)
{
    if (cfg == nullptr) {
        return;
    }
    char work[TLOG_MODULE_MAX + 1];
    xq_strncpy(work, text != nullptr ? text : "", TLOG_MODULE_MAX);
    uint64_t m0, m1;
    char* comma = strchr(work, ',');
    if (comma != nullptr) {
        *comma = '\0';
        m0 = tlog_cfg_decode_sub_module(work);
        m1 = tlog_cfg_decode_sub_module(comma + 1);
    } else {
        m0 = m1 = tlog_cfg_decode_sub_module(work);
    }
    tlog_put(&cfg->mdl_mask[0], m0);
    tlog_put(&cfg->mdl_mask[1], m1);
    tlog_put(&cfg->mdl_mask_all, m0 | m1);
    tlog_put(&cfg->all_flag, m0 == TLOG_MASK_ALL && m1 == TLOG_MASK_ALL ? 1u : 0u);
}

void
tlog_cfg_load(xqenv* env, int32_t* trc_flag, char* path, int32_t* buf_size_kb,
              int32_t* buf_limit_kb, uint16_t* n_buf, int32_t* asyn_flag, int32_t* switch_mode,
              int32_t* switch_limit, int32_t* max_files)
{
    tlog_cfg* cfg = tlog_get(&global_tlog_cfg);
    if (cfg == nullptr) {
        return;
    }
    int32_t v = ini_get_value2(env, INI_PARA_TRC_LOG);
    if (v == 0) {
        tlog_put(&cfg->trc_flag, 0u);
    } else {
        tlog_cfg_decode_val(v, cfg);
    }
    if (trc_flag != nullptr) {
        *trc_flag = (int32_t)tlog_get(&cfg->trc_flag);
    }
    if (path != nullptr) {
        memcpy(path, cfg->path, TLOG_PATH_SIZE);
    }
    if (buf_size_kb != nullptr) {
        *buf_size_kb = (int32_t)cfg->buf_size_kb;
    }
    if (buf_limit_kb != nullptr) {
        *buf_limit_kb = (int32_t)cfg->buf_limit_kb;
    }
    if (n_buf != nullptr) {
        *n_buf = (uint16_t)cfg->n_buf;
    }
    if (asyn_flag != nullptr) {
        *asyn_flag = (int32_t)tlog_get(&cfg->asyn_flag);
    }
    if (switch_mode != nullptr) {
        *switch_mode = (int32_t)tlog_get(&cfg->switch_mode);
    }
    if (switch_limit != nullptr) {
        *switch_limit = (int32_t)tlog_get(&cfg->switch_limit);
    }
    if (max_files != nullptr) {
        *max_files = tlog_get(&cfg->max_files);
    }
    tlog_cfg_decode_module(cfg, ini_get_str_value(env, INI_PARA_TRC_LOG_MODULE));
}

int32_t
tlog_cfg_init(xqenv* env)
{
    if (tlog_get(&global_tlog_cfg) == nullptr) {
        tlog_cfg* cfg = (tlog_cfg*)mem_malloc_ex(env, sizeof(tlog_cfg), __FILE__, __LINE__);
        if (cfg == nullptr) {
            return -503;
        }
        tlog_cfg_set_default(cfg);
        tlog_put(&global_tlog_cfg, cfg);
    }
    tlog_cfg_load(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    return 0;
}

tlog_cfg*
tlog_get_cfg(void)
{
    return tlog_get(&global_tlog_cfg);
}

void
tlog_cfg_deinit(xqenv* env)
{
    tlog_cfg* cfg = tlog_get(&global_tlog_cfg);
    if (cfg == nullptr) {
        return;
    }
    tlog_put(&global_tlog_cfg, (tlog_cfg*)nullptr);
    mem_free(env, cfg);
}

}  // extern "C"
