/* "xqdcr.ini": the cluster service daemon's settings, their getters with defaults,
 * the restart types of its startup commands, the file's text, the node's
 * storage-server environment and the registry's real and semaphore paths. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>
#include <strings.h>

#include <string>

#include "cfg_fam_priv.h"
#include "cfg_priv.h"
#include "xq/cfg.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kErrFile = -104;
constexpr int32_t kErrPath = -2401;
constexpr int32_t kErrPathLong = -4552;
constexpr int32_t kErrTooLong = -6124;
constexpr int32_t kErrNoDisk = -11061;
constexpr size_t kValueMax = 256;
constexpr size_t kCmdMax = 512;
constexpr uint32_t kMaxPaths = 8;
constexpr int32_t kUnset = -1;

xqdcr_cfg_sys_t&
rec()
{
    return xqdcr_cfg_sys;
}

void
set_unset(void)
{
    xqdcr_cfg_sys_t& r = rec();
    r.seqno = 255;
    r.auto_open_check = kUnset;
    r.asm_restart_type = 0;
    r.asm_restart_interval = kUnset;
    r.asm_max_file_open = kUnset;
    r.db_restart_type = 0;
    r.db_restart_interval = kUnset;
    r.message_check = 255;
    r.ipc_control = kUnset;
    r.asm_trace_level = 0;
    r.db_nread_check = 255;
    r.need_pre_load = 255;
    r.au_pre_load_num = 0xFFFF;
    r.xqstub_key = kUnset;
    r.auto_rbl_time = kUnset;
    r.css_port = r.asm_port = 0;
    r.asm_trim = kUnset;
    r.check_css_active = 255;
    r.crash_check_opt_count = kUnset;
    r.klt_relocate_maxtime = kUnset;
    r.klt_restart_maxtime = kUnset;
    r.max_rbl_power = kUnset;
}

void
copy_text(char* dst, const char* src, size_t cap)
{
    size_t n = strnlen(src, cap);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

/* Base 0; texts past the 32-bit range read as 0xFFFFFFFF so they fail every range. */
uint32_t
number_of(const char* v)
{
    bool hex = (v[0] == '0' && (v[1] == 'x' || v[1] == 'X'));
    size_t n = strlen(v);
    if (hex) {
        if (n > 10 || (n == 10 && strcasecmp(v, "0xFFFFFFFE") > 0)) {
            return 0xFFFFFFFFu;
        }
    } else if (n > 10 || (n == 10 && strcmp(v, "4294967294") > 0)) {
        return 0xFFFFFFFFu;
    }
    return (uint32_t)strtoull(v, nullptr, 0);
}

bool
in_range(uint32_t row, uint32_t v)
{
    const ini_other_item* it = ini_get_other_ini_info_by_index(row);
    return it != nullptr && (int64_t)v >= it->min_value && (int64_t)v <= it->max_value;
}

/* The formats below are the key table's own lines and the rows' messages. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

int32_t
refuse(uint32_t row, const char* fmt, bool with_range)
{
    const ini_other_item* it = ini_get_other_ini_info_by_index(row);
    char text[256];
    if (with_range) {
        snprintf(text, sizeof text, fmt, (int)it->min_value, (long long)it->max_value);
    } else {
        snprintf(text, sizeof text, "%s", fmt);
    }
    aq_fprintf_inner(stderr, "%s", text);
    return CFG_FAM_ERR_BAD_VALUE;
}

/* The row's writer line with an integer or a text value. */
void
line(std::string& out, uint32_t row, long long v, const char* text)
{
    const ini_other_item* it = ini_get_other_ini_info_by_index(row);
    char buf[4096];
    if (text != nullptr) {
        snprintf(buf, sizeof buf, it->wb_line, text);
    } else if (strstr(it->wb_line, "%lld") != nullptr) {
        snprintf(buf, sizeof buf, it->wb_line, v);
    } else {
        snprintf(buf, sizeof buf, it->wb_line, (int)v);
    }
    out += buf;
}

#pragma GCC diagnostic pop

}  // namespace

extern "C" {

xqdcr_cfg_sys_t xqdcr_cfg_sys;

void
xqdcr_cfg_sys_destroy(void)
{
    memset(&xqdcr_cfg_sys, 0, sizeof xqdcr_cfg_sys);
}

int32_t
xqdcr_cfg_sys_is_inited(void)
{
    return xqdcr_cfg_sys.path[0] != '\0' ? 1 : 0;
}

xqdcr_cfg_sys_t*
xqdcr_cfg_sys_get(void)
{
    return &xqdcr_cfg_sys;
}

int32_t
xqdcr_cfg_add_value(const char* key, const char* value)
{
    int32_t r = key != nullptr ? ini_get_other_ini_array_index(key) : -1;
    if (r < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    uint32_t row = (uint32_t)r;
    if (row < XQDCR_PATH || row > XQDCR_MAX_RBL_POWER) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    bool cmd = row == XQDCR_ASM_STARTUP_CMD || row == XQDCR_DB_STARTUP_CMD;
    size_t len = value != nullptr ? strlen(value) : 0;
    if (value == nullptr || (len > kValueMax && !cmd)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    xqdcr_cfg_sys_t& s = rec();
    const ini_other_item* it = ini_get_other_ini_info_by_index(row);
    uint32_t v = 0;
    if (it->type == 0) {
        char work[kValueMax + 1];
        copy_text(work, value, kValueMax);
        if (!ini_is_integer(work)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        v = number_of(work);
    }
    bool ok = it->type != 0 || in_range(row, v);
    switch (row) {
    case XQDCR_PATH: {
        cfg_text_test_fn check = global_cfg_hook.dcr_path_check;
        if (check == nullptr || check(value) == 0) {
            return refuse(row, "XQDCR_PATH can't be same!\n", false);
        }
        copy_text(s.dcr_path, value, 256);
        return 0;
    }
    case XQDCR_MAL_PATH:
        copy_text(s.mal_path, value, 256);
        s.mal_path_given = 1;
        return 0;
    case XQDCR_LINK_CHECK_IP:
        copy_text(s.link_ip, value, 64);
        s.link_ip_given = 1;
        return 0;
    case XQDCR_ASM_STARTUP_CMD:
    case XQDCR_DB_STARTUP_CMD: {
        bool a = row == XQDCR_ASM_STARTUP_CMD;
        if (len > kCmdMax) {
            return refuse(row,
                          a ? "XQDCR_ASM_STARTUP_CMD is longer than max_ini_length!\n"
                            : "XQDCR_DB_STARTUP_CMD is longer than max_ini_length!\n",
                          false);
        }
        copy_text(a ? s.asm_cmd : s.db_cmd, value, kCmdMax);
        (a ? s.asm_cmd_given : s.db_cmd_given) = 1;
        return 0;
    }
    case XQDCR_DB_NREAD_CHECK:
        s.db_nread_check = (int32_t)v;
        return 0;
    case XQDCR_ASM_TRACE_LEVEL:
        ok = ok || v == XQDCR_TRACE_SPECIAL;
        break;
    default:
        break;
    }
    if (!ok) {
        switch (row) {
        case XQDCR_SEQNO:
            return refuse(row, "XQDCR_SEQNO must between 0 and 15!\n", false);
        case XQDCR_AUTO_OPEN_CHECK:
            return refuse(row, "XQDCR_AUTO_OPEN_CHECK must between %d and %lld!\n", true);
        case XQDCR_ASM_RESTART_INTERVAL:
            return refuse(row, "XQDCR_ASM_RESTART_INTERVAL must between 0 and 86400!\n", false);
        case XQDCR_DB_RESTART_INTERVAL:
            return refuse(row, "XQDCR_DB_RESTART_INTERVAL must between 0 and 86400!\n", false);
        case XQDCR_AUTO_RBL_TIME:
            return refuse(row, "XQDCR_AUTO_RBL_TIME must between 0 and 86400!\n", false);
        case XQDCR_CSS_PORT:
        case XQDCR_ASM_PORT: {
            aq_fprintf_inner(stderr,
                             row == XQDCR_CSS_PORT ? "XQDCR_CSS_PORT %d is invalid!\n"
                                                   : "XQDCR_ASM_PORT %d is invalid!\n",
                             (int)v);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        default:
            aq_fprintf_inner(stderr, "%s must between %d and %lld!\n", it->name, (int)it->min_value,
                             (long long)it->max_value);
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    switch (row) {
    case XQDCR_SEQNO:
        s.seqno = (uint8_t)v;
        break;
    case XQDCR_AUTO_OPEN_CHECK:
        s.auto_open_check = (int32_t)v;
        break;
    case XQDCR_ASM_RESTART_INTERVAL:
        s.asm_restart_interval = (int32_t)v;
        break;
    case XQDCR_DB_RESTART_INTERVAL:
        s.db_restart_interval = (int32_t)v;
        break;
    case XQDCR_ASM_MAX_FILE_OPEN:
        s.asm_max_file_open = (int32_t)v;
        break;
    case XQDCR_MESSAGE_CHECK:
        s.message_check = (int32_t)v;
        break;
    case XQDCR_IPC_CONTROL:
        s.ipc_control = (int32_t)v;
        break;
    case XQDCR_ASM_TRACE_LEVEL:
        s.asm_trace_level = (int32_t)v;
        break;
    case XQDCR_XQSTUB_KEY:
        s.xqstub_key = (int32_t)v;
        break;
    case XQDCR_NEED_PRE_LOAD:
        s.need_pre_load = (int32_t)v;
        break;
    case XQDCR_AU_PRE_LOAD_NUM:
        s.au_pre_load_num = (uint16_t)v;
        break;
    case XQDCR_AUTO_RBL_TIME:
        s.auto_rbl_time = (int32_t)v;
        break;
    case XQDCR_CSS_PORT:
        s.css_port = (uint16_t)v;
        break;
    case XQDCR_ASM_PORT:
        s.asm_port = (uint16_t)v;
        break;
    case XQDCR_CHECK_CSS_ACTIVE:
        s.check_css_active = (int32_t)v;
        break;
    case XQDCR_CRASH_CHECK_OPT_COUNT:
        s.crash_check_opt_count = (int32_t)v;
        break;
    case XQDCR_ASM_TRIM:
        s.asm_trim = (int32_t)v;
        break;
    case XQDCR_KLT_RELOCATE_MAXTIME:
        s.klt_relocate_maxtime = (int32_t)v;
        break;
    case XQDCR_KLT_RESTART_MAXTIME:
        s.klt_restart_maxtime = (int32_t)v;
        break;
    case XQDCR_MAX_RBL_POWER:
        s.max_rbl_power = (int32_t)v;
        break;
    default:
        return CFG_FAM_ERR_BAD_KEY;
    }
    return 0;
}

int32_t
xqdcr_get_restart_type(const char* cmd)
{
    if (cmd == nullptr || cmd[0] == '\0') {
        return 0;
    }
    std::string up = cmd;
    for (char& c : up) {
        c = (char)toupper((unsigned char)c);
    }
    size_t svr = up.find("XQSERVER"), asmsvr = up.find("XQASMSVR");
    if (up.find("SERVICE") != std::string::npos ||
        (svr == std::string::npos && asmsvr == std::string::npos)) {
        return 2;
    }
    if (svr != std::string::npos && asmsvr != std::string::npos) {
        return 0;
    }
    size_t behind = (svr != std::string::npos ? svr : asmsvr) + 8;
    return behind < up.size() && up[behind] == ' ' ? 1 : 2;
}

int32_t
xqdcr_check_startup_arg(void)
{
    xqdcr_cfg_sys_t& s = rec();
    if (s.asm_cmd_given) {
        s.asm_restart_type = xqdcr_get_restart_type(s.asm_cmd);
        if (s.asm_restart_type == 0) {
            aq_fprintf_inner(stderr, "XQDCR_ASM_STARTUP_CMD(%s) value is invalid!\n", s.asm_cmd);
            return CFG_FAM_ERR_BAD_VALUE;
        }
    } else {
        s.asm_restart_interval = 0;
    }
    if (s.db_cmd_given) {
        s.db_restart_type = xqdcr_get_restart_type(s.db_cmd);
        if (s.db_restart_type == 0) {
            aq_fprintf_inner(stderr, "XQDCR_DB_STARTUP_CMD(%s) value is invalid!\n", s.db_cmd);
            return CFG_FAM_ERR_BAD_VALUE;
        }
    } else {
        s.db_restart_interval = 0;
    }
    return 0;
}

int32_t
xqdcr_cfg_sys_init(xqenv* env, const char* path)
{
    xqdcr_cfg_sys_destroy();
    copy_text(xqdcr_cfg_sys.path, path != nullptr ? path : "", 256);
    set_unset();
    int32_t rc = ini_read_other_info_for_posix(env, path, INI_OTHER_DCR);
    if (rc >= 0 && (xqdcr_cfg_sys.dcr_path[0] == '\0' || xqdcr_cfg_sys.seqno > 16)) {
        rc = kErrFile;
    }
    if (rc >= 0) {
        rc = xqdcr_check_startup_arg();
    }
    if (rc < 0) {
        xqdcr_cfg_sys_destroy();
        return rc;
    }
    return 0;
}

uint32_t
xqdcr_cfg_get_value(uint32_t row)
{
    const xqdcr_cfg_sys_t& s = xqdcr_cfg_sys;
    auto or_default = [](int32_t v, uint32_t def) { return v == kUnset ? def : (uint32_t)v; };
    switch (row) {
    case XQDCR_SEQNO:
        return s.seqno;
    case XQDCR_AUTO_OPEN_CHECK:
        return (uint32_t)s.auto_open_check;
    case XQDCR_ASM_RESTART_INTERVAL:
        return or_default(s.asm_restart_interval, 60);
    case XQDCR_DB_RESTART_INTERVAL:
        return or_default(s.db_restart_interval, 60);
    case XQDCR_ASM_MAX_FILE_OPEN:
        return or_default(s.asm_max_file_open, 4096);
    case XQDCR_MESSAGE_CHECK:
        return s.message_check == 255 ? 0 : (uint32_t)s.message_check;
    case XQDCR_IPC_CONTROL:
        return or_default(s.ipc_control, 2);
    case XQDCR_ASM_TRACE_LEVEL:
        return s.asm_trace_level == 0 ? 2 : (uint32_t)s.asm_trace_level;
    case XQDCR_DB_NREAD_CHECK:
        return (uint32_t)s.db_nread_check;
    case XQDCR_XQSTUB_KEY:
        return (uint32_t)s.xqstub_key;
    case XQDCR_NEED_PRE_LOAD:
        return s.need_pre_load == 255 ? 0 : (uint32_t)s.need_pre_load;
    case XQDCR_AU_PRE_LOAD_NUM:
        return s.au_pre_load_num;
    case XQDCR_AUTO_RBL_TIME:
        return or_default(s.auto_rbl_time, 0);
    case XQDCR_CSS_PORT:
        return s.css_port;
    case XQDCR_ASM_PORT:
        return s.asm_port;
    case XQDCR_CHECK_CSS_ACTIVE:
        return s.check_css_active == 255 ? 0 : (uint32_t)s.check_css_active;
    case XQDCR_CRASH_CHECK_OPT_COUNT:
        return or_default(s.crash_check_opt_count, 0);
    case XQDCR_ASM_TRIM:
        return or_default(s.asm_trim, 1);
    case XQDCR_KLT_RELOCATE_MAXTIME:
        return or_default(s.klt_relocate_maxtime, 1800);
    case XQDCR_KLT_RESTART_MAXTIME:
        return or_default(s.klt_restart_maxtime, 300);
    case XQDCR_MAX_RBL_POWER:
        return or_default(s.max_rbl_power, 32);
    default:
        return 0xFFFFFFFFu;
    }
}

const char*
xqdcr_cfg_get_str_value(uint32_t row)
{
    switch (row) {
    case XQDCR_PATH:
        return xqdcr_cfg_sys.dcr_path;
    case XQDCR_MAL_PATH:
        return xqdcr_cfg_sys.mal_path;
    case XQDCR_ASM_STARTUP_CMD:
        return xqdcr_cfg_sys.asm_cmd;
    case XQDCR_DB_STARTUP_CMD:
        return xqdcr_cfg_sys.db_cmd;
    case XQDCR_LINK_CHECK_IP:
        return xqdcr_cfg_sys.link_ip;
    default:
        return nullptr;
    }
}

void
xqdcr_db_restart_itvl_set(uint32_t seconds)
{
    uint32_t cur = (uint32_t)xqdcr_cfg_sys.db_restart_interval;
    if (cur != 0xFFFFFFFFu && seconds > cur) {
        xqdcr_cfg_sys.db_restart_interval = (int32_t)(seconds + 5);
    }
}

int32_t
xqdcr_cfg_sys_write_to_rec(char* buf)
{
    const xqdcr_cfg_sys_t& s = xqdcr_cfg_sys;
    std::string t = "#Brenik ASM XQDCR Configuration file\n#this is comments\n";
    line(t, XQDCR_PATH, 0, s.dcr_path);
    if (s.mal_path_given) {
        line(t, XQDCR_MAL_PATH, 0, s.mal_path);
    }
    line(t, XQDCR_SEQNO, s.seqno, nullptr);
    if (s.auto_open_check != kUnset) {
        line(t, XQDCR_AUTO_OPEN_CHECK, (uint32_t)s.auto_open_check, nullptr);
    }
    if (s.asm_restart_interval != kUnset) {
        line(t, XQDCR_ASM_RESTART_INTERVAL, s.asm_restart_interval, nullptr);
    }
    if (s.asm_cmd_given) {
        line(t, XQDCR_ASM_STARTUP_CMD, 0, s.asm_cmd);
    }
    if (s.db_restart_interval != kUnset) {
        line(t, XQDCR_DB_RESTART_INTERVAL, s.db_restart_interval, nullptr);
    }
    if (s.db_cmd_given) {
        line(t, XQDCR_DB_STARTUP_CMD, 0, s.db_cmd);
    }
    if (s.message_check != 255) {
        line(t, XQDCR_MESSAGE_CHECK, s.message_check, nullptr);
    }
    if (s.ipc_control != kUnset) {
        line(t, XQDCR_IPC_CONTROL, s.ipc_control, nullptr);
    }
    if (s.asm_trace_level != 0) {
        line(t, XQDCR_ASM_TRACE_LEVEL, s.asm_trace_level, nullptr);
    }
    if (s.need_pre_load != 255) {
        line(t, XQDCR_NEED_PRE_LOAD, s.need_pre_load, nullptr);
    }
    if (s.au_pre_load_num != 0xFFFF) {
        line(t, XQDCR_AU_PRE_LOAD_NUM, s.au_pre_load_num, nullptr);
    }
    if (s.link_ip_given) {
        line(t, XQDCR_LINK_CHECK_IP, 0, s.link_ip);
    }
    const struct {
        uint32_t row;
        int32_t v;
    } tail[] = {{XQDCR_ASM_TRIM, s.asm_trim},
                {XQDCR_AUTO_RBL_TIME, s.auto_rbl_time},
                {XQDCR_MAX_RBL_POWER, s.max_rbl_power},
                {XQDCR_KLT_RELOCATE_MAXTIME, s.klt_relocate_maxtime},
                {XQDCR_KLT_RESTART_MAXTIME, s.klt_restart_maxtime},
                {XQDCR_XQSTUB_KEY, s.xqstub_key}};
    for (const auto& e : tail) {
        if (e.v != kUnset) {
            line(t, e.row, (uint32_t)e.v, nullptr);
        }
    }
    memcpy(buf, t.c_str(), t.size() + 1);
    return 0;
}

int32_t
xqdcr_asm_env_init(xqenv* env, const char* path, int32_t opt1, int32_t opt2, xqdcr_init_fn init_low,
                   xqdcr_init_fn init_high, xqdcr_trace_fn trace, uint8_t* stage, uint32_t* err_len,
                   char* err_buf)
{
    if (stage != nullptr) {
        *stage = 0;
    }
    int32_t rc = xqdcr_cfg_sys_init(env, path);
    if (rc < 0) {
        if (err_buf != nullptr) {
            xqerr_get_err_desc(rc, err_len, err_buf, 0);
        }
        return rc;
    }
    if (stage != nullptr) {
        *stage = 1;
    }
    cfg_dcr_reg_open_fn open = global_cfg_hook.dcr_reg_open;
    if (open == nullptr) {
        elog_report_ex(ELOG_ERROR, "%s: host service %u is not installed\n", __func__, 49u);
        if (err_buf != nullptr) {
            xqerr_get_err_desc(CFG_ERR_NO_HOOK, err_len, err_buf, 0);
        }
        return CFG_ERR_NO_HOOK;
    }
    rc = open(env, xqdcr_cfg_sys.dcr_path, 0, 0xFFFF, err_buf, err_len);
    if (rc < 0) {
        return rc;
    }
    int32_t found = 0, port = 0;
    char host[CFG_DCR_EP_HOST_MAX + 1];
    rc = cfg_get_asm_host_from_dcr(env, "xqdcr_asm_env_init", xqdcr_cfg_sys.seqno, &found, host,
                                   &port, err_buf, err_len);
    if (rc < 0) {
        return rc;
    }
    if (!found) {
        return 100;
    }
    if (stage != nullptr) {
        *stage = 2;
    }
    cfg_disk_version_fn ver_fn = global_cfg_hook.dcr_disk_version;
    uint32_t ver = ver_fn != nullptr ? (uint32_t)ver_fn() : 0;
    char text[512] = "";
    rc = os_asm_env_init(host, port, opt1, opt2, ver, 0, 0, init_low, init_high, 0, text,
                         (int32_t)sizeof text);
    if (rc < 0) {
        if (err_buf != nullptr) {
            copy_text(err_buf, text, 511);
            if (err_len != nullptr) {
                *err_len = (uint32_t)strlen(err_buf);
            }
        }
        return rc;
    }
    if (ver > 0x3000 && trace != nullptr) {
        trace(xqdcr_cfg_get_value(XQDCR_ASM_TRACE_LEVEL));
    }
    return 0;
}

int32_t
xqdcr_cvt_dcr_real_path(const char* list, uint32_t size, char* out)
{
    char table[kMaxPaths * OS_PATH_BUF_SIZE];
    uint32_t n = 0;
    int32_t rc = utl_path_arg_decode(list != nullptr ? list : "", ',', kMaxPaths, 0, &n, table);
    if (rc < 0) {
        return rc;
    }
    if (n == 0) {
        return kErrNoDisk;
    }
    std::string joined;
    for (uint32_t i = 0; i < n; i++) {
        const char* p = table + (size_t)i * OS_PATH_BUF_SIZE;
        char real[PATH_MAX];
        if (realpath(p, real) == nullptr) {
            elog_report_ex(ELOG_INFO, "Invalid dcr path %s.", p);
            return kErrPath;
        }
        std::string next = (i > 0 ? "," : "") + std::string(real);
        if (joined.size() + next.size() + 1 > size) {
            return kErrTooLong;
        }
        joined += next;
    }
    memcpy(out, joined.c_str(), joined.size() + 1);
    return 0;
}

int32_t
xqdcr_get_svr_sema_path(xqenv* env, const char* svr_path, int32_t port, int32_t kind,
                        const char* dcr_list, int32_t keep, uint32_t size, char* out)
{
    const char* sp = svr_path;
    if (sp == nullptr) {
        sp = ini_get_str_value(env, INI_PARA_SYSTEM_PATH);
        sp = sp != nullptr ? sp : "";
    }
    if (kind == 0 || (kind == 2 && ini_get_value2(env, INI_PARA_KLT_NODE) < 2)) {
        int n;
        if (sp[0] == '+') {
            uint32_t p =
                port == -1 ? (uint32_t)ini_get_value2(env, INI_PARA_PORT_NUM) : (uint32_t)port;
            n = snprintf(out, size, "%s:%u", sp, p);
        } else {
            n = snprintf(out, size, "%s", sp);
        }
        return n < 0 || (uint32_t)n >= size ? kErrPathLong : 0;
    }
    size_t head = strlen(sp) + 1;
    if (head + 1 > size) {
        return kErrPathLong;
    }
    snprintf(out, size, "%s/", sp);
    const char* list = dcr_list != nullptr ? dcr_list : xqdcr_cfg_sys.dcr_path;
    if (keep) {
        if (head + strlen(list) + 1 > size) {
            return kErrTooLong;
        }
        strcpy(out + head, list);
        return 0;
    }
    return xqdcr_cvt_dcr_real_path(list, size - (uint32_t)head, out + head);
}

}  // extern "C"
