/* Ways into the configuration engine: the start-up reads, the configuration mutex,
 * the typed setters with the list-valued texts, and small accessors. */
#include <pthread.h>
#include <string.h>

#include "ini_fam.h"
#include "ini_rd.h"
#include "xq/elog.h"
#include "xq/os.h"
#include "xq/utl.h"

extern "C" {

/* ---------------------------------------------------------------- mutex */

static os_mutex2 ini_mutex;
static int32_t ini_mutex_ready;
static pthread_mutex_t ini_mutex_guard = PTHREAD_MUTEX_INITIALIZER;

// The mutex is made once: the start-up reads ask for it on every call, and making it
// again while another thread may hold it would break that thread's lock.
void
ini_mutex_create(void)
{
    pthread_mutex_lock(&ini_mutex_guard);
    if (!ini_mutex_ready) {
        os_mutex2_create(&ini_mutex);
        ini_mutex_ready = 1;
    }
    pthread_mutex_unlock(&ini_mutex_guard);
}

void
ini_mutex_free(void)
{
    pthread_mutex_lock(&ini_mutex_guard);
    if (ini_mutex_ready) {
        os_mutex2_free(&ini_mutex);
        ini_mutex_ready = 0;
    }
    pthread_mutex_unlock(&ini_mutex_guard);
}

void
ini_enter(void)
{
    if (!__atomic_load_n(&ini_mutex_ready, __ATOMIC_ACQUIRE)) {
        ini_mutex_create();
    }
    os_mutex2_enter(&ini_mutex);
}

void
ini_leave(void)
{
    os_mutex2_exit(&ini_mutex);
}

/* ---------------------------------------------------------------- list-valued texts */

static bool
ini_list_fields(ini_info* set, uint32_t n, char** inl, char*** ptr)
{
    switch (n) {
    case INI_PARA_RS_CACHE_TABLES:
        *inl = set->rs_cache_tables_buf;
        *ptr = &set->rs_cache_tables;
        return true;
    case INI_PARA_LOAD_TABLE:
        *inl = set->load_table_buf;
        *ptr = &set->load_table;
        return true;
    case INI_PARA_LOAD_HTABLE:
        *inl = set->load_htable_buf;
        *ptr = &set->load_htable;
        return true;
    case INI_PARA_CLT_CACHE_TABLES:
        *inl = set->clt_cache_tables_buf;
        *ptr = &set->clt_cache_tables;
        return true;
    case INI_PARA_DB_FILE_NAME_CONVERT:
        *inl = set->db_file_name_convert_buf;
        *ptr = &set->db_file_name_convert;
        return true;
    default:
        return false;
    }
}

void
ini_long_str_store(ini_info* set, uint32_t n, const char* text, uint32_t len, int32_t file_set)
{
    char* inl;
    char** ptr;
    if (set == nullptr || text == nullptr || !ini_list_fields(set, n, &inl, &ptr)) {
        return;
    }
    if (*ptr == nullptr) {
        inl[0] = '\0';
        *ptr = inl;
    }
    if (n == INI_PARA_RS_CACHE_TABLES || n == INI_PARA_CLT_CACHE_TABLES) {
        if (len >= INI_LIST_HEAP) {
            return;
        }
        if (len >= INI_LIST_INLINE && *ptr == inl) {
            char* heap = (char*)os_malloc(INI_LIST_HEAP);
            *ptr = heap;
            if (heap == nullptr) {
                return;
            }
        }
        memcpy(*ptr, text, len);
        (*ptr)[len] = '\0';
        return;
    }
    size_t cur = strlen(*ptr);
    bool shorter = len < cur && (n != INI_PARA_DB_FILE_NAME_CONVERT || file_set);
    if (len < INI_LIST_INLINE || shorter) {
        memmove(*ptr, text, len);
        (*ptr)[len] = '\0';
        return;
    }
    char* heap = (char*)os_malloc((size_t)len + 1);
    if (heap != nullptr) {
        memcpy(heap, text, len);
        heap[len] = '\0';
    }
    if (*ptr != inl) {
        os_free(*ptr);
    }
    *ptr = heap;
}

void
ini_long_str_free(ini_info* set)
{
    if (set == nullptr) {
        return;
    }
    static const uint32_t lists[] = {INI_PARA_RS_CACHE_TABLES, INI_PARA_LOAD_TABLE,
                                     INI_PARA_LOAD_HTABLE, INI_PARA_CLT_CACHE_TABLES,
                                     INI_PARA_DB_FILE_NAME_CONVERT};
    for (uint32_t n : lists) {
        char* inl = nullptr;
        char** ptr = nullptr;
        if (!ini_list_fields(set, n, &inl, &ptr)) {
            continue;
        }
        if (*ptr != nullptr && *ptr != inl) {
            os_free(*ptr);
        }
        *ptr = inl;
    }
}

void
ini_info_release(ini_info* set)
{
    if (set == nullptr) {
        return;
    }
    ini_long_str_free(set);
    ini_load_htab_destroy(set);
    ini_file_name_convert_lst_destroy(ini_file_name_convert_lst_get(set));
    ini_ip_lst_destroy(ini_invited_ip_lst_get(set));
    ini_ip_lst_destroy(ini_excluded_ip_lst_get(set));
}

void
ini_set_long_str_value(uint32_t n, int32_t set_sel, const char* text, uint32_t len)
{
    ini_long_str_store(set_sel == 1 ? &temp_ini_info : &global_ini_info, n, text, len,
                       set_sel == 1);
}

/* ---------------------------------------------------------------- typed setters */

static int32_t
ini_load_i32(const void* p)
{
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

void
ini_set_value_low(uint32_t n, int32_t value, int32_t log_switch)
{
    if (n >= INI_PARA_NUM) {
        return;
    }
    ini_alter_item* row = &xqini_alter_array_1[n];
    ini_enter();
    int32_t old = ini_load_i32(row->run_value);
    if (log_switch == 1 && value != old && row->write_back == INI_WB_ALWAYS) {
        elog_st_report_cn(103, 0, 3, row->name, old, value);
    }
    memcpy(row->run_value, &value, sizeof value);
    ini_leave();
}

void
ini_set_value(uint32_t n, int32_t value)
{
    ini_set_value_low(n, value, 1);
}

void
ini_set_double_value_low(uint32_t n, int32_t log_switch, double value)
{
    if (n >= INI_PARA_NUM) {
        return;
    }
    ini_alter_item* row = &xqini_alter_array_1[n];
    ini_enter();
    double old;
    memcpy(&old, row->run_value, sizeof old);
    if (log_switch == 1 && value != old && row->write_back == INI_WB_ALWAYS) {
        elog_report_ex(ELOG_INFO, "INI parameter %s changed, the original value %f, new value %f\n",
                       row->name, old, value);
    }
    memcpy(row->run_value, &value, sizeof value);
    ini_leave();
}

void
ini_set_file_value(uint32_t n, int32_t value)
{
    if (n >= INI_PARA_NUM) {
        return;
    }
    ini_enter();
    memcpy(xqini_alter_array_1[n].file_value, &value, sizeof value);
    ini_leave();
}

static bool
ini_is_list_para(uint32_t n)
{
    return n == INI_PARA_RS_CACHE_TABLES || n == INI_PARA_LOAD_TABLE || n == INI_PARA_LOAD_HTABLE ||
           n == INI_PARA_CLT_CACHE_TABLES || n == INI_PARA_DB_FILE_NAME_CONVERT;
}

/* Copies at most the field's capacity less one byte and terminates the text. */
static void
ini_str_copy(void* field, uint32_t n, const char* text, size_t len)
{
    uint32_t cap = ini_txt_cap(n);
    if (cap == 0) {
        return;
    }
    if (len > cap - 1) {
        len = cap - 1;
    }
    char* f = (char*)field;
    memmove(f, text, len);
    f[len] = '\0';
    if (n == INI_PARA_SVR_LOG_FILE_PATH && len > 1 && f[len - 1] == '/') {
        f[len - 1] = '\0';
    }
}

void
ini_set_str_value(uint32_t n, const char* text)
{
    if (n >= INI_PARA_NUM || text == nullptr || !ini_para_is_string(n)) {
        return;
    }
    size_t len = strlen(text);
    if (ini_is_list_para(n)) {
        ini_set_long_str_value(n, 0, text, (uint32_t)len);
        return;
    }
    ini_str_copy(xqini_alter_array_1[n].run_value, n, text, len);
}

void
ini_set_str_value_with_len(uint32_t n, const char* text, uint32_t len)
{
    if (n >= INI_PARA_NUM || text == nullptr || !ini_para_is_string(n)) {
        return;
    }
    if (ini_is_list_para(n)) {
        ini_set_long_str_value(n, 0, text, len);
        return;
    }
    ini_str_copy(xqini_alter_array_1[n].run_value, n, text, strnlen(text, len));
}

void
ini_set_str_file_value(uint32_t n, const char* text)
{
    if (n >= INI_PARA_NUM || text == nullptr || !ini_para_is_string(n) || ini_is_list_para(n)) {
        return;
    }
    ini_str_copy(xqini_alter_array_1[n].file_value, n, text, strlen(text));
}

/* ---------------------------------------------------------------- accessors */

ini_info*
ini_global_ini_info_get(void)
{
    return &global_ini_info;
}

ini_info*
ini_global_temp_ini_info_get(void)
{
    return &temp_ini_info;
}

ini_info*
ini_default_ini_info_get(void)
{
    return &default_ini_info;
}

double
ini_ckpt_flush_rate(void)
{
    return global_ini_info.ckpt_flush_rate;
}

double
ini_ckpt_flush_rate_set(double rate)
{
    double old = global_ini_info.ckpt_flush_rate;
    if (rate > 0.0 && rate <= 100.0) {
        global_ini_info.ckpt_flush_rate = rate;
    }
    return old;
}

int32_t
ini_get_ckpt_flush_pages(void)
{
    return global_ini_info.ckpt_flush_pages;
}

const char*
ini_get_para_name(uint32_t n)
{
    return n < INI_PARA_NUM ? xqini_alter_array_1[n].name : nullptr;
}

int32_t
ini_get_value_ex(xqenv* env, uint32_t n, uint8_t selector)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    const ini_alter_item& row = xqini_alter_array_1[n];
    switch (selector) {
    case 0:
        if (env != nullptr && global_ini_info.dpc_mode == 1 && ini_get_dpc_tenancy() &&
            ini_para_is_integer(n)) {
            const tenant_ini_node* node = ini_xqenv_attr_get_tenant_ini_node(env, n, 2);
            if (node != nullptr) {
                return (int32_t)node->int_value;
            }
        }
        return ini_load_i32(row.run_value);
    case 1:
        return row.min_value;
    case 2:
        return row.max_value;
    default:
        return ini_load_i32(row.def_value);
    }
}

double
ini_get_default_double_value(uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return 0.0;
    }
    double v;
    memcpy(&v, xqini_alter_array_1[n].def_value, sizeof v);
    return v;
}

/* ---------------------------------------------------------------- start-up reads */

static void
ini_running_clear(void)
{
    ini_info_release(&global_ini_info);
    memset(&global_ini_info, 0, sizeof global_ini_info);
}

int32_t
ini_read_info_low(xqenv* env, const char* path)
{
    ini_running_clear();
    ini_mutex_create();
    ini_long_str_free(&default_ini_info);
    ini_set_default_value(env, &default_ini_info);
    return ini_read_info_for_posix(env, path, &global_ini_info, 0, 0, 0);
}

/* The MPP step and the MP step shared by both start-up reads. */
static int32_t
ini_read_mpp_mp(xqenv* env)
{
    void* mpp = mpp_cfg_sys_get();
    if (mpp != nullptr) {
        memset(mpp, 0, MPP_SYS_SIZE);
    }
    if (global_ini_info.mpp_ini != 0) {
        if (global_ini_info.mail_ini == 0) {
            return INI_ERR_NO_MAL;
        }
        int32_t rc = mpp_cfg_sys_init(nullptr, 1, 0);
        if (rc < 0) {
            return rc;
        }
    }
    if (global_ini_info.dpc_mode != 0) {
        int32_t rc = mp_cfg_sys_init(env, nullptr);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

int32_t
ini_read_info(xqenv* env, const char* path, int32_t arch_flag)
{
    static const char fn[] = "ini_read_info";
    int32_t rc = ini_read_info_low(env, path);
    if (rc < 0) {
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
        return rc;
    }
    ini_info* g = &global_ini_info;
    if (g->uthr_flag != 0) {
        g->parallel_policy = 0;
    }
    if (g->timer_ini != 0 && (rc = ntimer_cfg_sys_init(env, 1)) < 0) {
        goto fail;
    }
    mal_cfg_sys_pre_init();
    if (g->mail_ini != 0 && (rc = mal_cfg_sys_init(env, nullptr, 1, nullptr)) < 0) {
        goto fail;
    }
    if (g->xqthrd_ini == 1 && (rc = xqthd_cpu_cfg_sys_init(env, nullptr)) < 0) {
        return rc;
    }
    if ((rc = arch_cfg_sys_init(env, nullptr, 1, arch_flag)) < 0) {
        goto fail;
    }
    if ((rc = ini_read_mpp_mp(env)) < 0) {
        goto fail;
    }
    rc = ini_info_valid(env);
    if (rc < 0) {
        goto fail;
    }
    return rc;
fail:
    xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
    return rc;
}

#define INI_ENV_SLOT_NO_ARCH 28u

int32_t
ini_read_info_for_server(xqenv* env, const char* path, int32_t dpc_mode, int32_t startup_kind,
                         int32_t dw_switch)
{
    static const char fn[] = "ini_read_info_for_server";
    int32_t secure = startup_kind == 5 || startup_kind == 8 ? 1 : 0;
    ini_running_clear();
    ini_mutex_create();
    ini_long_str_free(&default_ini_info);
    ini_set_default_value_low(&default_ini_info, dpc_mode, secure);
    int32_t rc = ini_read_info_for_posix(env, path, &global_ini_info, 0, dpc_mode, secure);
    if (rc < 0) {
        goto fail;
    }
    {
        ini_info* g = &global_ini_info;
        elog_dll_set_elog_flag(g->elog_flag);
        elog_dll_set_inst_name(g->instance_name);
        elog_dll_set_gdb_flag(g->gdb_thread_info);
        elog_dll_set_ulock_inited(1);
        if (g->uthr_flag != 0) {
            g->parallel_policy = 0;
        }
        if (g->timer_ini != 0 && (rc = ntimer_cfg_sys_init(env, 0)) < 0) {
            goto fail;
        }
        mal_cfg_sys_pre_init();
        if (g->mail_ini != 0 && g->netsvr_shm_key != 0) {
            aq_fprintf_inner(stderr, "MAL_INI and NETSVR_SHM_KEY cannot set at the same time\n");
            rc = INI_ERR_PARA_VALUE;
            goto fail;
        }
        if (g->mail_ini != 0 && (rc = mal_cfg_sys_init(env, nullptr, 1, nullptr)) < 0) {
            aq_fprintf_inner(stderr, "MAL sys initialization failed!\n");
            goto fail;
        }
        if (dw_switch == 0) {
            g->dw_port = 0;
        }
        if (xqenv_attr_get(env, INI_ENV_SLOT_NO_ARCH) != nullptr) {
            g->arch_ini = 0;
        }
        if ((rc = arch_cfg_sys_init(env, nullptr, 1, 0)) < 0) {
            goto fail;
        }
        if ((rc = ini_read_mpp_mp(env)) < 0) {
            goto fail;
        }
        if (g->xqthrd_ini == 1 && (rc = xqthd_cpu_cfg_sys_init(env, nullptr)) < 0) {
            return rc;
        }
        if ((rc = ini_info_valid(env)) < 0) {
            goto fail;
        }
        if (g->klt_node > 1 && g->io_thr_groups < 32) {
            g->io_thr_groups = 32;
        }
        return rc;
    }
fail:
    xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
    return rc;
}

int32_t
xq_ini_path_process(xqenv* env, const char* arg, int32_t startup_kind, int32_t dw_switch)
{
    if (arg == nullptr) {
        return INI_ERR_STARTUP_ARG;
    }
    const char* path = arg;
    const char* eq = strchr(arg, '=');
    if (eq != nullptr) {
        size_t klen = (size_t)(eq - arg);
        if (klen > 4 || xq_strnicmp(arg, "path", klen) != 0) {
            return INI_ERR_STARTUP_ARG;
        }
        path = eq + 1;
    }
    int32_t rc = ini_read_info_for_server(env, path, 0, startup_kind, dw_switch);
    if (rc == 0 && global_ini_info.timer_ini != 0) {
        rc = ntimer_cfg_sys_check(env);
    }
    return rc;
}

}  // extern "C"
