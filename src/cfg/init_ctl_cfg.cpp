/* The database creator's control file: node sections, option lines handed to the
 * creator, every default path derived and the path rules that refuse a layout. */
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_small.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kErrPlace = -7039;
constexpr int32_t kErrTooMany = -2206;
constexpr size_t kErr = 512;
constexpr size_t kPath = 256;

init_ctl_opt*
host_rec(void)
{
    cfg_creator_opt_fn f = global_cfg_hook.creator_opt;
    return f != nullptr ? (init_ctl_opt*)f() : nullptr;
}

int32_t fail(char* err, int32_t code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

int32_t
fail(char* err, int32_t code, const char* fmt, ...)
{
    if (err != nullptr) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(err, kErr, fmt, ap);
        va_end(ap);
    }
    return code;
}

/* a + b + c into dst (257 bytes); false when it does not fit. */
bool
join(char* dst, const char* a, const char* b, const char* c, const char* d = "")
{
    int n = snprintf(dst, kPath + 1, "%s%s%s%s", a, b, c, d);
    return n >= 0 && (size_t)n <= kPath;
}

bool
on_dfs(const char* p)
{
    return os_file_path_is_dfs(p) != 0;
}

bool
min_ok(int32_t* size, int32_t dflt, int32_t min)
{
    if (*size == -1) {
        *size = dflt;
        return true;
    }
    return *size >= min;
}

}  // namespace

extern "C" {

int32_t
init_ctl_cfg_init(init_ctl_opt* rec)
{
    memset(rec, 0, sizeof(*rec));
    rec->main_size = rec->roll_size = rec->sys_size = -1;
    rec->host_opt1 = -1;
    rec->host_opt2 = 1;
    rec->dcr_seqno = 255;
    rec->host_opt4 = 4096;
    rec->host_opt5 = 1000;
    rec->host_opt6 = 32;
    rec->host_opt7 = 64;
    rec->host_opt8 = rec->host_opt9 = 1;
    rec->last_node = 0;
    rec->append_name = 1;
    return 0;
}

init_ctl_node*
init_ctl_node_find_by_name(init_ctl_opt* rec, const char* name)
{
    for (int16_t i = 0;
         rec != nullptr && name != nullptr && i <= rec->last_node && i < INIT_CTL_MAX_NODES; i++) {
        if (strcasecmp(rec->nodes[i].name, name) == 0) {
            return &rec->nodes[i];
        }
    }
    return nullptr;
}

int32_t
init_ctl_node_create(const char* name)
{
    if (name == nullptr || name[0] == '\0' || strlen(name) > 128) {
        return CFG_FAM_ERR_BAD_OPTION;
    }
    init_ctl_opt* rec = host_rec();
    if (rec == nullptr) {
        return CFG_ERR_NO_HOOK;
    }
    if (init_ctl_node_find_by_name(rec, name) != nullptr) {
        return CFG_FAM_ERR_DUP;
    }
    if (rec->last_node + 1 >= INIT_CTL_MAX_NODES) {
        aq_fprintf_inner(stdout, "EP count of KLT can not exceed %d with current release.\n",
                         INIT_CTL_MAX_NODES);
        return kErrTooMany;
    }
    rec->last_node++;
    init_ctl_node& n = rec->nodes[rec->last_node];
    memset(&n, 0, sizeof n);
    for (size_t i = 0; name[i] != '\0'; i++) {
        n.name[i] = (char)toupper((unsigned char)name[i]);
    }
    n.node_no = 255;
    return 0;
}

int32_t
init_ctl_cfg_add_value(xqenv* env, const char* key, const char* value)
{
    if (key == nullptr || value == nullptr || strlen(key) + strlen(value) > INIT_CTL_OPT_MAX) {
        return kErrTooMany;
    }
    cfg_creator_apply_fn apply = global_cfg_hook.creator_apply;
    if (apply == nullptr) {
        return CFG_ERR_NO_HOOK;
    }
    std::string text = std::string(key) + "=" + value;
    return apply(env, text.c_str());
}

int32_t
init_ctl_cfg_parse(xqenv* env, init_ctl_opt* rec, const char* path, char* err)
{
    if (err != nullptr) {
        err[0] = '\0';
    }
    rec->last_node = -1;
    rec->from_ctl = 1;
    char file[kPath + 1];
    snprintf(file, sizeof file, "%s", path != nullptr ? path : "");
    int32_t rc = ini_read_other_info_for_posix(env, file, INI_OTHER_INIT_CTL);
    if (rc < 0) {
        fail(err, rc, "invalid control file.\n");
        return rc;
    }
    return 0;
}

int32_t
init_path_is_parent(const char* path, const char* dir)
{
    size_t n = strlen(dir);
    if (strcmp(path, dir) == 0) {
        return 1;
    }
    return strlen(path) > n && path[n] == '/' && strncmp(path, dir, n) == 0 ? 1 : 0;
}

int32_t
init_para_str_is_help(const char* arg)
{
    return arg != nullptr && strchr(arg, '=') == nullptr && strcasecmp(arg, "HELP") == 0 ? 1 : 0;
}

int32_t
init_cfg_create_parent_dir(const char* path, char* err)
{
    int32_t kind = os_file_type_via_path(path);
    if (path[0] == '+' || kind == OS_FILE_TYPE_ASM || kind == OS_FILE_TYPE_DFS) {
        return 0;
    }
    std::string buf(strlen(path) + 258, '\0');
    if (!utl_cut_path_filename(path, buf.data())) {
        return fail(err, -1, "create dir '%s' failed\n", path);
    }
    const char* dir = buf.c_str();
    if (!os_dir_is_exist(dir) && !os_dir_create(dir)) {
        return fail(err, -1, "create dir '%s' failed\n", dir);
    }
    return 0;
}

int32_t
init_cfg_ctl_path_validate(init_ctl_opt* rec, char* err)
{
    if (ini_get_value2(nullptr, INI_PARA_DPC_MODE) == 3) {
        return 0;
    }
    if (rec->n_ctl == 0) {
        if (!join(rec->ctl_paths[0], rec->sys_path, rec->sep, "xq.ctl")) {
            return fail(err, -1, "%s is too long.\n", rec->sys_path);
        }
        rec->n_ctl = 1;
    }
    for (uint16_t i = 0; i < rec->n_ctl && i < INIT_CTL_MAX_CTL; i++) {
        int32_t rc = init_cfg_create_parent_dir(rec->ctl_paths[i], err);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

int32_t
init_cfg_inst_log_path_validate(xqenv* env, init_ctl_opt* rec, int32_t index, char* err)
{
    if (ini_get_value2(env, INI_PARA_DPC_MODE) == 3) {
        return 0;
    }
    init_ctl_node& n = rec->nodes[index];
    if (n.n_log == 1) {
        return fail(err, -1, "the log file number must be equal to or more than 2.\n");
    }
    if (n.n_log == 0) {
        const char* ext = ini_get_str_value(env, INI_PARA_LOG_FILE_POSTFIX_NAME);
        ext = ext != nullptr ? ext : "log";
        if (strlen(rec->sys_path) + strlen(rec->db_name) + strlen(ext) + 4 > kPath) {
            return fail(err, -1, "%s%s%s01.%s is too long, more than 256.\n", rec->sys_path, "/",
                        rec->db_name, ext);
        }
        for (int k = 0; k < 2; k++) {
            std::string p = std::string(rec->sys_path) + "/" + rec->db_name +
                            std::to_string(index % 10) + std::to_string(k + 1) + "." + ext;
            if (p.size() > kPath) {
                return fail(err, -1, "%s%s%s01.%s is too long, more than 256.\n", rec->sys_path,
                            "/", rec->db_name, ext);
            }
            strcpy(n.logs[k], p.c_str());
        }
        n.n_log = 2;
    }
    for (int32_t k = 0; k < n.n_log && k < INIT_CTL_MAX_LOGS; k++) {
        int32_t rc = init_cfg_create_parent_dir(n.logs[k], err);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

int32_t
init_cfg_inst_path_validate_low(init_ctl_opt* rec, int32_t index, char* err)
{
    init_ctl_node& n = rec->nodes[index];
    if (n.name[0] == '\0') {
        strcpy(n.name, "XQSERVER");
    }
    if (index == 0 && n.node_no == 255) {
        n.node_no = 0;
    }
    if (n.port == 0) {
        n.port = 5236;
    }
    if (n.inst_path[0] == '\0') {
        strcpy(n.inst_path, rec->sys_path);
    }
    if (n.ini_path[0] == '\0' && !join(n.ini_path, n.inst_path, "/", "xq.ini")) {
        return fail(err, -1, "%s is too long.\n", n.inst_path);
    }
    if (n.temp_path[0] == '\0') {
        strcpy(n.temp_path, rec->sys_path);
    }
    if (init_path_is_parent(n.temp_path, rec->huge_path)) {
        return fail(err, kErrPlace, "Invalid TEMP_DBF_PATH, cannot set dbf path in huge path\n");
    }
    if (n.sqllog_path[0] == '\0' && !join(n.sqllog_path, n.inst_path, "/", "sqllog.ini")) {
        return fail(err, -1, "%s is too long.\n", n.inst_path);
    }
    if (index == 0) {
        char probe[kPath + 8];
        snprintf(probe, sizeof probe, "%s/a", n.temp_path);
        int32_t rc = init_cfg_create_parent_dir(probe, err);
        if (rc < 0) {
            return rc;
        }
    }
    if (ini_get_value2(nullptr, INI_PARA_DPC_MODE) != 3) {
        if (n.bak_path[0] == '\0') {
            if (on_dfs(rec->sys_path)) {
                return fail(err, kErrPlace, "cannot set bak path in XQDFS\n");
            }
            if (!join(n.bak_path, rec->sys_path, "/", "bak")) {
                return fail(err, -1, "%s is too long.\n", rec->sys_path);
            }
        } else if (on_dfs(n.bak_path)) {
            return fail(err, kErrPlace, "cannot set bak path in XQDFS\n");
        }
        if (index == 0) {
            char probe[kPath + 8];
            snprintf(probe, sizeof probe, "%s/a", n.bak_path);
            int32_t rc = init_cfg_create_parent_dir(probe, err);
            if (rc < 0) {
                return rc;
            }
        }
    }
    return 0;
}

int32_t
init_cfg_inst_path_validate(xqenv* env, init_ctl_opt* rec, char* err)
{
    for (int32_t i = 0; i <= rec->last_node && i < INIT_CTL_MAX_NODES; i++) {
        int32_t rc = init_cfg_inst_log_path_validate(env, rec, i, err);
        if (rc == 0) {
            rc = init_cfg_inst_path_validate_low(rec, i, err);
        }
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

int32_t
init_cfg_validate_for_rac(init_ctl_opt* rec, char* err)
{
    for (int32_t i = 0; i <= rec->last_node && i < INIT_CTL_MAX_NODES; i++) {
        const init_ctl_node& n = rec->nodes[i];
        if (n.port == 0 || n.mal_host[0] == '\0' || n.mal_port == 0 || n.name[0] == '\0' ||
            n.ini_path[0] == '\0' || n.inst_path[0] == '\0') {
            return fail(err, -1, "inst_name, xqini_path, port, mal_host or mal_port error!\n");
        }
    }
    return 0;
}

int32_t
init_ctl_cfg_validate(xqenv* env, init_ctl_opt* rec, char* err)
{
    if (err != nullptr) {
        err[0] = '\0';
    }
    if (rec->sys_path[0] == '\0') {
        char cwd[kPath + 2];
        if (!get_current_dir(cwd, sizeof cwd)) {
            return fail(err, -1, "invalid system_path.\n");
        }
        cut_path_end_dir(cwd);
        if (strlen(cwd) > kPath) {
            return fail(err, -1, "invalid system_path.\n");
        }
        memcpy(rec->sys_path, cwd, strlen(cwd) + 1);
        strcpy(rec->sep, "/");
    }
    if (on_dfs(rec->sys_path)) {
        return fail(err, -1, "not support set system path in XQDFS.\n");
    }
    bool path_given = rec->dcr_path[0] != '\0', seq_given = rec->dcr_seqno != 255;
    if ((rec->last_node > 0 && !(path_given && seq_given)) ||
        (rec->last_node <= 0 && path_given != seq_given)) {
        aq_fprintf_inner(stderr, "DCR_PATH or DCR_SEQNO is invalid!\n");
        return -1;
    }
    if (rec->db_name[0] == '\0') {
        strcpy(rec->db_name, "BRENIK");
    }
    if (rec->append_name == 1) {
        if (strlen(rec->sys_path) + strlen(rec->sep) + strlen(rec->db_name) > kPath) {
            return fail(err, -1, "init database path %s is too long, more than 256.\n",
                        rec->sys_path);
        }
        std::string p = std::string(rec->sys_path) + "/" + rec->db_name;
        if (p.size() > kPath) {
            return fail(err, -1, "init database path %s is too long, more than 256.\n",
                        rec->sys_path);
        }
        strcpy(rec->sys_path, p.c_str());
    }
    if (strlen(rec->sys_path) + 18 > kPath) {
        return fail(err, -1, "%s is too long.\n", rec->sys_path);
    }
    char probe[kPath + 8];
    snprintf(probe, sizeof probe, "%s/a", rec->sys_path);
    int32_t rc = init_cfg_create_parent_dir(probe, err);
    if (rc < 0) {
        return rc;
    }
    int32_t min = (ini_get_value2(env, INI_PARA_GLOBAL_PAGE_SIZE) >> 8) & 0xFFF;
    if (rec->sys_file[0] == '\0') {
        join(rec->sys_file, rec->sys_path, rec->sep, "SYSTEM", ".DBF");
    }
    if (!min_ok(&rec->sys_size, min, min)) {
        return fail(err, -1, "invalid system_size.\n");
    }
    if (rec->roll_file[0] == '\0') {
        join(rec->roll_file, rec->sys_path, rec->sep, "ROLL", ".DBF");
    }
    if (!min_ok(&rec->roll_size, 128, min)) {
        return fail(err, -1, "invalid roll_size.\n");
    }
    if (!is_dpc_bp_or_bs()) {
        if (rec->main_file[0] == '\0') {
            join(rec->main_file, rec->sys_path, rec->sep, "MAIN", ".DBF");
        }
        if (!min_ok(&rec->main_size, 128, min)) {
            return fail(err, -1, "invalid main_size.\n");
        }
    }
    if (rec->huge_path[0] == '\0') {
        join(rec->huge_path, rec->sys_path, "/", "HMAIN");
    }
    struct Dbf {
        const char* file;
        const char* msg;
    } dbfs[] = {{rec->main_file, "Invalid MAIN_DBF_PATH, cannot set dbf in huge path\n"},
                {rec->sys_file, "Invalid SYSTEM_DBF_PATH, cannot set dbf path in huge path\n"},
                {rec->roll_file, "Invalid ROLL_DBF_PATH, cannot set dbf path in huge path\n"}};
    for (const Dbf& d : dbfs) {
        if (d.file[0] == '\0') {
            continue;
        }
        std::string dir(strlen(d.file) + 258, '\0');
        if (utl_cut_path_filename(d.file, dir.data()) &&
            init_path_is_parent(dir.c_str(), rec->huge_path)) {
            return fail(err, kErrPlace, "%s", d.msg);
        }
    }
    rc = init_cfg_ctl_path_validate(rec, err);
    if (rc < 0) {
        return rc;
    }
    if (rec->last_node == -1) {
        rec->last_node = 0;
    }
    rc = init_cfg_inst_path_validate(env, rec, err);
    if (rc < 0) {
        return rc;
    }
    if (rec->last_node > 0) {
        return init_cfg_validate_for_rac(rec, err);
    }
    return 0;
}

}  // extern "C"
