/* Parameter table access, type by number, name lookup, the typed getters and the
 * sizes derived from the page settings. */
#include <string.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "xq/cfg.h"
#include "xq/cyt.h"
#include "xq/err.h"

extern "C" {

ini_info global_ini_info;
ini_info temp_ini_info;
ini_info default_ini_info;

uint32_t infile_arr[INI_INFILE_MAX];
uint32_t infile_num;
int32_t global_sysinfo_load;

const ini_option_para xqini_option_paras[INI_OPTION_PARA_NUM] = {
    {INI_PARA_CTL_PATH, INI_OPTION_TEXT},
    {INI_PARA_GLOBAL_EXTENT_SIZE, INI_OPTION_INT},
    {INI_PARA_GLOBAL_PAGE_SIZE, INI_OPTION_INT},
    {INI_PARA_GLOBAL_STR_CASE_SENSITIVE, INI_OPTION_INT},
    {INI_PARA_GLOBAL_CHARSET, INI_OPTION_INT},
    {INI_PARA_LENGTH_IN_CHAR, INI_OPTION_INT},
    {INI_PARA_INSTANCE_NAME, INI_OPTION_TEXT},
    {INI_PARA_PORT_NUM, INI_OPTION_INT},
    {INI_PARA_TIME_ZONE, INI_OPTION_INT},
    {INI_PARA_ENABLE_PAGE_CHECK, INI_OPTION_INT},
    {INI_PARA_EXTERNAL_CIPHER_ID, INI_OPTION_INT},
    {INI_PARA_EXTERNAL_HASH_ID, INI_OPTION_INT},
    {INI_PARA_EXTERNAL_CRYPTO_NAME, INI_OPTION_TEXT},
    {INI_PARA_USBKEY_FLAG, INI_OPTION_INT},
    {INI_PARA_DB_BLOCK_ENC_ID, INI_OPTION_INT},
    {INI_PARA_PAGE_ENC_SLICE_SIZE, INI_OPTION_INT},
    {INI_PARA_RLOG_ENC_KEY, INI_OPTION_TEXT},
    {INI_PARA_BLANK_PAD_MODE, INI_OPTION_INT},
    {INI_PARA_MAL_INI, INI_OPTION_INT},
    {INI_PARA_ARCH_INI, INI_OPTION_INT},
    {INI_PARA_MPP_INI, INI_OPTION_INT},
    {INI_PARA_USE_NEW_HASH, INI_OPTION_INT},
    {INI_PARA_GLOBAL_PRIV_FLAG, INI_OPTION_INT},
    {INI_PARA_CHAR_FIX_STORAGE, INI_OPTION_INT},
    {INI_PARA_SQL_LOG_FORBID, INI_OPTION_INT},
    {INI_PARA_PAGE_CHECK_ID, INI_OPTION_INT},
    {INI_PARA_GLOBAL_ENV_LABEL, INI_OPTION_INT},
    {INI_PARA_ENABLE_MAC, INI_OPTION_INT},
    {INI_PARA_PAGE_CHKSUM_POLICY, INI_OPTION_INT},
};

/* Integer parameters whose minimum is above 0 but for which a 0 in the file draws
 * no warning. */
static const uint32_t ini_zero_allowed[] = {
    INI_PARA_RESULT_SET_LIMIT,
    INI_PARA_SESSION_RESULT_SET_LIMIT,
    INI_PARA_TS_SAFE_FREE_EXTENTS,
    INI_PARA_AUDIT_SPACE_LIMIT,
    INI_PARA_DW_PORT,
    INI_PARA_HA_INST_CHECK_PORT,
    INI_PARA_ARCH_SPACE_FREE_THRESHOLD,
    INI_PARA_ELOG_ARCH_TIMEOUT,
};

/* What a pointer-held text reads as while its pointer is unset (a set that has not
 * received its defaults): callers rely on texts never being null. */
static const char ini_empty_text[1] = "";

/* ---------------------------------------------------------------- table access */

ini_alter_item*
ini_altertable_item_get(uint32_t n)
{
    return n < INI_PARA_NUM ? &xqini_alter_array_1[n] : nullptr;
}

ini_alter_item*
ini_get_xqini_alterable_by_index(uint32_t n)
{
    return ini_altertable_item_get(n);
}

uint32_t
ini_get_para_num(void)
{
    return INI_PARA_NUM;
}

uint32_t
ini_get_xqini_count(void)
{
    return INI_PARA_NUM;
}

static inline char
ini_ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

int32_t
ini_get_xqini_array_index(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const char* a = xqini_alter_array_1[n].name;
        const char* b = name;
        while (*a != '\0' && *a == ini_ascii_upper(*b)) {
            a++;
            b++;
        }
        if (*a == '\0' && *b == '\0') {
            return (int32_t)n;
        }
    }
    return -1;
}

const ini_option_para*
ini_get_option_paras(void)
{
    return xqini_option_paras;
}

uint32_t
ini_get_option_paras_count(void)
{
    return INI_OPTION_PARA_NUM;
}

uint32_t
ini_item_is_local(uint8_t flags)
{
    return (flags & INI_FLAG_LOCAL) ? 1u : 0u;
}

uint32_t
ini_item_is_obsolete(uint8_t flags)
{
    return (flags & INI_FLAG_OBSOLETE) ? 1u : 0u;
}

ini_alter_item*
ini_item_set_local(ini_alter_item* item)
{
    if (item != nullptr) {
        item->flags = (uint8_t)(item->flags | INI_FLAG_LOCAL);
    }
    return item;
}

void
ini_infile_mark(uint32_t n)
{
    if (n >= INI_PARA_NUM || xqini_alter_array_1[n].write_back != INI_WB_IN_FILE) {
        return;
    }
    if (infile_num >= INI_INFILE_MAX) {
        return;  // only rows of static mode 0 get here, and there are no more of them
    }
    xqini_alter_array_1[n].write_back = INI_WB_ALWAYS;
    infile_arr[infile_num++] = n;
}

void
ini_set_infile_value(void)
{
    for (uint32_t i = 0; i < infile_num && i < INI_INFILE_MAX; i++) {
        if (infile_arr[i] < INI_PARA_NUM) {
            xqini_alter_array_1[infile_arr[i]].write_back = INI_WB_IN_FILE;
        }
    }
    infile_num = 0;
}

int32_t
ini_dynamic_version_inc(void)
{
    return 0;
}

/* ---------------------------------------------------------------- types */

int32_t
ini_para_is_double(uint32_t n)
{
    return n < INI_PARA_NUM && ini_para_type_tbl[n] == INI_TYPE_DOUBLE;
}

int32_t
ini_para_is_string(uint32_t n)
{
    return n < INI_PARA_NUM && ini_para_type_tbl[n] == INI_TYPE_TEXT;
}

int32_t
ini_para_is_integer(uint32_t n)
{
    return n < INI_PARA_NUM && ini_para_type_tbl[n] == INI_TYPE_INT;
}

/* The names are constant data, so the lookup needs no lock of its own. */
/* The name lookups take the configuration mutex, as every reader of the table's
 * run-time marks does; callers must not hold it. */
int32_t
ini_para_is_integer_from_name(const char* name)
{
    ini_enter();
    int32_t n = ini_get_xqini_array_index(name);
    ini_leave();
    return n < 0 ? 0 : ini_para_is_integer((uint32_t)n);
}

int32_t
ini_para_is_double_from_name(const char* name)
{
    ini_enter();
    int32_t n = ini_get_xqini_array_index(name);
    ini_leave();
    return n < 0 ? 0 : ini_para_is_double((uint32_t)n);
}

/* ---------------------------------------------------------------- getters */

int32_t
ini_get_dpc_tenancy(void)
{
    return global_ini_info.dpc_tenancy;
}

int32_t
is_dpc_mp(void)
{
    return global_ini_info.dpc_mode == 1;
}

static inline int32_t
ini_run_int(uint32_t n)
{
    int32_t v;
    memcpy(&v, (const uint8_t*)&global_ini_info + ini_field_off[n], sizeof v);
    return v;
}

/* Kept out of line: a client never installs the tenant query, and the getter's
 * common path then stays a bounds test and two loads. */
static __attribute__((noinline)) int32_t
ini_get_value2_tenant(xqenv* env, uint32_t n, cfg_tenant_para_fn query)
{
    if (query(env, n) == 1 && ini_get_dpc_tenancy()) {
        const tenant_ini_node* node = ini_xqenv_attr_get_tenant_ini_node(env, n, 2);
        if (node != nullptr) {
            return (int32_t)node->int_value;
        }
    }
    return ini_run_int(n);
}

int32_t
ini_get_value2(xqenv* env, uint32_t n)
{
    if (__builtin_expect(n >= INI_PARA_NUM, 0)) {
        return 0;
    }
    if (env != nullptr) {
        cfg_tenant_para_fn query = global_cfg_hook.tenant_para_query;
        if (query != nullptr) {
            return ini_get_value2_tenant(env, n, query);
        }
    }
    return ini_run_int(n);
}

const char*
ini_get_str_value(xqenv* env, uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return ini_empty_text;
    }
    if (env != nullptr && is_dpc_mp() && ini_get_dpc_tenancy()) {
        const tenant_ini_node* node = ini_xqenv_attr_get_tenant_ini_node(env, n, 2);
        if (node != nullptr) {
            return node->str_value;
        }
    }
    char* field = (char*)xqini_alter_array_1[n].run_value;
    switch (n) {
    case INI_PARA_RS_CACHE_TABLES:
    case INI_PARA_LOAD_TABLE:
    case INI_PARA_CLT_CACHE_TABLES:
    case INI_PARA_DB_FILE_NAME_CONVERT: {
        char* text;
        memcpy(&text, field, sizeof text);
        return text != nullptr ? text : ini_empty_text;
    }
    case INI_PARA_LOAD_HTABLE:
        return field + sizeof(char*);
    default:
        return field;
    }
}

int32_t
ini_get_global_page_size(void)
{
    return global_ini_info.global_page_size;
}

int32_t
ini_mem_pool_size(void)
{
    return global_ini_info.memory_pool;
}

int32_t
ini_huge_buffer_size(void)
{
    return global_ini_info.huge_buffer;
}

int32_t
ini_sys_buffer_size(void)
{
    return global_ini_info.buffer;
}

int32_t
ini_sys_buffer_size_upper(void)
{
    return global_ini_info.max_buffer;
}

int32_t
ini_sys_buffer_keep_size(void)
{
    return global_ini_info.keep;
}

int32_t
ini_sys_buffer_recycle_size(void)
{
    return global_ini_info.recycle;
}

int32_t
ini_sys_buffer_rollseg_size(void)
{
    return global_ini_info.rollseg;
}

int32_t
ini_temp_dbs(void)
{
    return global_ini_info.temp_dbs;
}

char*
ini_temp_path(void)
{
    return global_ini_info.temp_path;
}

char*
ini_get_ini_path(char* buf)
{
    if (buf == nullptr) {
        return nullptr;
    }
    size_t len = strnlen(global_ini_info.ini_path, sizeof global_ini_info.ini_path - 1);
    memcpy(buf, global_ini_info.ini_path, len);
    buf[len] = '\0';
    return buf;
}

int32_t
ini_maybe_zero(uint32_t n, int32_t value)
{
    if (value != 0) {
        return 0;
    }
    for (uint32_t z : ini_zero_allowed) {
        if (z == n) {
            return 1;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- derived sizes */

#define INI_EXT_CIPHER_MIN 5000
#define INI_ERR_EXT_CIPHER (-2183)
#define INI_PAGE_HDR_RESERVE 82u
#define INI_ROW_HDR_RESERVE 122u

static inline uint32_t
ini_round_up(uint32_t v, uint32_t blk)
{
    return blk == 0 ? v : (v + blk - 1) / blk * blk;
}

int32_t
ini_get_def_page_tail_size(int32_t page_size, int32_t chksum_policy, int32_t check_hash_size,
                           int32_t cipher_id)
{
    if (page_size == -1) {
        page_size = global_ini_info.global_page_size;
        chksum_policy = global_ini_info.page_chksum_policy;
        check_hash_size = global_ini_info.page_check_hash_size;
        cipher_id = global_ini_info.db_block_enc_id;
    }
    // Page geometry is stored and compared in unsigned arithmetic throughout.
    uint32_t size = (uint32_t)page_size;
    uint32_t hash = (uint32_t)check_hash_size;
    uint32_t tail;
    if (chksum_policy != 0 && size != 4096) {
        tail = (size / 4096) * (hash != 0 ? hash : 4u) + 8;
    } else {
        tail = hash + 8;
    }
    if ((uint32_t)cipher_id < INI_EXT_CIPHER_MIN) {
        return (int32_t)tail;
    }
    const cyt_cipher* cip = cyt_find_cipher_by_id((cyt_cipher_id)cipher_id);
    if (cip == nullptr) {
        xq_sys_halt("fail to load external cipher", INI_ERR_EXT_CIPHER);
    }
    if ((cip->work_mode & 0xFFu) == CYT_MODE_UPDATE_KEY) {
        tail = ini_round_up(tail, cip->blk_size);
    }
    if (global_ini_info.sec_priv_mode == 4) {
        tail = ini_round_up(tail, cip->blk_size);
    }
    return (int32_t)tail;
}

uint32_t
ini_max_data_len_calc(void)
{
    uint32_t m =
        ((uint32_t)global_ini_info.global_page_size - (uint32_t)global_ini_info.page_tail_size -
         INI_PAGE_HDR_RESERVE - INI_ROW_HDR_RESERVE) /
        2;
    m -= m % 100;
    global_ini_info.max_data_len = m;
    return m;
}

}  // extern "C"
