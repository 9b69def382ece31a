/* Session parameter values: a session keeps its own values in a block of the
 * value-set layout (only its session part is used); the raw accessors read and
 * write the block at the row's offset, the getters fall back to the running set
 * for parameters that are not session-level, and the by-name functions check the
 * name, the level and the range under the configuration mutex. Also the lists of
 * the VM parameters and of those a statement hint may change, and the version
 * counter of the system-level VM values. */
#include <string.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "ini_rd.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os.h"

extern "C" {
volatile int64_t global_vm_sysini_ver;
}

namespace {

constexpr uint32_t kSessTextMax = 128;

bool
sess_text(uint32_t n)
{
    return n == INI_PARA_SQLTUNE_CATEGORY || n == INI_PARA_BLOCK_ENCRYPTION_MODE;
}

uint8_t*
field(ini_info* block, uint32_t n)
{
    return (uint8_t*)block + xqini_alter_array_1[n].offset;
}

int32_t
push(xqenv* env, int32_t code, const char* fn)
{
    xqerr_stk_push(env, code, fn, XQ_SRC_TAG);
    return code;
}

/* A session value in range: the value as a signed 64-bit number, the bounds as
 * unsigned 32-bit numbers; 0 passes for the zero-allowed parameters. */
bool
in_range(uint32_t n, int64_t v)
{
    const ini_alter_item& r = xqini_alter_array_1[n];
    if (v == 0 && ini_maybe_zero(n, 0)) {
        return true;
    }
    return v >= (int64_t)(uint32_t)r.min_value && v <= (int64_t)(uint32_t)r.max_value;
}

constexpr uint16_t kVmIni[] = {
    34,  35,  36,  38,  39,  40,   41,   42,   46,   47,   48,   49,   50,   51,  52,  53,
    55,  56,  68,  69,  77,  101,  102,  111,  112,  113,  130,  131,  137,  144, 158, 171,
    195, 198, 202, 204, 206, 213,  218,  222,  223,  224,  297,  303,  304,  306, 307, 308,
    320, 328, 339, 344, 346, 347,  353,  365,  384,  429,  432,  433,  445,  455, 459, 465,
    473, 478, 482, 501, 504, 508,  516,  543,  572,  573,  574,  577,  581,  582, 583, 602,
    603, 608, 613, 619, 621, 623,  635,  637,  639,  651,  653,  654,  682,  699, 711, 783,
    785, 794, 802, 803, 821, 838,  841,  849,  866,  896,  899,  904,  907,  908, 917, 934,
    956, 958, 979, 980, 981, 1016, 1018, 1019, 1040, 1099, 1100, 1101, 1126, 1132};
static_assert(sizeof kVmIni / sizeof kVmIni[0] == 126, "VM parameters");

const uint32_t kVmHint[] = {INI_PARA_SORT_BUF_SIZE,
                            INI_PARA_SORT_BLK_SIZE,
                            INI_PARA_SORT_FLAG,
                            INI_PARA_HAGR_HASH_SIZE,
                            INI_PARA_HJ_BUF_SIZE,
                            INI_PARA_HAGR_BUF_SIZE,
                            INI_PARA_MTAB_MEM_SIZE,
                            INI_PARA_FTAB_MEM_SIZE,
                            INI_PARA_MMT_SIZE,
                            INI_PARA_MMT_FLAG,
                            INI_PARA_HAGR_DISTINCT_HASH_TABLE_SIZE,
                            INI_PARA_CNNTB_HASH_TABLE_SIZE,
                            INI_PARA_CTE_MAXRECURSION,
                            INI_PARA_GROUP_OPT_FLAG,
                            INI_PARA_HASH_PLL_OPT_FLAG,
                            INI_PARA_SLCT_ERR_PROCESS_FLAG,
                            INI_PARA_ORDER_BY_NULLS_FLAG,
                            INI_PARA_TOP_ORDER_OPT_FLAG,
                            INI_PARA_SPEED_SEMI_JOIN_PLAN,
                            INI_PARA_MULTI_UPD_OPT_FLAG,
                            INI_PARA_ENHANCE_BIND_PEEKING,
                            INI_PARA_INVOCATION_OPT_FLAG,
                            INI_PARA_QUERY_INFO_BITS,
                            INI_PARA_HASH_JOIN_LOOP_TIMES,
                            INI_PARA_ENABLE_NEST_LOOP_JOIN_CACHE,
                            INI_PARA_BDTA_SIZE,
                            INI_PARA_JOIN_HASH_SIZE,
                            INI_PARA_ONE_GROUP_SIZE,
                            INI_PARA_STAT_ALL,
                            INI_PARA_SQL_SAFE_UPDATE_ROWS,
                            INI_PARA_STR_LIKE_IGNORE_MATCH_END_SPACE,
                            INI_PARA_MY_STRICT_TABLES,
                            INI_PARA_AP_PARALLEL_DEGREE,
                            INI_PARA_ENABLE_ECS_MSG_CHECK,
                            INI_PARA_ENABLE_MONITOR,
                            INI_PARA_TIMEOUT,
                            INI_PARA_KLT_TABLESPACE_BALANCE,
                            INI_PARA_ENABLE_BLOB_CMP_FLAG,
                            INI_PARA_SORT_ADAPTIVE_FLAG,
                            INI_PARA_PLAN_OP_FLAG,
                            INI_PARA_LIKE_PATTERN_NUM,
                            INI_PARA_HASH_OPT_FLAG,
                            INI_PARA_INDEX_FINS_FLAG,
                            INI_PARA_SORT_BUF_SINGLE_SIZE,
                            INI_PARA_HYBRID_BATCH_NUM,
                            INI_PARA_BF_SIZE,
                            INI_PARA_BF_OPT_FLAG,
                            INI_PARA_DIST_OPT_FLAG,
                            INI_PARA_DIST_BATCH_NUM,
                            INI_PARA_SORT_BATCH_LEVEL,
                            INI_PARA_SORT_BATCH_SHRINK,
                            INI_PARA_SORT_BATCH_SIGN_DIVIDE};
static_assert(sizeof kVmHint / sizeof kVmHint[0] == 52, "hint parameters");

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- raw accessors */

int32_t
ini_is_sess_para(uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    uint8_t k = xqini_alter_array_1[n].alter_kind;
    return k == 3 || k == INI_ALTER_SESSION;
}

void
ini_set_sess_value_ex(xqenv* env, ini_info* block, uint32_t n, int32_t value, int32_t sess_only)
{
    (void)env;
    if (block == nullptr || !ini_is_sess_para(n) || ini_para_type_tbl[n] != INI_TYPE_INT) {
        return;
    }
    memcpy(field(block, n), &value, sizeof value);
    if (sess_only == 0) {
        memcpy(field(&temp_ini_info, n), &value, sizeof value);
    }
}

void
ini_set_sess_value(xqenv* env, ini_info* block, uint32_t n, int32_t value)
{
    ini_set_sess_value_ex(env, block, n, value, 1);
}

void
ini_set_sess_value_double_ex(xqenv* env, ini_info* block, uint32_t n, int32_t sess_only,
                             double value)
{
    (void)env;
    if (block == nullptr || !ini_is_sess_para(n) || ini_para_type_tbl[n] != INI_TYPE_DOUBLE) {
        return;
    }
    memcpy(field(block, n), &value, sizeof value);
    if (sess_only == 0) {
        memcpy(field(&temp_ini_info, n), &value, sizeof value);
    }
}

void
ini_set_sess_value_double(xqenv* env, ini_info* block, uint32_t n, double value)
{
    ini_set_sess_value_double_ex(env, block, n, 1, value);
}

int32_t
ini_set_sess_value_string_ex(ini_info* block, uint32_t n, const char* text, int32_t sess_only)
{
    /* Only the two inline texts are stored: keeping the address of a caller's text
     * in the block would leave it dangling. */
    if (block == nullptr || !sess_text(n)) {
        return INI_ERR_NOT_SESS;
    }
    size_t len = text != nullptr ? strnlen(text, kSessTextMax + 1) : 0;
    if (len > kSessTextMax) {
        return -838;
    }
    uint8_t* f = field(block, n);
    memset(f, 0, kSessTextMax + 1);
    memcpy(f, text, len);
    if (sess_only == 0) {
        uint8_t* t = field(&temp_ini_info, n);
        memset(t, 0, kSessTextMax + 1);
        memcpy(t, text, len);
    }
    return 0;
}

int32_t
ini_set_sess_value_string(ini_info* block, uint32_t n, const char* text)
{
    return ini_set_sess_value_string_ex(block, n, text, 1);
}

int32_t
ini_get_sess_value(ini_info* block, uint32_t n)
{
    if (block == nullptr || n >= INI_PARA_NUM) {
        return 0;
    }
    int32_t v;
    memcpy(&v, field(block, n), sizeof v);
    return v;
}

double
ini_get_sess_value_double(ini_info* block, uint32_t n)
{
    if (block == nullptr || n >= INI_PARA_NUM) {
        return 0;
    }
    double v;
    memcpy(&v, field(block, n), sizeof v);
    return v;
}

const char*
ini_get_sess_value_string(ini_info* block, uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return "";
    }
    if (block != nullptr && sess_text(n)) {
        return (const char*)field(block, n);
    }
    return ini_get_str_value(nullptr, n);
}

int32_t
ini_get_value(xqenv* env, ini_info* block, uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    if (env != nullptr && global_ini_info.dpc_mode == 1 && global_ini_info.dpc_tenancy != 0) {
        const tenant_ini_node* x = ini_xqenv_attr_get_tenant_ini_node(env, n, 2);
        if (x != nullptr) {
            return (int32_t)x->int_value;
        }
    }
    if (block != nullptr && ini_is_sess_para(n)) {
        return ini_get_sess_value(block, n);
    }
    return ini_get_value2(nullptr, n);
}

double
ini_get_double_value(xqenv* env, uint32_t n)
{
    if (n >= INI_PARA_NUM || ini_para_type_tbl[n] != INI_TYPE_DOUBLE) {
        return 0;
    }
    if (env != nullptr && global_ini_info.dpc_mode == 1 && global_ini_info.dpc_tenancy != 0) {
        const tenant_ini_node* x = ini_xqenv_attr_get_tenant_ini_node(env, n, 2);
        if (x != nullptr) {
            return x->dbl_value;
        }
    }
    double v;
    memcpy(&v, xqini_alter_array_1[n].run_value, sizeof v);
    return v;
}

void
ini_set_sess_para_value(int32_t* out)
{
    ini_enter();
    *out = global_ini_info.ddl_auto_commit;
    ini_leave();
}

/* ---------------------------------------------------------------- by name */

int32_t
ini_set_sess_ini_para_value(xqenv* env, void* sess, ini_info* block, const char* name,
                            int64_t value, int32_t sess_only)
{
    static const char fn[] = "ini_set_sess_ini_para_value";
    if (sess != nullptr && global_cfg_hook.sess_para_change != nullptr &&
        (static_cast<const ini_sess_head*>(sess)->host_flags & INI_SESS_HOST_SKIP_PARA_HOOK) == 0) {
        int32_t h = global_cfg_hook.sess_para_change(sess, name, value);
        if (h < 0) {
            return push(env, h, fn);
        }
    }
    ini_enter();
    int32_t idx = ini_get_xqini_array_index(name);
    int32_t rc = 0;
    if (idx < 0) {
        rc = -837;
    } else if (!ini_is_sess_para((uint32_t)idx)) {
        rc = INI_ERR_NOT_SESS;
    } else if (ini_para_type_tbl[idx] != INI_TYPE_INT || !in_range((uint32_t)idx, value)) {
        rc = -838;
    } else {
        ini_set_sess_value_ex(env, block, (uint32_t)idx, (int32_t)value, sess_only);
    }
    ini_leave();
    return rc < 0 ? push(env, rc, fn) : 0;
}

int32_t
ini_set_sess_ini_para_value_string(xqenv* env, ini_info* block, const char* name, const char* text,
                                   int32_t sess_only)
{
    static const char fn[] = "ini_set_sess_ini_para_value_string";
    ini_enter();
    int32_t idx = ini_get_xqini_array_index(name);
    int32_t rc = 0;
    if (idx < 0) {
        rc = -837;
    } else if (!ini_is_sess_para((uint32_t)idx)) {
        rc = INI_ERR_NOT_SESS;
    } else {
        rc = ini_set_sess_value_string_ex(block, (uint32_t)idx, text, sess_only);
    }
    ini_leave();
    return rc < 0 ? push(env, rc, fn) : 0;
}

int32_t
ini_set_sess_ini_para_value_double(xqenv* env, ini_info* block, const char* name, int32_t sess_only,
                                   double value)
{
    static const char fn[] = "ini_set_sess_ini_para_value_double";
    ini_enter();
    int32_t idx = ini_get_xqini_array_index(name);
    int32_t rc = 0;
    if (idx < 0) {
        rc = -837;
    } else if (ini_para_type_tbl[idx] != INI_TYPE_DOUBLE) {
        rc = -6803;
    } else if (!ini_is_sess_para((uint32_t)idx)) {
        rc = INI_ERR_NOT_SESS;
    } else {
        const ini_alter_item& r = xqini_alter_array_1[idx];
        if (!(value >= (double)(uint32_t)r.min_value && value <= (double)(uint32_t)r.max_value)) {
            rc = -843;
        } else {
            ini_set_sess_value_double_ex(env, block, (uint32_t)idx, sess_only, value);
        }
    }
    ini_leave();
    return rc < 0 ? push(env, rc, fn) : 0;
}

int32_t
ini_reset_sess_ini_para_value(xqenv* env, ini_info* block, const char* name)
{
    static const char fn[] = "ini_reset_sess_ini_para_value";
    int32_t idx = ini_get_xqini_array_index(name);
    if (idx < 0) {
        return push(env, -837, fn);
    }
    uint32_t n = (uint32_t)idx;
    if (!ini_is_sess_para(n)) {
        return push(env, INI_ERR_NOT_SESS, fn);
    }
    /* The process-wide value is read first (the getters may consult a tenant under
     * its own mutex), then stored under the configuration mutex. */
    uint32_t type = ini_para_type_tbl[n];
    double d = type == INI_TYPE_DOUBLE ? ini_get_double_value(env, n) : 0;
    int32_t i = type == INI_TYPE_INT ? ini_get_value2(env, n) : 0;
    char text[kSessTextMax + 1] = "";
    if (type == INI_TYPE_TEXT) {
        const char* t = ini_get_str_value(env, n);
        size_t len = strnlen(t, kSessTextMax);
        memcpy(text, t, len);
        text[len] = '\0';
    }
    ini_enter();
    if (type == INI_TYPE_DOUBLE) {
        ini_set_sess_value_double_ex(env, block, n, 1, d);
    } else if (type == INI_TYPE_TEXT) {
        ini_set_sess_value_string_ex(block, n, text, 1);
    } else {
        ini_set_sess_value_ex(env, block, n, i, 1);
    }
    ini_leave();
    return 0;
}

namespace {
int32_t
sess_get_check(xqenv* env, const char* name, uint32_t type, const char* fn, uint32_t* n)
{
    int32_t idx = ini_get_xqini_array_index(name);
    if (idx < 0) {
        return push(env, -837, fn);
    }
    if (!ini_is_sess_para((uint32_t)idx)) {
        return push(env, INI_ERR_NOT_SESS, fn);
    }
    if (ini_para_type_tbl[idx] != type) {
        return push(env, -838, fn);
    }
    *n = (uint32_t)idx;
    return 0;
}
}  // namespace

int32_t
ini_get_sess_ini_para_value(xqenv* env, ini_info* block, const char* name, int32_t* out)
{
    uint32_t n;
    ini_enter();
    int32_t rc = sess_get_check(env, name, INI_TYPE_INT, "ini_get_sess_ini_para_value", &n);
    if (rc == 0) {
        *out = ini_get_sess_value(block, n);
    }
    ini_leave();
    return rc;
}

int32_t
ini_get_sess_ini_para_value_double(xqenv* env, ini_info* block, const char* name, double* out)
{
    uint32_t n;
    ini_enter();
    int32_t rc =
        sess_get_check(env, name, INI_TYPE_DOUBLE, "ini_get_sess_ini_para_value_double", &n);
    if (rc == 0) {
        *out = ini_get_sess_value_double(block, n);
    }
    ini_leave();
    return rc;
}

int32_t
ini_get_sess_ini_para_value_string(xqenv* env, ini_info* block, const char* name, char* out,
                                   uint32_t out_size)
{
    static const char fn[] = "ini_get_sess_ini_para_value_string";
    uint32_t n;
    ini_enter();
    int32_t rc = sess_get_check(env, name, INI_TYPE_TEXT, fn, &n);
    if (rc == 0) {
        const char* t = ini_get_sess_value_string(block, n);
        size_t len = strlen(t);
        if (out == nullptr || len >= out_size) {
            rc = push(env, -3503, fn);
        } else {
            memcpy(out, t, len + 1);
        }
    }
    ini_leave();
    return rc;
}

/* ---------------------------------------------------------------- VM parameter lists */

int32_t
ini_is_vm_ini(uint32_t n)
{
    for (uint16_t x : kVmIni) {
        if (x == n) {
            return 1;
        }
    }
    return 0;
}

int32_t
ini_is_vm_hint(uint32_t n)
{
    for (uint32_t x : kVmHint) {
        if (x == n) {
            return 1;
        }
    }
    return 0;
}

int64_t
ini_inc_global_vm_sysini_ver(void)
{
    return os_interlock_inc64(&global_vm_sysini_ver);
}

int64_t
ini_get_global_vm_sysini_ver(void)
{
    return os_interlock_read64(&global_vm_sysini_ver);
}

}  // extern "C"
