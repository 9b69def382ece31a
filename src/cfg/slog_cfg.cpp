/* SQL-log configuration: the process-wide record, its modes, reading
 * "sqllog.ini" with its own line reader, and the fallback to server parameters. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_slog.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

slog_cfg* global_slog_cfg = nullptr;
static os_mutex2 slog_sqllog_ini_mutex = {PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP, 0, -51};

#define SLOG_FILE_NAME "sqllog.ini"
#define SLOG_ERR_NAMES_LONG (-6124)
#define SLOG_TEXT_MAX 32767u

const char*
slog_mode_users(const slog_mode* m)
{
    return m->users_block != nullptr ? m->users_block : m->users_inline;
}

const char*
slog_mode_fuzzy(const slog_mode* m)
{
    return m->fuzzy_block != nullptr ? m->fuzzy_block : m->fuzzy_inline;
}

void
sqllog_ini_mutex_create(void)
{
    os_mutex2_create(&slog_sqllog_ini_mutex);
}

void
sqllog_ini_mutex_free(void)
{
    // The mutex is static and stays usable: freeing it would leave later readers
    // with a destroyed lock.
}

void
sqllog_ini_enter(void)
{
    os_mutex2_enter(&slog_sqllog_ini_mutex);
}

void
sqllog_ini_exit(void)
{
    os_mutex2_exit(&slog_sqllog_ini_mutex);
}

/* ---------------------------------------------------------------- record and modes */

void
slog_cfg_set_default(slog_cfg* c)
{
    memset(c, 0, sizeof *c);
    c->trace_a = 1;
    c->trace_b = 1;
    c->min_exec_time = SLOG_NO_THRESHOLD;
    c->file_name_flag = 1;
    c->params_buf_max = 512;
    c->buf_total_size = 10240;
    c->buf_size = 1024;
    c->buf_keep_cnt = 6;
    c->close_if_write_error = 1;
}

int32_t
slog_cfg_init(xqenv* env)
{
    slog_cfg* c = (slog_cfg*)mem_malloc_ex(env, sizeof(slog_cfg), "cfg_dll/slog_cfg", __LINE__);
    if (c == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    slog_cfg_set_default(c);
    global_slog_cfg = c;
    return 0;
}

slog_cfg*
slog_get_cfg(void)
{
    return global_slog_cfg;
}

void
slog_cfg_deinit(xqenv* env)
{
    if (global_slog_cfg == nullptr) {
        return;
    }
    slog_cfg_free(env, global_slog_cfg);
    mem_free(env, global_slog_cfg);
    global_slog_cfg = nullptr;
}

void
slog_cfg_mode_set_default(slog_mode* m)
{
    slog_mode* prev = m->prev;
    slog_mode* next = m->next;
    memset(m, 0, sizeof *m);
    m->prev = prev;
    m->next = next;
    strcpy(m->name, "<DEFAULT>");
    strcpy(m->file_path, "../log");
    m->switch_mode = 2;
    m->file_num = 5;
    m->async_flush = 1;
    strcpy(m->items_text, "0");
    strcpy(m->trace_text, "1");
    m->trace_a = 1;
    m->trace_b = 1;
}

void
slog_cfg_mode_clear(xqenv* env, slog_mode* m)
{
    mem_free(env, m->users_block);
    mem_free(env, m->fuzzy_block);
    m->users_block = nullptr;
    m->fuzzy_block = nullptr;
    m->users_inline[0] = '\0';
    m->fuzzy_inline[0] = '\0';
}

slog_mode*
slog_cfg_new_mode(xqenv* env, slog_cfg* c)
{
    slog_mode* m = (slog_mode*)mem_malloc_ex(env, sizeof(slog_mode), "cfg_dll/slog_cfg", 270);
    if (m == nullptr) {
        return nullptr;
    }
    memset(m, 0, sizeof *m);
    m->prev = c->mode_last;
    if (c->mode_last != nullptr) {
        c->mode_last->next = m;
    } else {
        c->mode_first = m;
    }
    c->mode_last = m;
    c->mode_count++;
    return m;
}

/* Empties an inline-or-block pair. */
static void
slog_clear_text(xqenv* env, char* inl, char** block)
{
    mem_free(env, *block);
    *block = nullptr;
    inl[0] = '\0';
}

/* Stores text into an inline-or-block pair: inline up to 511 characters, else in a
 * block of its own. */
static void
slog_store_text(xqenv* env, char* inl, char** block, const char* text, int line)
{
    size_t n = strnlen(text, SLOG_TEXT_MAX);
    if (n < SLOG_INLINE_SIZE) {
        mem_free(env, *block);
        *block = nullptr;
        memcpy(inl, text, n);
        inl[n] = '\0';
        return;
    }
    if (*block == nullptr) {
        *block = (char*)mem_malloc_ex(env, SLOG_BLOCK_SIZE, "cfg_dll/slog_cfg", line);
    }
    if (*block == nullptr) {
        return;
    }
    memcpy(*block, text, n);
    (*block)[n] = '\0';
    inl[0] = '\0';
}

void
slog_mode_init_with_public_mode(xqenv* env, slog_mode* m, const slog_mode* t, const char* name)
{
    slog_mode* prev = m->prev;
    slog_mode* next = m->next;
    char* ub = m->users_block;
    char* fb = m->fuzzy_block;
    memcpy(m, t, sizeof *m);
    m->prev = prev;
    m->next = next;
    m->users_block = ub;
    m->fuzzy_block = fb;
    xq_strncpy(m->name, name != nullptr ? name : "", SLOG_NAME_SIZE - 1);
    slog_store_text(env, m->users_inline, &m->users_block, slog_mode_users(t), 603);
    slog_store_text(env, m->fuzzy_inline, &m->fuzzy_block, slog_mode_fuzzy(t), 614);
    m->users_lines = 0;
}

void
slog_cfg_switch_count_adjust(slog_mode* m)
{
    switch (m->switch_mode) {
    case 1:
        if (m->switch_limit < 1000 || m->switch_limit > 10000000) {
            m->switch_limit = 100000;
        }
        break;
    case 2:
        if (m->switch_limit == 0 || m->switch_limit > 2000) {
            m->switch_limit = 128;
        }
        break;
    case 3:
        if (m->switch_limit == 0 || m->switch_limit > 30000) {
            m->switch_limit = 60;
        }
        break;
    default:
        break;
    }
}

void
slog_decode_trace_mask_inner(uint32_t m, uint32_t* a, uint32_t* b)
{
    uint32_t ta = m & 0x1FFFFu;
    uint32_t tb = m & 0x0BC00001u;
    if (ta == 0 && tb != 0) {
        ta = 1;
    } else if (ta != 0 && tb == 0) {
        tb = 1;
    }
    ta |= m & 0x74200000u;
    tb |= m & 0x74200000u;
    *a = ta;
    *b = tb;
}

uint32_t
slog_ini_get_str_arr(const char* text, char (*names)[SLOG_NAME_SIZE], char sep)
{
    uint32_t n = 0;
    const char* p = text != nullptr ? text : "";
    while (n < SLOG_NAME_ARR_MAX) {
        const char* end = strchr(p, sep);
        size_t len = end != nullptr ? (size_t)(end - p) : strlen(p);
        if (len <= SLOG_NAME_SIZE - 1) {
            std::string piece(p, len);
            size_t a = piece.find_first_not_of(" \t");
            size_t b = piece.find_last_not_of(" \t");
            if (a != std::string::npos) {
                std::string t = piece.substr(a, b - a + 1);
                memcpy(names[n], t.c_str(), t.size() + 1);
                n++;
            }
        }
        if (end == nullptr) {
            break;
        }
        p = end + 1;
    }
    return n;
}

int32_t
slog_mode_name_in_arr(const char* name, char (*names)[SLOG_NAME_SIZE], uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        if (xq_stricmp(name, names[i]) == 0) {
            return 1;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- line decoders */

int32_t
slog_cfg_global_info_decode_line(const char* line, char* key, char* value, slog_cfg* c)
{
    if (!ini_decode_line(line, key, value)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    struct {
        const char* key;
        uint32_t lo, hi;
        uint32_t* field;
    } keys[] = {
        {"BUF_TOTAL_SIZE", 1024, 1024000, &c->buf_total_size},
        {"BUF_SIZE", 50, 102400, &c->buf_size},
        {"BUF_KEEP_CNT", 1, 100, &c->buf_keep_cnt},
        {"PARAMS_DELAY", 0, 2, &c->params_delay},
        {"PARAMS_BUF_MAX", 1, 1024, &c->params_buf_max},
        {"CLOSE_IF_WRITE_ERROR", 0, 1, &c->close_if_write_error},
        {"FILE_NAME_FLAG", 0, 1, &c->file_name_flag},
    };
    for (const auto& k : keys) {
        if (xq_stricmp(key, k.key) != 0) {
            continue;
        }
        char* end = nullptr;
        unsigned long long v = strtoull(value, &end, 0);
        if (end != value && *end == '\0' && v >= k.lo && v <= k.hi) {
            *k.field = (uint32_t)v;
        }
        return 0;
    }
    return CFG_FAM_ERR_BAD_VALUE;
}

int32_t
slog_ini_decode_users_line(const char* line, char* key, char* value)
{
    const char* eq = strchr(line, '=');
    if (eq == nullptr) {
        return 0;
    }
    std::string k(line, (size_t)(eq - line));
    size_t a = k.find_first_not_of(" \t");
    if (a == std::string::npos) {
        return 0;
    }
    size_t b = k.find_last_not_of(" \t");
    k = k.substr(a, b - a + 1);
    const char* p = eq + 1;
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    std::string v;
    if (*p == '\'') {
        p++;
        for (;;) {
            if (*p == '\0') {
                return 0;
            }
            if (*p == '\'') {
                if (p[1] == '\'') {
                    v += '\'';
                    p += 2;
                    continue;
                }
                break;
            }
            v += *p++;
        }
    } else {
        while (*p != '\0' && *p != ';' && *p != '#') {
            v += *p++;
        }
        size_t e = v.find_last_not_of(" \t\r\n");
        v = e == std::string::npos ? "" : v.substr(0, e + 1);
    }
    if (k.size() >= INI_LINE_BUF || v.size() >= INI_LINE_BUF) {
        return 0;
    }
    memcpy(key, k.c_str(), k.size() + 1);
    memcpy(value, v.c_str(), v.size() + 1);
    return 1;
}

static bool
slog_dir_ok(const char* path)
{
    return is_valid_pathname(path, 0) && (os_dir_is_exist(path) || os_dir_create(path));
}

static void
slog_add_users(xqenv* env, slog_mode* m, const char* value)
{
    if (m->users_lines >= SLOG_MAX_USERS_LINES) {
        return;
    }
    if (m->users_lines == 0) {
        slog_clear_text(env, m->users_inline, &m->users_block);
    }
    m->users_lines++;
    if (value[0] == '\0') {
        /* an empty USERS line empties the list, as an empty FUZZY_MATCH line does */
        slog_clear_text(env, m->users_inline, &m->users_block);
        return;
    }
    std::string joined = slog_mode_users(m);
    if (!joined.empty()) {
        joined += ":";
    }
    joined += value;
    if (joined.size() > SLOG_TEXT_MAX) {
        return;
    }
    slog_store_text(env, m->users_inline, &m->users_block, joined.c_str(), 1129);
}

int32_t
slog_ini_decode_line_to_str(xqenv* env, const char* line, char* key, char* value, slog_mode* m)
{
    // USERS and FUZZY_MATCH take an empty value, and quoted ones.
    if (slog_ini_decode_users_line(line, key, value) &&
        (xq_stricmp(key, "USERS") == 0 || xq_stricmp(key, "FUZZY_MATCH") == 0)) {
        if (xq_stricmp(key, "USERS") == 0) {
            slog_add_users(env, m, value);
        } else if (value[0] == '\0') {
            slog_clear_text(env, m->fuzzy_inline, &m->fuzzy_block);
        } else if (strlen(value) <= SLOG_TEXT_MAX) {
            slog_store_text(env, m->fuzzy_inline, &m->fuzzy_block, value, 1178);
        }
        return 0;
    }
    if (!ini_decode_line(line, key, value) || value[0] == '\0') {
        return 0;
    }
    int64_t v = 0;
    bool num = global_cfg_hook.text_to_int64 != nullptr &&
               global_cfg_hook.text_to_int64(env, value, (uint32_t)strlen(value), &v) >= 0;
    auto in = [&](int64_t lo, int64_t hi) { return num && v >= lo && v <= hi; };
    if (xq_stricmp(key, "ASYNC_FLUSH") == 0 && in(0, 1)) {
        m->async_flush = (uint32_t)v;
    } else if (xq_stricmp(key, "SWITCH_MODE") == 0 && in(0, 3)) {
        m->switch_mode = (uint32_t)v;
    } else if (xq_stricmp(key, "PART_STOR") == 0 && in(0, 1)) {
        m->part_stor = (uint32_t)v;
    } else if (xq_stricmp(key, "SWITCH_LIMIT") == 0 && in(0, UINT32_MAX)) {
        m->switch_limit = (uint32_t)v;
    } else if (xq_stricmp(key, "FILE_PATH") == 0 && strlen(value) < SLOG_PATH_SIZE &&
               slog_dir_ok(value)) {
        xq_strncpy(m->file_path, value, SLOG_PATH_SIZE - 1);
    } else if (xq_stricmp(key, "FILE_NUM") == 0 && in(2, 1024)) {
        m->file_num = (uint32_t)v;
    } else if (xq_stricmp(key, "ITEMS") == 0 && strlen(value) < SLOG_NAME_SIZE &&
               ini_check_sql_log_mask(value, 0)) {
        xq_strncpy(m->items_text, value, SLOG_NAME_SIZE - 1);
        m->items = ini_convert_sql_log_mask(value, 0);
    } else if (xq_stricmp(key, "USER_MODE") == 0 && in(0, 2)) {
        m->user_mode = (uint32_t)v;
    } else if (xq_stricmp(key, "SQL_TRACE_MASK") == 0 && strlen(value) < SLOG_NAME_SIZE &&
               ini_check_sql_log_mask(value, 1)) {
        xq_strncpy(m->trace_text, value, SLOG_NAME_SIZE - 1);
        slog_decode_trace_mask_inner(ini_convert_sql_log_mask(value, 1), &m->trace_a, &m->trace_b);
    } else if (xq_stricmp(key, "MIN_EXEC_TIME") == 0 && in(0, INT64_MAX)) {
        m->min_exec_time = v;
    } else if (xq_stricmp(key, "EXECTIME_PREC_FLAG") == 0 && in(0, 2)) {
        m->exectime_prec_flag = (uint32_t)v;
    }
    return 0;
}

/* ---------------------------------------------------------------- reading */

static void
slog_path(char* buf)
{
    const char* dir = ini_get_str_value(nullptr, INI_PARA_CONFIG_PATH);
    if (dir == nullptr || dir[0] == '\0') {
        snprintf(buf, SLOG_PATH_SIZE, "%s", SLOG_FILE_NAME);
    } else {
        snprintf(buf, SLOG_PATH_SIZE, "%s/%s", dir, SLOG_FILE_NAME);
    }
}

static void
slog_set_svr_log_name(const char* names)
{
    ini_enter();
    ini_set_str_value(INI_PARA_SVR_LOG_NAME, names);
    ini_leave();
}

int32_t
slog_cfg_use_xq_cfg(xqenv* env, slog_cfg* c)
{
    slog_mode* m = slog_cfg_new_mode(env, c);
    if (m == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    slog_cfg_mode_set_default(m);
    m->min_exec_time = ini_get_value2(env, INI_PARA_SVR_LOG_MIN_EXEC_TIME);
    m->async_flush = (uint32_t)ini_get_value2(env, INI_PARA_SVR_LOG_ASYNC_FLUSH);
    m->file_num = (uint32_t)ini_get_value2(env, INI_PARA_SVR_LOG_FILE_NUM);
    const char* trace = ini_get_str_value(env, INI_PARA_SQL_TRACE_MASK);
    if (trace != nullptr) {
        xq_strncpy(m->trace_text, trace, SLOG_NAME_SIZE - 1);
        if (ini_check_sql_log_mask(trace, 1)) {
            slog_decode_trace_mask_inner(ini_convert_sql_log_mask(trace, 1), &m->trace_a,
                                         &m->trace_b);
        }
    }
    int32_t count = ini_get_value2(env, INI_PARA_SVR_LOG_SWITCH_COUNT);
    m->switch_limit = count >= 1 && count <= 2000 ? (uint32_t)count : 128;
    const char* path = ini_get_str_value(env, INI_PARA_SVR_LOG_FILE_PATH);
    if (path != nullptr && path[0] != '\0' && slog_dir_ok(path)) {
        xq_strncpy(m->file_path, path, SLOG_PATH_SIZE - 1);
    }
    c->part_stor = 0;
    c->min_exec_time = m->min_exec_time;
    c->items = m->items;
    c->trace_a = m->trace_a;
    c->trace_b = m->trace_b;
    c->close_if_write_error = 1;
    c->file_name_flag = 1;
    int32_t svr_log = ini_get_value2(env, INI_PARA_SVR_LOG);
    if (svr_log == 2) {
        m->switch_mode = 1;
        m->switch_limit = count >= 1000 && count <= 10000000 ? (uint32_t)count : 100000;
    } else if (svr_log == 3) {
        m->switch_mode = 0;
        strcpy(m->items_text, "10");
        m->items = 512;
        c->items = 512;
        // The words are those of mask number 27; so is the text written here.
        strcpy(m->trace_text, "27");
        m->trace_a = m->trace_b = 0x04000000u;
        c->trace_a = c->trace_b = 0x04000000u;
    }
    return 0;
}

int32_t
slog_cfg_load_info(xqenv* env, slog_cfg* c, int32_t for_server, slog_mode* out_mode)
{
    char path[SLOG_PATH_SIZE];
    slog_path(path);
    sqllog_ini_enter();
    int32_t fd = os_file_open_normal_ex(path);
    if (fd == -1) {
        sqllog_ini_exit();
        if (for_server == 1) {
            int32_t rc = slog_cfg_use_xq_cfg(env, c);
            if (rc < 0) {
                return rc;
            }
            slog_build_nsess_log_infos(env, c);
            slog_set_svr_log_name("<DEFAULT>");
        }
        return 0;
    }
    int64_t size = os_file_size_in_bytes(fd);
    std::string text;
    bool ok = size >= 0 && size < (1ll << 30);
    if (ok) {
        text.resize((size_t)size);
        ok = size == 0 || os_file_read_by_offset_normal(fd, 0, text.data(), (uint32_t)size) != 0;
    }
    os_file_close(fd);
    sqllog_ini_exit();
    if (!ok) {
        return 0;
    }

    std::unique_ptr<slog_mode> tmpl(new (std::nothrow) slog_mode);
    std::unique_ptr<char[]> line(new (std::nothrow) char[4096]);
    std::unique_ptr<char[]> key(new (std::nothrow) char[INI_LINE_BUF]);
    std::unique_ptr<char[]> val(new (std::nothrow) char[INI_LINE_BUF]);
    if (!tmpl || !line || !key || !val) {
        return CFG_FAM_ERR_OOM;
    }
    memset(tmpl.get(), 0, sizeof(slog_mode));
    slog_cfg_mode_set_default(tmpl.get());
    slog_mode* target = tmpl.get();
    bool taking = true;
    char wanted[SLOG_NAME_ARR_MAX][SLOG_NAME_SIZE];
    uint32_t n_wanted = 0;
    if (for_server == 1) {
        n_wanted = slog_ini_get_str_arr(ini_get_str_value(env, INI_PARA_SVR_LOG_NAME), wanted, ',');
    }
    // The taken names grow as needed; SVR_LOG_NAME's own room is checked at the end.
    std::string taken;
    int32_t rc = 1;
    uint32_t off = 0;
    const uint32_t len = (uint32_t)text.size();
    while (off < len) {
        uint32_t next = off;
        ini_read_line(text.c_str(), off, line.get(), 4095, &next, len);
        off = next > off ? next : len;
        if (ini_is_empty_line(line.get())) {
            continue;
        }
        if (slog_cfg_global_info_decode_line(line.get(), key.get(), val.get(), c) == 0) {
            continue;
        }
        if (ini_decode_subname(line.get(), key.get())) {
            if (taking) {
                // The rule completes a mode's own settings; the template stays as
                // written, so a mode that names only its SWITCH_MODE gets that
                // mode's default limit.
                if (target != tmpl.get()) {
                    slog_cfg_switch_count_adjust(target);
                }
                if (for_server == 1 && (n_wanted == 0 || (uint32_t)c->mode_count == n_wanted)) {
                    taking = false;
                    break;
                }
            }
            taking = false;
            const char* name = key.get();
            if (name[0] != '\0' && xq_stricmp(name, "<DEFAULT>") != 0 &&
                xq_stricmp(name, "<PUBLIC>") != 0 &&
                (for_server == 0 || slog_mode_name_in_arr(name, wanted, n_wanted))) {
                if (for_server == 1) {
                    taken += std::string(name) + ",";
                }
                slog_mode* m = slog_cfg_new_mode(env, c);
                if (m == nullptr) {
                    rc = CFG_FAM_ERR_OOM;
                    break;
                }
                slog_mode_init_with_public_mode(env, m, tmpl.get(), name);
                target = m;
                taking = true;
            }
            continue;
        }
        if (taking) {
            slog_ini_decode_line_to_str(env, line.get(), key.get(), val.get(), target);
        }
    }
    if (rc >= 0 && taking && target != tmpl.get()) {
        slog_cfg_switch_count_adjust(target);
    }
    if (rc >= 0 && for_server == 1) {
        if (!taken.empty()) {
            taken.pop_back();
        }
        if (c->mode_count == 0) {
            slog_mode* m = slog_cfg_new_mode(env, c);
            if (m == nullptr) {
                rc = CFG_FAM_ERR_OOM;
            } else {
                slog_mode_init_with_public_mode(env, m, tmpl.get(), "<DEFAULT>");
                slog_cfg_switch_count_adjust(m);
                taken = "<DEFAULT>";
            }
        }
        if (rc >= 0) {
            c->items = 0;
            for (const slog_mode* m = c->mode_first; m != nullptr; m = m->next) {
                c->part_stor |= m->part_stor;
                c->items |= m->items;
                if (m->min_exec_time <= c->min_exec_time) {
                    c->min_exec_time = m->min_exec_time;
                }
                c->exectime_prec_flag |= m->exectime_prec_flag;
            }
            for (const slog_mode* m = c->mode_first; m != nullptr; m = m->next) {
                c->items |= m->items != 0 ? m->items : 0xFFFu;
            }
            c->trace_a = c->trace_b = 0;
            for (const slog_mode* m = c->mode_first; m != nullptr; m = m->next) {
                if ((m->trace_a & 1u) && (m->trace_b & 1u)) {
                    c->trace_a = c->trace_b = 1;
                    break;
                }
                c->trace_a |= m->trace_a;
                c->trace_b |= m->trace_b;
            }
            if (taken.size() > 256) {
                rc = SLOG_ERR_NAMES_LONG;
            } else {
                slog_set_svr_log_name(taken.c_str());
            }
            slog_build_nsess_log_infos(env, c);
        }
    }
    if (rc >= 0 && for_server == 0 && out_mode != nullptr) {
        slog_mode_init_with_public_mode(env, out_mode, tmpl.get(), "<DEFAULT>");
    }
    slog_cfg_mode_clear(env, tmpl.get());
    return rc;
}

}  // extern "C"
