/* Small service, daemon and tool files. So far: the cluster service daemon's file
 * "xqdcr.ini" in one process-wide record, xqdcr_cfg_sys, filled once at start-up
 * by one thread and read afterwards (no lock). */
#ifndef XQ_CFG_SMALL_H
#define XQ_CFG_SMALL_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Key rows of "xqdcr.ini" in the other files' key table. */
#define XQDCR_PATH 88u
#define XQDCR_MAL_PATH 89u
#define XQDCR_SEQNO 90u
#define XQDCR_AUTO_OPEN_CHECK 91u
#define XQDCR_ASM_RESTART_INTERVAL 92u
#define XQDCR_DB_RESTART_INTERVAL 93u
#define XQDCR_ASM_STARTUP_CMD 94u
#define XQDCR_DB_STARTUP_CMD 95u
#define XQDCR_ASM_MAX_FILE_OPEN 96u
#define XQDCR_MESSAGE_CHECK 97u
#define XQDCR_IPC_CONTROL 98u
#define XQDCR_ASM_TRACE_LEVEL 99u
#define XQDCR_DB_NREAD_CHECK 100u
#define XQDCR_XQSTUB_KEY 101u
#define XQDCR_NEED_PRE_LOAD 102u
#define XQDCR_AU_PRE_LOAD_NUM 103u
#define XQDCR_AUTO_RBL_TIME 104u
#define XQDCR_LINK_CHECK_IP 105u
#define XQDCR_CSS_PORT 106u
#define XQDCR_ASM_PORT 107u
#define XQDCR_CHECK_CSS_ACTIVE 108u
#define XQDCR_CRASH_CHECK_OPT_COUNT 109u
#define XQDCR_ASM_TRIM 110u
#define XQDCR_KLT_RELOCATE_MAXTIME 111u
#define XQDCR_KLT_RESTART_MAXTIME 112u
#define XQDCR_MAX_RBL_POWER 113u
#define XQDCR_TRACE_SPECIAL 9 /* the reserved trace level outside 1..5 */

typedef struct xqdcr_cfg_sys_t {
    char path[257];
    char dcr_path[257];
    uint8_t mal_path_given;
    char mal_path[257];
    uint8_t link_ip_given;
    char link_ip[65];
    uint8_t seqno;
    int32_t auto_open_check;
    int32_t asm_restart_type;
    int32_t asm_restart_interval;
    uint8_t asm_cmd_given;
    char asm_cmd[515];
    int32_t asm_max_file_open;
    int32_t db_restart_type;
    int32_t db_restart_interval;
    uint8_t db_cmd_given;
    char db_cmd[515];
    int32_t message_check;
    int32_t ipc_control;
    int32_t asm_trace_level;
    int32_t db_nread_check;
    int32_t need_pre_load;
    uint16_t au_pre_load_num;
    int32_t xqstub_key;
    int32_t auto_rbl_time;
    uint16_t css_port;
    uint16_t asm_port;
    int32_t asm_trim;
    int32_t check_css_active;
    int32_t crash_check_opt_count;
    int32_t klt_relocate_maxtime;
    int32_t klt_restart_maxtime;
    int32_t max_rbl_power;
} xqdcr_cfg_sys_t;

XQ_API extern xqdcr_cfg_sys_t xqdcr_cfg_sys;

/* Reads path into the record: 0, the reader's code, -104 (no XQDCR_PATH or
 * XQDCR_SEQNO), -803 (a startup command of neither restart type); a failure leaves
 * the record cleared. */
XQ_API int32_t xqdcr_cfg_sys_init(xqenv* env, const char* path);
XQ_API void xqdcr_cfg_sys_destroy(void);
XQ_API int32_t xqdcr_cfg_sys_is_inited(void);
XQ_API xqdcr_cfg_sys_t* xqdcr_cfg_sys_get(void);
/* The reader's key callback (kind 21): 0, -802, -803. */
XQ_API int32_t xqdcr_cfg_add_value(const char* key, const char* value);
/* The value of key row (88..113) with its default while unset; 0xFFFFFFFF for rows
 * without an integer value. */
XQ_API uint32_t xqdcr_cfg_get_value(uint32_t key_row);
/* Rows 88, 89, 94, 95, 105; null for any other. */
XQ_API const char* xqdcr_cfg_get_str_value(uint32_t key_row);
/* 0 empty or naming both programs, 1 a program started directly with arguments,
 * 2 a service or the user's own command. */
XQ_API int32_t xqdcr_get_restart_type(const char* cmd);
XQ_API int32_t xqdcr_check_startup_arg(void);
XQ_API void xqdcr_db_restart_itvl_set(uint32_t seconds);
/* Writes the file's text into buf (4,096 bytes suffice); 0. */
XQ_API int32_t xqdcr_cfg_sys_write_to_rec(char* buf);
typedef int32_t (*xqdcr_init_fn)(void);
typedef void (*xqdcr_trace_fn)(uint32_t level);
/* Reads path, opens the registry through the host (slot 49), finds this node's
 * storage-server endpoint and connects to it. 0, 100 (no storage server in the
 * registry) or a code with its text in err_buf (512 bytes); *stage (may be null)
 * tells how far it came: 0 file, 1 registry, 2 storage server. */
XQ_API int32_t xqdcr_asm_env_init(xqenv* env, const char* path, int32_t opt1, int32_t opt2,
                                  xqdcr_init_fn init_low, xqdcr_init_fn init_high,
                                  xqdcr_trace_fn trace, uint8_t* stage, uint32_t* err_len,
                                  char* err_buf);
/* The comma list of at most 8 registry disks as real paths joined by ",". 0,
 * -11061 empty, -2401 a path that does not resolve, -6124 out too small, or the
 * list decoder's code. */
XQ_API int32_t xqdcr_cvt_dcr_real_path(const char* list, uint32_t size, char* out);
XQ_API int32_t xqdcr_get_svr_sema_path(xqenv* env, const char* svr_path, int32_t port, int32_t kind,
                                       const char* dcr_list, int32_t keep, uint32_t size,
                                       char* out);

/* ---- "xqdfs.ini": the storage nodes of the distributed file system ----
 * One process-wide record, dfs_cfg_sys (no lock: filled and unpacked by one thread
 * before others read it). */
#define DFS_FILE_NAME "xqdfs.ini"
#define DFS_MAX_NODES 3
#define DFS_HOST_MAX 64

typedef struct dfs_cfg_sys_t {
    uint16_t copy_num;
    uint32_t trace;
    uint32_t hb_interval;
    uint32_t switch_times;
    uint32_t switch_interval;
    uint32_t read_copy_num;
    uint16_t n_node;
    char hosts[DFS_MAX_NODES][DFS_HOST_MAX + 1];
    uint16_t ports[DFS_MAX_NODES];
} dfs_cfg_sys_t;

XQ_API extern dfs_cfg_sys_t dfs_cfg_sys;
/* Reads path (null: CONFIG_PATH/xqdfs.ini); without a node, LOCALHOST:3333. 0 or the
 * reader's code (the record is then cleared). */
XQ_API int32_t dfs_cfg_sys_init(const char* path);
XQ_API void dfs_cfg_sys_deinit(void);
XQ_API dfs_cfg_sys_t* dfs_cfg_sys_get(void);
/* The reader's callbacks (kind 23); caller is the record. */
XQ_API int32_t dfs_node_create(void* caller, const char* name);
XQ_API int32_t dfs_cfg_add_value(void* caller, const char* key, const char* value);
/* The packed form (22 bytes, then each host with its NUL and its port) into buf
 * (22 + 3 x 67 bytes suffice); its length, 0 without nodes. */
XQ_API uint16_t dfs_cfg_sys_pack(uint8_t* buf);
/* Takes a peer's packed form of len bytes: 0, or -803 with nothing changed for a
 * form past len, more than three nodes or a host over 64 characters. */
XQ_API int32_t dfs_cfg_sys_unpack(const uint8_t* bytes, uint32_t len);

/* ---- "xqcssm.ini": the cluster-synchronisation monitor (the caller's record) ---- */
#define CSSM_MAX_EPS 16
#define CSSM_HOST_MAX 64

typedef struct cssm_cfg_sys_t {
    int64_t oguid;
    char log_path[257];
    uint32_t log_interval;
    uint32_t log_file_size;
    uint32_t log_space_limit;
    uint32_t n_ep;
    char hosts[CSSM_MAX_EPS][CSSM_HOST_MAX + 1];
    uint32_t ports[CSSM_MAX_EPS];
    uint32_t message_check;
} cssm_cfg_sys_t;

/* 0, -7039 (no path), or the first code of reading or validation. */
XQ_API int32_t cssm_cfg_sys_init(xqenv* env, cssm_cfg_sys_t* sys, const char* path);
XQ_API int32_t cssm_cfg_sys_add_value(void* caller, const char* key, const char* value);
/* host: 129 bytes. A port that does not fit 16 bits, or 65535, is -803. */
XQ_API int32_t cssm_cfg_split_ip_port(const char* text, char* host, uint16_t* port);
XQ_API int32_t cssm_cfg_sys_validate(cssm_cfg_sys_t* sys);

/* ---- "xqthrd.ini": the server's 31 thread types bound to CPU ranges ----
 * Set up by one thread; the cursor of xqthd_cpu_cfg_find_seq_next moves without a
 * lock (two threads may get one CPU). */
#define XQTHD_N_TYPES 31

typedef struct xqthd_cpu_item {
    char name[129];
    int16_t first; /* -1 until bound */
    int16_t last;
    int16_t next;
} xqthd_cpu_item;

typedef struct xqthd_cpu_cfg_sys_t {
    xqthd_cpu_item* items; /* the 31 types in table order; looked up by name */
    uint16_t n_cpu;
} xqthd_cpu_cfg_sys_t;

XQ_API extern xqthd_cpu_cfg_sys_t xqthd_cpu_cfg_sys;
/* Reads path (null: CONFIG_PATH/xqthrd.ini). 0, -503, or the reader's code (the table
 * is then freed). */
XQ_API int32_t xqthd_cpu_cfg_sys_init(xqenv* env, const char* path);
XQ_API int32_t xqthd_cpu_cfg_add_value(const char* name, const char* value);
/* "[a,b]", "[a]" or "[]" into item; a last CPU past the machine's and a reversed range
 * are repaired with a warning. 0 or -803. */
XQ_API int32_t xqthd_cpu_cfg_set_seq_value(const char* value, xqthd_cpu_item* item);
XQ_API xqthd_cpu_item* xqthd_cpu_cfg_find_hash_node(const char* name);
/* The next CPU of the type in turn, 0xFFFF when binding is off or the type unbound. */
XQ_API uint16_t xqthd_cpu_cfg_find_seq_next(xqenv* env, const char* name);
XQ_API void xqthd_cpu_cfg_get_by_name(xqenv* env, const char* name, int16_t* first, int16_t* last);
XQ_API xqthd_cpu_cfg_sys_t* xqthd_cpu_cfg_sys_get(void);
XQ_API void xqthd_cpu_cfg_sys_destory(xqenv* env);

/* ---- "xqradius.ini": the RADIUS server ---- */
typedef struct radius_sys_t {
    int32_t loaded;
    char server[257];
    int32_t port;
    char secret[257];
} radius_sys_t;

XQ_API extern radius_sys_t g_radius_sys;
/* Reads CONFIG_PATH/xqradius.ini when it exists: 0 or the reader's code. */
XQ_API int32_t radius_cfg_sys_init(xqenv* env);
/* Texts of 257 characters or more are refused (-803). */
XQ_API int32_t radius_cfg_add_value(const char* key, const char* value);
/* number 0 server text, 1 port (an int32 at dst), 2 secret; texts REQUIRE 257 bytes.
 * -992 while nothing was loaded, -802 for another number. */
XQ_API int32_t radius_cfg_get_value(int32_t number, void* dst);

/* ---- "xqap.ini": the assistant service ---- */
typedef struct xqap_cfg_sys_t {
    uint32_t port;
    uint32_t log_flag;
    uint32_t log_size;
    uint32_t log_switch_mode;
    char path[257];
} xqap_cfg_sys_t;

XQ_API extern xqap_cfg_sys_t g_xqap_cfg_sys;
/* 0 (also without a path), -802 file missing, -103 a path not naming "xqap.ini", or
 * the reader's code. */
XQ_API int32_t xqap_cfg_init(xqenv* env, const char* path, uint32_t default_port);
XQ_API int32_t xqap_cfg_add_value(void* caller, const char* key, const char* value);
XQ_API xqap_cfg_sys_t* xqap_cfg_get_sys(void);
XQ_API uint32_t xqap_cfg_get_log_flag(void);
XQ_API uint32_t xqap_cfg_get_port_num(void);
XQ_API const char* xqap_cfg_get_xqap_ini(void);

/* ---- "mp.ini": up to nine MP instances ----
 * One process-wide record, mp_cfg_sys; mp_cfg_sys_get2 and mp_cfg_sys_refresh hold
 * the configuration lock (ini_enter) so the record is read and replaced whole. */
#define MP_FILE_NAME "mp.ini"
#define MP_MAX_INSTS 9
#define MP_NAME_MAX 128
#define MP_HOST_MAX 64

typedef struct mp_inst {
    char name[MP_NAME_MAX + 1];
    char host[MP_HOST_MAX + 1];
    uint16_t port;
} mp_inst;

typedef struct mp_cfg_sys_t {
    uint32_t reconn_timeout; /* 0xFFFFFFFE until given; a given 0 is 1 */
    uint16_t n_inst;
    mp_inst insts[MP_MAX_INSTS];
} mp_cfg_sys_t;

XQ_API extern mp_cfg_sys_t mp_cfg_sys;
/* Reads path (null: CONFIG_PATH/mp.ini): 0 or the reader's code. */
XQ_API int32_t mp_cfg_sys_init(xqenv* env, const char* path);
XQ_API int32_t mp_cfg_inst_create(const char* name, const char* file);
/* Hosts over 64 and names over 128 characters are refused (-803). */
XQ_API int32_t mp_cfg_add_value(const char* key, const char* value);
XQ_API void mp_cfg_inst_init(mp_inst* entry);
XQ_API mp_inst* mp_cfg_get_curr_inst(void);
/* 1 when text is a bracketed IPv6 address (copied without the brackets), else 0
 * (copied whole); dst gets at most size - 1 characters. */
XQ_API int32_t mp_cfg_ipv6_format(const char* text, uint32_t len, char* dst, uint32_t size);
XQ_API mp_inst* mp_cfg_get(uint16_t index);
XQ_API uint32_t mp_cfg_get_reconn_timeout(void);
XQ_API mp_inst* mp_cfg_find_by_name_ex(mp_cfg_sys_t* sys, const char* name, int32_t take_unnamed);
XQ_API mp_inst* mp_cfg_find_by_name(const char* name);
XQ_API mp_cfg_sys_t* mp_cfg_sys_get(void);
XQ_API void mp_cfg_sys_get2(xqenv* env, mp_cfg_sys_t* dst);
/* A tenth entry is not taken. */
XQ_API void mp_cfg_inst_create2(mp_cfg_sys_t* sys, const char* name, const char* host,
                                uint16_t port);
/* Replaces the record by src; write 1 rewrites CONFIG_PATH/mp.ini whole (-9728). */
XQ_API int32_t mp_cfg_sys_refresh(xqenv* env, const mp_cfg_sys_t* src, int32_t write);
/* The message form into out (6 + 9 x 199 bytes suffice); its length. */
XQ_API uint32_t mp_cfg_sys_encode(const mp_cfg_sys_t* sys, uint8_t* out);
/* A peer's form of len bytes: 0, or -803 with sys unchanged for a form past len,
 * more than nine entries or texts longer than their fields. */
XQ_API int32_t mp_cfg_sys_decode(mp_cfg_sys_t* sys, const uint8_t* in, uint32_t len);

/* ---- the multi-instance initialisation file (the creating tool's; one thread) ---- */
#define MINIT_NORMAL 0
#define MINIT_PRIMARY 1
#define MINIT_STANDBY 2

typedef struct minit_inst minit_inst;
struct minit_inst {
    char name[129]; /* upper case */
    char host[64];
    uint32_t lsnr_port; /* all ones until given */
    uint32_t mal_port;
    char db_path[257];
    uint16_t mpp_seqno; /* 0xFFFF until given */
    char arch_path[257];
    int16_t mode;
    char primary[129];
    minit_inst* prev;
    minit_inst* next;
    uint32_t n_standby;
    minit_inst* first_standby;
    minit_inst* last_standby;
    minit_inst* prev_standby;
    minit_inst* next_standby;
};

typedef struct minit_cfg_sys_t {
    int32_t extent_size;
    int32_t page_size;
    int32_t log_size;
    int32_t case_sensitive;
    int32_t unicode_flag;
    char db_name[129];
    char time_zone[257];
    int16_t tz_value;
    int32_t page_check;
    int32_t arch_file_size;
    uint32_t arch_space_limit;
    int32_t arch_hang_flag;
    int32_t ps_system;
    uint32_t n_inst;
    minit_inst* first;
    minit_inst* last;
} minit_cfg_sys_t;

XQ_API extern minit_cfg_sys_t minit_cfg_sys;
/* Reads, resolves and checks path: 0 or the first code (the list is then emptied). */
XQ_API int32_t minit_cfg_sys_init(xqenv* env, const char* path);
XQ_API int32_t minit_cfg_create(const char* name, void** cur);
/* Values that do not fit their fields are refused (-803). */
XQ_API int32_t minit_cfg_add_value(void* cur, const char* key, const char* value);
XQ_API int32_t minit_resolve_lst_stdbys(void);
XQ_API int32_t minit_cfg_sys_validate(void);
XQ_API minit_inst* minit_cfg_find_by_name(const char* name);
XQ_API void minit_cfg_sys_destroy(void);
XQ_API minit_cfg_sys_t* minit_cfg_sys_get(void);
XQ_API void minit_cfg_set_tz(int16_t value);

/* ---- the database creator's control file and path rules ----
 * The option record belongs to the creator (global_cfg_hook slot 17 hands it out,
 * slot 18 applies one option text); one thread. */
#define INIT_CTL_MAX_NODES 8
#define INIT_CTL_MAX_CTL 8
#define INIT_CTL_MAX_LOGS 16
#define INIT_CTL_OPT_MAX 1000

typedef struct init_ctl_node {
    char name[129];
    int32_t port;
    uint16_t node_no;
    char ini_path[257];
    char inst_path[257];
    int32_t n_log;
    char logs[INIT_CTL_MAX_LOGS][257];
    char mal_host[65];
    int32_t mal_port;
    char temp_path[257];
    char bak_path[257];
    char sqllog_path[257];
} init_ctl_node;

typedef struct init_ctl_opt {
    char db_name[129];
    char sys_path[257];
    char sep[2];
    char main_file[257];
    int32_t main_size;
    char roll_file[257];
    int32_t roll_size;
    char sys_file[257];
    int32_t sys_size;
    uint16_t n_ctl;
    char ctl_paths[INIT_CTL_MAX_CTL][257];
    int32_t host_opt1;
    uint8_t host_opt2;
    char huge_path[257];
    char dcr_path[257];
    uint16_t dcr_seqno; /* 255: not given */
    int32_t host_opt3, host_opt4, host_opt5;
    uint16_t host_opt6, host_opt7;
    uint8_t host_opt8, host_opt9;
    int16_t last_node; /* -1: none */
    init_ctl_node nodes[INIT_CTL_MAX_NODES];
    int32_t append_name;
    uint8_t from_ctl;
} init_ctl_opt;

XQ_API int32_t init_ctl_cfg_init(init_ctl_opt* rec);
/* err: 512 bytes. 0 or the reader's code with "invalid control file.\n" in err. */
XQ_API int32_t init_ctl_cfg_parse(xqenv* env, init_ctl_opt* rec, const char* path, char* err);
XQ_API int32_t init_ctl_node_create(const char* name);
XQ_API init_ctl_node* init_ctl_node_find_by_name(init_ctl_opt* rec, const char* name);
XQ_API int32_t init_ctl_cfg_add_value(xqenv* env, const char* key, const char* value);
/* Derives every default and applies the path rules: 0, -1 or -7039 with the reason in
 * err (512 bytes). */
XQ_API int32_t init_ctl_cfg_validate(xqenv* env, init_ctl_opt* rec, char* err);
XQ_API int32_t init_cfg_ctl_path_validate(init_ctl_opt* rec, char* err);
XQ_API int32_t init_cfg_inst_path_validate(xqenv* env, init_ctl_opt* rec, char* err);
XQ_API int32_t init_cfg_inst_log_path_validate(xqenv* env, init_ctl_opt* rec, int32_t index,
                                               char* err);
XQ_API int32_t init_cfg_inst_path_validate_low(init_ctl_opt* rec, int32_t index, char* err);
XQ_API int32_t init_cfg_validate_for_rac(init_ctl_opt* rec, char* err);
XQ_API int32_t init_cfg_create_parent_dir(const char* path, char* err);
XQ_API int32_t init_path_is_parent(const char* path, const char* dir);
XQ_API int32_t init_para_str_is_help(const char* arg);

XQ_EXTERN_C_END

#endif
