/* The inter-node mail sites: the process-wide table, the reader callbacks of
 * "xqmal.ini" (file kind 1), start-up, lookups and getters. */
#include <stdio.h>
#include <string.h>

#include "cfg_fam_priv.h"
#include "mal_cfg_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

struct mal_cfg_sys mal_cfg_sys;

/* Whether mal_cfg_sys.mutex holds a created mutex (its memory is cleared by the
 * start-up operations, which must not lose a live one). */
static bool mal_mutex_live = false;

#define MAL_ERR_TOO_MANY (-860)
#define MAL_ERR_NOT_CONFIGURED (-994)
#define MAL_VALUE_MAX 128u
#define MAL_FILE_NAME "xqmal.ini"

static void
mal_mutex_make(void)
{
    if (!mal_mutex_live) {
        os_mutex2_create(&mal_cfg_sys.mutex);
        os_mutex2_set_level(&mal_cfg_sys.mutex, -51);
        mal_mutex_live = true;
    }
}

static void
mal_mutex_drop(void)
{
    if (mal_mutex_live) {
        os_mutex2_free(&mal_cfg_sys.mutex);
        mal_mutex_live = false;
    }
}

/* Clears everything but the mutex. */
static void
mal_sys_wipe(void)
{
    os_mutex2 keep = mal_cfg_sys.mutex;
    memset(&mal_cfg_sys, 0, sizeof mal_cfg_sys);
    mal_cfg_sys.mutex = keep;
}

void
mal_cfg_sys_pre_init(void)
{
    mal_mutex_drop();
    memset(&mal_cfg_sys, 0, sizeof mal_cfg_sys);
    mal_mutex_make();
    mal_cfg_sys.cfg_state = 0;
}

void
mal_cfg_sys_set_def_ini(xqenv* env)
{
    struct mal_cfg_sys* s = &mal_cfg_sys;
    s->check_interval = 30;
    s->conn_fail_interval = 10;
    s->login_timeout = 15;
    s->uthr_flag = (uint32_t)ini_get_value2(env, INI_PARA_MAL_UTHR_FLAG);
    s->combin_buf_size = 0;
    s->send_threshold = 2048;
    s->check_timeout = 0;
    s->check_ip[0] = '\0';
    s->sys_buf_size = 0;
    s->buf_size = (uint32_t)ini_get_value2(env, INI_PARA_MAIL_BUF_SIZE);
    s->vpool_size = (uint32_t)ini_get_value2(env, INI_PARA_MAIL_VPOOL_SIZE);
    s->compress_level = 0;
    s->temp_path[0] = '\0';
    s->leak_check = (uint32_t)ini_get_value2(env, INI_PARA_MAL_LEAK_CHECK);
    s->message_check = 0;
    s->msg_encrypt = 0;
    s->rdma_flag = 0;
    s->rdma_n_tsk = 10;
    s->magic_flag = 0;
}

int32_t
mal_cfg_sys_init_ex(xqenv* env)
{
    mal_mutex_drop();
    memset(&mal_cfg_sys, 0, sizeof mal_cfg_sys);
    mal_cfg_sys_set_def_ini(env);
    mal_mutex_make();
    mal_cfg_sys.cfg_state = 0;
    return 0;
}

void
mal_cfg_sys_clear(void)
{
    mal_cfg_sys.n_site = 0;
    mal_cfg_sys.self = nullptr;
}

/* A failed load leaves an empty table with the defaults. */
static void
mal_sys_reset(xqenv* env)
{
    uint32_t state = mal_cfg_sys.cfg_state;
    uint32_t print = mal_cfg_sys.print_flag;
    mal_sys_wipe();
    mal_cfg_sys.cfg_state = state;
    mal_cfg_sys.print_flag = print;
    mal_cfg_sys_set_def_ini(env);
}

int32_t
mal_cfg_sys_init(xqenv* env, const char* path, int32_t check_self, char* msg)
{
    static const char fn[] = "mal_cfg_sys_init";
    mal_mutex_make();
    mal_sys_reset(env);
    char file[MAL_PATH_SIZE];
    if (path != nullptr) {
        xq_strncpy(file, path, MAL_PATH_SIZE - 1);
    } else if (!mal_cfg_path_in(nullptr, file, sizeof file)) {
        file[0] = '\0';
    }
    if (ini_get_value2(env, INI_PARA_MAL_INI) != 0 || os_file_is_exist(file) == 1) {
        int32_t rc = ini_read_other_info_for_posix(env, file, INI_OTHER_MAL);
        if (rc < 0) {
            mal_sys_reset(env);
            xqerr_stk_push(env, MAL_ERR_NOT_CONFIGURED, fn, XQ_SRC_TAG);
            return MAL_ERR_NOT_CONFIGURED;
        }
    }
    int32_t rc = mal_cfg_sys_validate(env, check_self, file, msg);
    if (rc < 0) {
        mal_sys_reset(env);
        aq_fprintf_inner(stderr, "Read %s error.\n", file);
        rc = msg != nullptr ? rc : MAL_ERR_NOT_CONFIGURED;
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
        return rc;
    }
    return 0;
}

void
mal_cfg_sys_destroy(void)
{
    if (mal_mutex_live) {
        os_mutex2_enter(&mal_cfg_sys.mutex);
    }
    mal_cfg_sys.n_site = 0;
    mal_cfg_sys.self = nullptr;
    if (mal_mutex_live) {
        os_mutex2_exit(&mal_cfg_sys.mutex);
    }
    mal_mutex_drop();
}

void
mal_cfg_sys_enter(void)
{
    os_mutex2_enter(&mal_cfg_sys.mutex);
}

void
mal_cfg_sys_exit(void)
{
    os_mutex2_exit(&mal_cfg_sys.mutex);
}

struct mal_cfg_sys*
mal_cfg_sys_get(void)
{
    return &mal_cfg_sys;
}

int32_t
mal_cfg_path_in(const char* dir, char* out, size_t cap)
{
    if (dir == nullptr) {
        dir = ini_get_str_value(nullptr, INI_PARA_CONFIG_PATH);
    }
    int n = snprintf(out, cap, "%s/%s", dir, MAL_FILE_NAME);
    return n >= 0 && (size_t)n < cap ? 1 : 0;
}

/* ---------------------------------------------------------------- reader callbacks */

void
mal_cfg_init(mal_cfg* site, const char* name)
{
    memset(site, 0, sizeof *site);
    xq_strncpy(site->mal_name, name != nullptr ? name : "", MAL_NAME_SIZE - 1);
    xq_strupr(site->mal_name);
}

namespace {

/* Holds the process-wide record's lock for a callback that was given no record. */
struct sys_guard {
    bool held;
    explicit sys_guard(bool take) : held(take)
    {
        if (held) {
            mal_cfg_sys_enter();
        }
    }
    ~sys_guard()
    {
        if (held) {
            mal_cfg_sys_exit();
        }
    }
};

bool
is_system_row(int32_t row)
{
    switch (row) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 20:
    case 21:
    case 23:
    case 24:
    case 25:
        return true;
    default:
        return false;
    }
}

bool
is_port_row(int32_t row)
{
    return row == (int32_t)MAL_ROW_PORT || row == (int32_t)MAL_ROW_INST_PORT ||
           row == (int32_t)MAL_ROW_DW_PORT || row == (int32_t)MAL_ROW_INST_DW_PORT;
}

int32_t
add_value_low(struct mal_cfg_sys* s, mal_cfg* cur, int32_t row, char* value, const char* path)
{
    const ini_other_item* item = ini_get_other_ini_info_by_index((uint32_t)row);
    uint32_t v = 0;
    if (item->type == 0) {
        int32_t rc = cfg_fam_key_uint((uint32_t)row, value, is_port_row(row) ? 1 : 0, &v);
        if (rc < 0) {
            return rc;
        }
    }
    if (!is_system_row(row) && cur == nullptr) {
        return CFG_FAM_ERR_INVALID_FILE;
    }
    switch (row) {
    case 0: {
        char up[MAL_NAME_SIZE];
        xq_strncpy(up, value, MAL_NAME_SIZE - 1);
        xq_strupr(up);
        for (uint16_t i = 0; i < s->n_site; i++) {
            mal_cfg* o = &s->site_arr[i];
            if (o != cur && xq_stricmp(o->mal_inst_name, up) == 0) {
                cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr,
                               "MAL_INST_NAME:[%s] is duplicated in [%s]!\n", value, path);
                return CFG_FAM_ERR_DUP;
            }
        }
        memcpy(cur->mal_inst_name, up, MAL_NAME_SIZE);
        if (mal_cfg_is_self(cur)) {
            s->self = cur;
        } else if (s->self == cur) {
            s->self = nullptr;
        }
        return 0;
    }
    case 1:
        return mal_cfg_store_host(cur->mal_host, value);
    case 2:
        cur->mal_port = (uint16_t)v;
        return 0;
    case 3:
        s->check_interval = v == 1 || v == 2 ? 3 : v;
        return 0;
    case 4:
        if (v >= 1 && v <= 127) {
            v = 128;
        }
        s->combin_buf_size = s->rdma_flag != 0 ? 0 : v;
        return 0;
    case 5:
        s->send_threshold = v;
        return 0;
    case 6:
        s->conn_fail_interval = v;
        return 0;
    case 7:
        s->compress_level = (uint8_t)v;
        return 0;
    case 8:
        return mal_cfg_store_host(cur->mal_inst_host, value);
    case 9:
        cur->mal_inst_port = (uint16_t)v;
        return 0;
    case 10:
        s->login_timeout = v;
        return 0;
    case 11:
        return 0;
    case 12:
        s->buf_size = v;
        return 0;
    case 13:
        s->vpool_size = v;
        return 0;
    case 14:
        s->sys_buf_size = v;
        return 0;
    case 15:
        xq_strncpy(s->temp_path, value, MAL_PATH_SIZE - 1);
        return 0;
    case 16:
        s->leak_check = v;
        return 0;
    case 17:
        s->message_check = (uint8_t)v;
        return 0;
    case 18:
        cur->mal_dw_port = (uint16_t)v;
        return 0;
    case 19:
        cur->mal_link_magic = (uint16_t)v;
        return 0;
    case 20:
        s->rdma_flag = v;
        if (v != 0) {
            s->combin_buf_size = 0;
        }
        return 0;
    case 21:
        s->rdma_n_tsk = v;
        return 0;
    case 22:
        cur->mal_inst_dw_port = (uint16_t)v;
        return 0;
    case 23:
        s->check_timeout = v;
        return 0;
    case 24:
        return mal_cfg_store_host(s->check_ip, value);
    case 25:
        s->msg_encrypt = v;
        return 0;
    case 26:
        cur->mal_rdma_magic = (uint16_t)v;
        return 0;
    default:
        return CFG_FAM_ERR_BAD_KEY;
    }
}

}  // namespace

int32_t
mal_cfg_store_host(char* field, const char* value)
{
    const char* p = value;
    size_t n = strlen(value);
    if (n >= 2 && value[0] == '[' && ipv6_validate(value)) {
        p = value + 1;
        n -= 2;
    }
    if (n > MAL_HOST_SIZE - 1) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    memcpy(field, p, n);
    field[n] = '\0';
    return 0;
}

int32_t
mal_cfg_create(const char* name, void** cur, void* sys, const char* path)
{
    if (path == nullptr) {
        path = "";
    }
    if (name == nullptr || name[0] == '\0' || strlen(name) > MAL_NAME_SIZE - 1) {
        aq_fprintf_inner(stderr, "[subname] is error in %s.\n", path);
        elog_report_ex(ELOG_ERROR, "[subname] is error in %s.", path);
        return CFG_FAM_ERR_BAD_OPTION;
    }
    struct mal_cfg_sys* s = sys != nullptr ? (struct mal_cfg_sys*)sys : &mal_cfg_sys;
    sys_guard guard(sys == nullptr);
    if (mal_cfg_sys_find_mal(s, name) != nullptr) {
        aq_fprintf_inner(stderr, "[%s] is duplicated in %s.\n", name, path);
        elog_report_ex(ELOG_ERROR, "[%s] is duplicated in %s.", name, path);
        return CFG_FAM_ERR_DUP;
    }
    if (s->n_site >= MAL_MAX_SITES) {
        return MAL_ERR_TOO_MANY;
    }
    mal_cfg* site = &s->site_arr[s->n_site];
    mal_cfg_init(site, name);
    site->seqno = s->n_site;
    s->n_site++;
    if (cur != nullptr) {
        *cur = site;
    }
    return 0;
}

int32_t
mal_cfg_add_value(void* sys, void* cur, const char* key, const char* value, const char* path)
{
    if (path == nullptr) {
        path = "";
    }
    if (key == nullptr) {
        key = "";
    }
    int32_t row = ini_get_other_ini_array_index(key);
    if (cur == nullptr && !(row >= 0 && is_system_row(row))) {
        cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr,
                       "Invalid [mal_name] or the file contains unrecognized characters in [%s]!\n",
                       path);
        return CFG_FAM_ERR_INVALID_FILE;
    }
    if (value == nullptr || value[0] == '\0' || strlen(value) > MAL_VALUE_MAX) {
        cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr,
                       "Value of [%s] is invalid in [%s]!\n", key, path);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    char text[MAL_VALUE_MAX + 1];
    memcpy(text, value, strlen(value) + 1);
    struct mal_cfg_sys* s = sys != nullptr ? (struct mal_cfg_sys*)sys : &mal_cfg_sys;
    int32_t rc;
    {
        sys_guard guard(sys == nullptr);
        if (row < 0 || row > (int32_t)MAL_ROW_LAST) {
            rc = CFG_FAM_ERR_BAD_KEY;
        } else {
            rc = add_value_low(s, (mal_cfg*)cur, row, text, path);
        }
    }
    if (rc < 0 && rc != CFG_FAM_ERR_DUP) {
        cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr,
                       "Value of [%s] is invalid in [%s]!\n", key, path);
    }
    return rc;
}

/* ---------------------------------------------------------------- lookups */

static bool
mal_text_eq(const char* a, const char* b)
{
    return xq_stricmp(a, b) == 0;
}

mal_cfg*
mal_cfg_sys_find_mal(struct mal_cfg_sys* sys, const char* name)
{
    struct mal_cfg_sys* s = sys != nullptr ? sys : &mal_cfg_sys;
    if (name == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < s->n_site; i++) {
        if (mal_text_eq(s->site_arr[i].mal_name, name)) {
            return &s->site_arr[i];
        }
    }
    return nullptr;
}

mal_cfg*
mal_cfg_sys_find_inst(struct mal_cfg_sys* sys, const char* inst_name)
{
    struct mal_cfg_sys* s = sys != nullptr ? sys : &mal_cfg_sys;
    if (inst_name == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < s->n_site; i++) {
        if (mal_text_eq(s->site_arr[i].mal_inst_name, inst_name)) {
            return &s->site_arr[i];
        }
    }
    return nullptr;
}

mal_cfg*
mal_cfg_sys_find_host_port(const char* host, uint16_t port)
{
    if (host == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < mal_cfg_sys.n_site; i++) {
        mal_cfg* c = &mal_cfg_sys.site_arr[i];
        if (c->mal_port == port && mal_text_eq(c->mal_host, host)) {
            return c;
        }
    }
    return nullptr;
}

mal_cfg*
mal_cfg_sys_find_inst_host_port(const char* inst_host, uint16_t inst_port)
{
    if (inst_host == nullptr || (inst_host[0] == '\0' && inst_port == 0)) {
        return nullptr;
    }
    for (uint16_t i = 0; i < mal_cfg_sys.n_site; i++) {
        mal_cfg* c = &mal_cfg_sys.site_arr[i];
        if (c->mal_inst_port == inst_port && mal_text_eq(c->mal_inst_host, inst_host)) {
            return c;
        }
    }
    return nullptr;
}

mal_cfg*
mal_cfg_get_by_inst_name(const char* inst_name)
{
    mal_cfg_sys_enter();
    mal_cfg* c = mal_cfg_sys_find_inst(nullptr, inst_name);
    mal_cfg_sys_exit();
    return c;
}

uint16_t
mal_cfg_get_seqno_by_inst_name(const char* inst_name)
{
    mal_cfg_sys_enter();
    mal_cfg* c = mal_cfg_sys_find_inst(nullptr, inst_name);
    uint16_t seqno = c != nullptr ? c->seqno : (uint16_t)MAL_SEQNO_NONE;
    mal_cfg_sys_exit();
    return seqno;
}

mal_cfg*
mal_cfg_get_by_seqno(uint16_t seqno)
{
    mal_cfg_sys_enter();
    uint16_t n = mal_cfg_sys.n_site;
    mal_cfg_sys_exit();
    return seqno < n ? &mal_cfg_sys.site_arr[seqno] : nullptr;
}

const char*
mal_cfg_get_inst_name_by_site(uint16_t seqno)
{
    mal_cfg* c = mal_cfg_get_by_seqno(seqno);
    return c != nullptr ? c->mal_inst_name : nullptr;
}

void
mal_cfg_get_info_by_seqno(uint16_t seqno, uint16_t* port, char* host, char* inst_host,
                          uint16_t* link_magic, uint16_t* rdma_magic)
{
    if (port != nullptr) {
        *port = 0;
    }
    if (host != nullptr) {
        host[0] = '\0';
    }
    if (inst_host != nullptr) {
        inst_host[0] = '\0';
    }
    if (link_magic != nullptr) {
        *link_magic = 0;
    }
    if (rdma_magic != nullptr) {
        *rdma_magic = 0;
    }
    mal_cfg_sys_enter();
    if (seqno < mal_cfg_sys.n_site) {
        const mal_cfg* c = &mal_cfg_sys.site_arr[seqno];
        if (c->mal_port != 0 && c->mal_host[0] != '\0') {
            if (port != nullptr) {
                *port = c->mal_port;
            }
            if (host != nullptr) {
                memcpy(host, c->mal_host, MAL_HOST_SIZE);
            }
            if (inst_host != nullptr) {
                memcpy(inst_host, c->mal_inst_host, MAL_HOST_SIZE);
            }
            if (link_magic != nullptr) {
                *link_magic = c->mal_link_magic;
            }
            if (rdma_magic != nullptr) {
                *rdma_magic = c->mal_rdma_magic;
            }
        }
    }
    mal_cfg_sys_exit();
}

mal_cfg*
mal_cfg_get_by_host_name(const char* host, uint16_t port)
{
    mal_cfg_sys_enter();
    mal_cfg* c = mal_cfg_sys_find_host_port(host, port);
    mal_cfg_sys_exit();
    return c;
}

uint16_t
mal_cfg_get_seqno_by_mal_info(const char* host, uint16_t port)
{
    mal_cfg_sys_enter();
    mal_cfg* c = mal_cfg_sys_find_host_port(host, port);
    uint16_t seqno = c != nullptr ? c->seqno : (uint16_t)MAL_SEQNO_NONE;
    mal_cfg_sys_exit();
    return seqno;
}

uint16_t
mal_cfg_get_seqno_by_inst_info(const char* inst_host, uint16_t inst_port)
{
    mal_cfg_sys_enter();
    mal_cfg* c = mal_cfg_sys_find_inst_host_port(inst_host, inst_port);
    uint16_t seqno = c != nullptr ? c->seqno : (uint16_t)MAL_SEQNO_NONE;
    mal_cfg_sys_exit();
    return seqno;
}

int32_t
mal_cfg_on_one_site(uint16_t seqno_a, uint16_t seqno_b)
{
    mal_cfg* a = mal_cfg_get_by_seqno(seqno_a);
    mal_cfg* b = mal_cfg_get_by_seqno(seqno_b);
    return a != nullptr && b != nullptr && mal_text_eq(a->mal_host, b->mal_host) ? 1 : 0;
}

int32_t
mal_cfg_is_self(const mal_cfg* site)
{
    if (site == nullptr) {
        return 0;
    }
    const char* inst = ini_get_str_value(nullptr, INI_PARA_INSTANCE_NAME);
    if (inst == nullptr || inst[0] == '\0') {
        inst = "monitor";
    }
    return mal_text_eq(site->mal_inst_name, inst) ? 1 : 0;
}

mal_cfg*
mal_cfg_get_self(void)
{
    return mal_cfg_sys.self;
}

uint16_t
mal_cfg_get_self_seqno(void)
{
    const mal_cfg* c = mal_cfg_sys.self;
    return c != nullptr ? c->seqno : (uint16_t)MAL_SEQNO_NONE;
}

const char*
mal_cfg_get_self_inst_name(void)
{
    const mal_cfg* c = mal_cfg_sys.self;
    return c != nullptr ? c->mal_inst_name : nullptr;
}

uint16_t
mal_cfg_inst_dw_port_get(void)
{
    const mal_cfg* c = mal_cfg_sys.self;
    return c != nullptr ? c->mal_inst_dw_port : 0;
}

uint16_t
mal_cfg_get_n_site(void)
{
    return mal_cfg_sys.n_site;
}

int32_t
mal_cfg_get_site_arr(int32_t mode, int32_t with_self, uint16_t cap, uint16_t* count, uint16_t* arr)
{
    uint16_t n = mal_cfg_sys.n_site;
    if (cap < n) {
        return CFG_FAM_ERR_NO_SPACE;
    }
    uint16_t k = 0;
    for (uint16_t i = 0; i < n; i++) {
        const mal_cfg* c = &mal_cfg_sys.site_arr[i];
        if (c == mal_cfg_sys.self && !with_self) {
            continue;
        }
        if (mode == 1 && (c->mal_host[0] == '\0' || c->mal_port == 0)) {
            continue;
        }
        if (arr != nullptr) {
            arr[k] = c->seqno;
        }
        k++;
    }
    if (count != nullptr) {
        *count = k;
    }
    return 0;
}

uint16_t
mal_cfg_find_pos_by_site(uint16_t count, const uint16_t* arr, uint16_t seqno)
{
    for (uint16_t i = 0; arr != nullptr && i < count; i++) {
        if (arr[i] == seqno) {
            return i;
        }
    }
    return (uint16_t)MAL_SEQNO_NONE;
}

int32_t
mal_cfg_cmp(const mal_cfg* a, const mal_cfg* b)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    return mal_text_eq(a->mal_name, b->mal_name) && mal_text_eq(a->mal_host, b->mal_host) &&
                   a->mal_port == b->mal_port && mal_text_eq(a->mal_inst_name, b->mal_inst_name) &&
                   mal_text_eq(a->mal_inst_host, b->mal_inst_host) &&
                   a->mal_inst_port == b->mal_inst_port &&
                   a->mal_inst_dw_port == b->mal_inst_dw_port && a->mal_dw_port == b->mal_dw_port &&
                   a->seqno == b->seqno && a->mal_link_magic == b->mal_link_magic
               ? 1
               : 0;
}

/* ---------------------------------------------------------------- system fields */

uint32_t
mal_cfg_get_check_interval(void)
{
    return mal_cfg_sys.check_interval;
}
uint32_t
mal_cfg_get_conn_fail_interval(void)
{
    return mal_cfg_sys.conn_fail_interval;
}
uint32_t
mal_cfg_get_login_timeout(void)
{
    return mal_cfg_sys.login_timeout;
}
uint32_t
mal_cfg_get_combin_buf_size(void)
{
    return mal_cfg_sys.combin_buf_size;
}
uint32_t
mal_cfg_get_send_threshold(void)
{
    return mal_cfg_sys.send_threshold;
}
uint32_t
mal_cfg_get_check_timeout(void)
{
    return mal_cfg_sys.check_timeout;
}
uint32_t
mal_cfg_get_buf_size(void)
{
    return mal_cfg_sys.buf_size;
}
uint32_t
mal_cfg_get_sys_buf_size(void)
{
    return mal_cfg_sys.sys_buf_size;
}
uint32_t
mal_cfg_get_vpool_size(void)
{
    return mal_cfg_sys.vpool_size;
}
uint8_t
mal_cfg_get_compress_level(void)
{
    return mal_cfg_sys.compress_level;
}
uint8_t
mal_cfg_get_message_check(void)
{
    return mal_cfg_sys.message_check;
}
uint32_t
mal_cfg_get_mal_msg_encrypt(void)
{
    return mal_cfg_sys.msg_encrypt;
}
uint32_t
mal_cfg_get_leak_check(void)
{
    return mal_cfg_sys.leak_check;
}
void
mal_cfg_set_leak_check(uint32_t value)
{
    mal_cfg_sys.leak_check = value;
}
uint32_t
mal_cfg_use_rdma(void)
{
    return mal_cfg_sys.rdma_flag;
}
void
mal_cfg_set_rdma_flag(uint32_t value)
{
    mal_cfg_sys.rdma_flag = value;
}
uint32_t
mal_cfg_rdma_n_tsk(void)
{
    return mal_cfg_sys.rdma_n_tsk;
}
void
mal_cfg_set_rdma_n_tsk(uint32_t value)
{
    mal_cfg_sys.rdma_n_tsk = value;
}
uint32_t
mal_cfg_get_print_flag(void)
{
    return mal_cfg_sys.print_flag;
}
void
mal_cfg_set_print_flag(uint32_t value)
{
    mal_cfg_sys.print_flag = value;
}
uint32_t
mal_cfg_sys_get_magic_flag(void)
{
    return mal_cfg_sys.magic_flag;
}
char*
mal_cfg_get_tmp_path(void)
{
    return mal_cfg_sys.temp_path;
}

void
mal_cfg_get_check_ip(char* buf)
{
    if (buf != nullptr) {
        memcpy(buf, mal_cfg_sys.check_ip, MAL_HOST_SIZE);
    }
}

void
mal_cfg_sys_info_get(uint32_t* check_interval, uint32_t* conn_fail_interval,
                     int32_t* compress_level, uint32_t* buf_size, uint32_t* sys_buf_size,
                     uint32_t* vpool_size, uint32_t* combin_buf_size, uint32_t* send_threshold,
                     char* temp_path, uint32_t* check_timeout, char* check_ip,
                     uint32_t* send_threshold2, uint32_t* leak_check, uint32_t* login_timeout,
                     uint32_t* combin_buf_size2, uint8_t* message_check, uint32_t* msg_encrypt,
                     uint32_t* rdma_flag)
{
    const struct mal_cfg_sys* s = &mal_cfg_sys;
    mal_cfg_sys_enter();
    if (check_interval != nullptr) {
        *check_interval = s->check_interval;
    }
    if (conn_fail_interval != nullptr) {
        *conn_fail_interval = s->conn_fail_interval;
    }
    if (compress_level != nullptr) {
        *compress_level = s->compress_level;
    }
    if (buf_size != nullptr) {
        *buf_size = s->buf_size;
    }
    if (sys_buf_size != nullptr) {
        *sys_buf_size = s->sys_buf_size;
    }
    if (vpool_size != nullptr) {
        *vpool_size = s->vpool_size;
    }
    if (combin_buf_size != nullptr) {
        *combin_buf_size = s->combin_buf_size;
    }
    if (send_threshold != nullptr) {
        *send_threshold = s->send_threshold;
    }
    if (temp_path != nullptr) {
        memcpy(temp_path, s->temp_path, MAL_PATH_SIZE);
    }
    if (check_timeout != nullptr) {
        *check_timeout = s->check_timeout;
    }
    if (check_ip != nullptr) {
        memcpy(check_ip, s->check_ip, MAL_HOST_SIZE);
    }
    if (send_threshold2 != nullptr) {
        *send_threshold2 = s->send_threshold;
    }
    if (leak_check != nullptr) {
        *leak_check = s->leak_check;
    }
    if (login_timeout != nullptr) {
        *login_timeout = s->login_timeout;
    }
    if (combin_buf_size2 != nullptr) {
        *combin_buf_size2 = s->combin_buf_size;
    }
    if (message_check != nullptr) {
        *message_check = s->message_check;
    }
    if (msg_encrypt != nullptr) {
        *msg_encrypt = s->msg_encrypt;
    }
    if (rdma_flag != nullptr) {
        *rdma_flag = s->rdma_flag;
    }
    mal_cfg_sys_exit();
}

}  // extern "C"
