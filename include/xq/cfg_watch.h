/* Watch processes: the monitor file "xqmonitor.ini" (read from a file through the
 * reader of the other files, kind 18, or from the text of a message), its watch
 * groups, watcher entries and monitor instances, and its validation.
 *
 * The caller owns the settings record and uses it from one thread; the inits zero
 * it and fill it, dwmon_cfg_sys_destroy frees the groups and instances hung on it. */
#ifndef XQ_CFG_WATCH_H
#define XQ_CFG_WATCH_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/cfg_arch.h"

XQ_EXTERN_C_BEGIN

#define DWMON_NAME_SIZE 17u
#define DWMON_HOST_SIZE 65u
#define DWMON_PATH_SIZE 257u
#define DWMON_USR_SIZE 129u
#define DWMON_MAX_ENTRY 33u
#define DWMON_MAX_ADDR 16u
#define DWMON_NET_ADDR 4u

typedef struct dwmon_dw_entry {
    uint32_t n_addr;
    char hosts[DWMON_MAX_ADDR][DWMON_HOST_SIZE];
    uint16_t ports[DWMON_MAX_ADDR];
    uint32_t priority; /* 1..8; 8 when none is given */
    char usr_names[DWMON_MAX_ADDR][DWMON_USR_SIZE];
} dwmon_dw_entry;

typedef struct dwmon_cfg_grp {
    char name[DWMON_NAME_SIZE];
    uint32_t inst_oguid;
    uint32_t n_entry;
    dwmon_dw_entry entries[DWMON_MAX_ENTRY];
    struct dwmon_cfg_grp* prev;
    struct dwmon_cfg_grp* next;
} dwmon_cfg_grp;

typedef struct dwmon_cfg_inst {
    char name[DWMON_NAME_SIZE];
    uint32_t inst_id;
    char host[DWMON_HOST_SIZE];
    uint16_t port;
    uint32_t vote_priority; /* 1 by default */
    struct dwmon_cfg_inst* prev;
    struct dwmon_cfg_inst* next;
} dwmon_cfg_inst;

typedef struct dwmon_cfg_sys {
    uint32_t dw_confirm;
    uint32_t message_check;
    uint32_t takeover_shutdown;
    char log_path[DWMON_PATH_SIZE];
    uint32_t log_interval;
    uint32_t log_file_size;
    uint32_t log_space_limit;
    uint32_t log_flag;
    uint16_t hb_interval;
    uint16_t bro_interval;
    uint32_t vote_interval; /* up to 3,600,000: 32 bits */
    uint16_t inst_num;
    uint32_t mon_id;
    uint32_t mon_mid;
    char wallet_location[DWMON_PATH_SIZE];
    char mon_name[129];
    uint32_t n_netcfg;
    char netcfg_hosts[DWMON_NET_ADDR][DWMON_HOST_SIZE];
    uint16_t netcfg_ports[DWMON_NET_ADDR];
    uint32_t n_netsvr;
    char netsvr_hosts[DWMON_NET_ADDR][DWMON_HOST_SIZE];
    uint16_t netsvr_ports[DWMON_NET_ADDR];
    uint32_t use_rdma;
    uint32_t max_send_wr;
    uint32_t max_recv_wr;
    uint32_t cq_mod;
    uint32_t max_blk_size;
    uint32_t max_inline_data;
    uint32_t n_grp;
    dwmon_cfg_grp* grp_first;
    dwmon_cfg_grp* grp_last;
    uint32_t n_inst;
    dwmon_cfg_inst* inst_first;
    dwmon_cfg_inst* inst_last;
} dwmon_cfg_sys;

/* 1 when name (trailing blanks cut in place) is a word of the monitor's commands. */
XQ_API int32_t dw2_check_include_key_str(char* name);

/* Reads and validates path into sys (ctx is not read): 0, -7039 (no path), -801,
 * -802, -803 or a lookup's code; a failure leaves no group or instance. */
XQ_API int32_t dwmon_cfg_sys_init(void* ctx, dwmon_cfg_sys* sys, const char* path);
/* The same form from len bytes of text. */
XQ_API int32_t dwmon_cfg_sys_init_by_msg(int32_t word, dwmon_cfg_sys* sys, const char* text,
                                         uint32_t len);
XQ_API void dwmon_cfg_sys_destroy(dwmon_cfg_sys* sys);
XQ_API int32_t dwmon_cfg_sys_validate(dwmon_cfg_sys* sys);
/* Reader callbacks (sys is the reader's object). path may be null. */
XQ_API int32_t dwmon_cfg_grp_create(void* sys, const char* name, void** grp, const char* path);
XQ_API int32_t dwmon_cfg_inst_create(void* sys, const char* name, void** inst, const char* path);
XQ_API int32_t dwmon_cfg_grp_add_value(void* sys, void* grp, const char* key, const char* value);
XQ_API int32_t dwmon_cfg_inst_add_value(void* sys, void* inst, const char* key, const char* value);
XQ_API void* dwmon_cfg_find_by_name(const dwmon_cfg_sys* sys, const char* name);
/* addr REQUIRES DWMON_PATH_SIZE bytes. 0 or -803. */
XQ_API int32_t dwmon_cfg_get_takeover_priority(const char* value, char* addr, int32_t* priority);
XQ_API int32_t dwmon_cfg_rdma_check(dwmon_cfg_sys* sys);
XQ_API int32_t dwmon_check_ip_port_exist(const dwmon_cfg_sys* sys, const char* host, uint16_t port);
XQ_API int32_t dwmon_cfg_conn_uid_check(char (*names)[DWMON_USR_SIZE], uint32_t n, int32_t* ids);
/* host REQUIRES DWMON_PATH_SIZE bytes. 0 or -803. */
XQ_API int32_t dwmon_cfg_split_ip_port(const char* text, char* host, int16_t* port);
/* pieces REQUIRES a 257-byte slot per piece. The number of pieces. */
XQ_API int32_t dwmon_cfg_get_ip_port_str(const char* text, int16_t* count,
                                         char (*pieces)[DWMON_PATH_SIZE]);

/* ================================================================ group monitor
 * "xqgrpmon.ini": one process-wide record `g_gmon_cfg_sys` (used by one thread at a
 * time under the caller's control), up to 128 groups and the group-monitor
 * instances (the dwmon_cfg_inst layout, GMON_INST_PORT in the port field). */

#define GMON_MAX_GRP 128u
#define GMON_MAX_ENTRY 33u
#define GMON_MAX_ADDR 8u
#define GMON_MAX_RAFT 9u
#define GMON_MSG_SIZE 256u

typedef struct gmon_dw_entry {
    uint32_t n_addr;
    char hosts[GMON_MAX_ADDR][DWMON_HOST_SIZE];
    uint16_t ports[GMON_MAX_ADDR];
    uint32_t priority;
    uint32_t ipv6[GMON_MAX_ADDR];
} gmon_dw_entry;

typedef struct gmon_cfg_grp {
    char name[DWMON_NAME_SIZE];
    uint32_t inst_oguid;
    uint32_t n_entry;
    gmon_dw_entry entries[GMON_MAX_ENTRY];
    char startup_cmd[DWMON_PATH_SIZE];
    char eff_cmd[512];
    uint16_t starts_monitor;
    char log_path[DWMON_PATH_SIZE];
    uint32_t mon_mid;
    uint16_t n_raft_port;
    uint16_t n_raft_prio;
    uint16_t raft_ports[GMON_MAX_RAFT];
    int32_t raft_prios[GMON_MAX_RAFT];
    struct gmon_cfg_grp* prev;
    struct gmon_cfg_grp* next;
} gmon_cfg_grp;

typedef struct gmon_cfg_sys {
    char log_path[DWMON_PATH_SIZE];
    char startup_cmd[DWMON_PATH_SIZE];
    uint32_t restart_interval; /* up to 86,400: 32 bits */
    uint32_t gmon_log_flag;
    uint32_t dw_confirm;
    uint32_t message_check;
    uint32_t takeover_shutdown;
    uint16_t hb_interval;
    uint16_t bro_interval;
    uint32_t vote_interval; /* up to 3,600,000: 32 bits */
    char wallet_location[DWMON_PATH_SIZE];
    uint32_t log_interval;
    uint32_t log_flag;
    uint32_t n_grp;
    gmon_cfg_grp* grp_first;
    gmon_cfg_grp* grp_last;
    uint16_t gmon_port;
    uint16_t inst_num;
    uint32_t mon_id;
    char mon_name[DWMON_NAME_SIZE];
    uint32_t log_file_size;
    uint32_t log_space_limit;
    uint32_t n_inst;
    dwmon_cfg_inst* inst_first;
    dwmon_cfg_inst* inst_last;
} gmon_cfg_sys;

XQ_API extern gmon_cfg_sys g_gmon_cfg_sys;

XQ_API gmon_cfg_sys* gmon_cfg_sys_get(void);
XQ_API uint32_t gmon_cfg_get_self_id(void);
/* Reads and validates path into g_gmon_cfg_sys: 0, -7039, -801, -802, -803. */
XQ_API int32_t gmon_cfg_sys_init(void* ctx, const char* path);
XQ_API void gmon_cfg_sys_destroy(gmon_cfg_sys* sys);
/* msg: GMON_MSG_SIZE bytes or null; with grp_only the group is made but not linked. */
XQ_API int32_t gmon_cfg_grp_create(void* sys, const char* name, void** grp, const char* path,
                                   char* msg, int32_t grp_only);
XQ_API int32_t gmon_cfg_inst_create(void* sys, const char* name, void** inst, const char* path);
XQ_API int32_t gmon_cfg_grp_add_value(void* sys, void* grp, const char* key, const char* value,
                                      char* msg, int32_t grp_only);
XQ_API int32_t gmon_cfg_inst_add_value(void* sys, void* inst, const char* key, const char* value);
XQ_API int32_t gmon_cfg_sys_validate(gmon_cfg_sys* sys, gmon_cfg_grp* grp, int32_t grp_only,
                                     char* msg);
XQ_API int32_t gmon_cfg_group_validate(gmon_cfg_sys* sys, gmon_cfg_grp* grp, int32_t grp_only,
                                       char* msg);
XQ_API int32_t gmon_cfg_inst_validate(gmon_cfg_sys* sys);
XQ_API int32_t gmon_cfg_port_check_conflict(gmon_cfg_sys* sys, gmon_cfg_grp* grp, uint32_t n_inst,
                                            const uint16_t* ports, char (*hosts)[DWMON_HOST_SIZE],
                                            char* msg);
/* ports and hosts REQUIRE room for every instance. */
XQ_API void gmon_cfg_inst_ip_arr_get(const gmon_cfg_sys* sys, uint32_t* count, uint16_t* ports,
                                     char (*hosts)[DWMON_HOST_SIZE]);
XQ_API int32_t gmon_cfg_cmd_str_validate(gmon_cfg_grp* grp);
XQ_API int32_t gmon_cfg_include_key_str(char* name);
XQ_API void* gmon_cfg_find_by_name(const gmon_cfg_sys* sys, const char* name);
XQ_API int32_t gmon_cfg_get_takeover_priority(const char* value, char* addr, int32_t* priority);
/* pieces REQUIRES 16 slots. */
XQ_API int32_t gmon_cfg_get_ip_port_str(const char* text, uint16_t* count,
                                        char (*pieces)[DWMON_PATH_SIZE]);
XQ_API int32_t gmon_cfg_split_ip_port(const char* text, char* host, uint16_t* port, int32_t* ipv6);
XQ_API int32_t gmon_cfg_split_port_str(const char* text, int16_t* count, uint16_t* ports);
XQ_API int32_t gmon_cfg_split_priority_str(const char* text, int16_t* count, int32_t* prios);
XQ_API int32_t gmon_check_ip_port_exist(const gmon_cfg_sys* sys, const char* host, uint16_t port);
XQ_API int32_t gmon_check_grp_ip_port_exist(const gmon_cfg_grp* grp, const char* host,
                                            uint16_t port);
/* The configuration as text into buf (cap bytes): 0, or -6124 when it does not fit. */
XQ_API int32_t gmon_cfg_sys_write_to_rec(char* buf, uint32_t cap);
/* key REQUIRES 129 bytes, value 513. 0, -1, -840, -803. */
XQ_API int32_t gmon_cfg_parse_key_value_str(const char* text, char* key, char* value,
                                            const char** rest);
/* msg GMON_MSG_SIZE bytes, shown 17 bytes. The list changes only when the whole
 * command is valid. */
XQ_API int32_t gmon_cfg_add_grp(gmon_cfg_grp** out, const char* text, const char* label, char* msg,
                                char* shown);
XQ_API int32_t gmon_cfg_grp_free(gmon_cfg_grp* grp);

/* ---- watcher file "xqwatcher.ini" ----
 * One process-wide record, dw2_cfg_sys, filled by dw2_cfg_sys_init and emptied by
 * dw2_cfg_sys_destroy; no lock of its own (start-up or the caller's serialisation).
 * Each group is bound to the instance it watches (that instance's "xq.ini", mail,
 * archive and network-service files) while the file is validated. */
#define DW2_MAX_GROUPS 8
#define DW2_NAME_MAX 16
#define DW2_MAX_USERS 128
#define DW2_MAX_REMOTE 128
#define DW2_MAX_DEST_GRPS 8
#define DW2_MAX_DESTS 16
#define DW2_OGUID_UNSET 0xFFFFFFFFu

typedef struct dw2_dest_grp {
    char names[DW2_MAX_DESTS][17];
    uint8_t n;
    char mal_host[DW2_MAX_DESTS][65];
    char mal_inst_host[DW2_MAX_DESTS][65];
    uint16_t dw_port[DW2_MAX_DESTS];
} dw2_dest_grp;

typedef struct dw2_group_cfg dw2_group_cfg;
struct dw2_group_cfg {
    char name[129];
    char inst_name[129];
    uint32_t inst_dw_port;
    uint32_t inst_port;
    uint32_t inst_oguid;
    uint16_t dw_type;
    uint16_t type_word; /* low byte DW_TYPE, bits 8-11 archive kind, 0x1000 MPP */
    uint16_t dw_mode;
    uint32_t inst_auto_restart;
    uint16_t starts_server;
    char inst_startup_cmd[257];
    char startup_cmd[514];
    uint32_t inst_service_ip_check;
    char service_ip[65];
    uint16_t inst_error_time;
    uint16_t dw_error_time;
    uint32_t inst_recover_time;
    uint32_t rlog_send_threshold;
    uint32_t rlog_apply_threshold;
    uint16_t dw_recover_mode;
    int32_t dw_reconnect;
    int32_t dw_failover_force;
    int32_t dw_suspend_check;
    uint32_t mal_dw_port;
    char mal_host[65];
    uint16_t n_remote;
    char remote_hosts[DW2_MAX_REMOTE][65];
    uint32_t remote_ports[DW2_MAX_REMOTE];
    char inst_ini[257];
    char dcr_ini[257];
    char system_path[257];
    char system_path2[257];
    uint16_t n_dest_grp;
    dw2_dest_grp dest_grps[DW2_MAX_DEST_GRPS];
    uint32_t dcs_port;
    uint16_t starts_dcs;
    char dcs_ini[257];
    char dcs_startup_cmd[257];
    char dcs_cmd[514];
    uint32_t dw_log_flag;
    uint16_t inst_restart_cnt;
    uint16_t usr_ids[DW2_MAX_USERS];
    char usr_names[DW2_MAX_USERS][129];
    uint16_t n_usr_id;
    uint16_t n_usr_name;
    uint16_t auto_mode_change;
    uint32_t mode_change_timeout;
    uint32_t dw_open_force_timeout;
    dw2_group_cfg* prev;
    dw2_group_cfg* next;
};

typedef struct dw2_cfg_sys_t {
    char path[257];
    char dw_name[129];
    uint16_t self_uid;
    uint32_t netsvr_flag;
    uint32_t n_grp;
    dw2_group_cfg* first;
    dw2_group_cfg* last;
} dw2_cfg_sys_t;

XQ_API extern dw2_cfg_sys_t dw2_cfg_sys;

XQ_API int32_t dw2_type_is_local(uint16_t word);
XQ_API int32_t dw2_type_is_global(uint16_t word);
XQ_API int32_t dw2_type_is_unknown(uint16_t word);
XQ_API int32_t dw2_type_is_realtime(uint16_t word);
XQ_API int32_t dw2_type_is_timely(uint16_t word);
XQ_API int32_t dw2_type_is_mpp(uint16_t word);
XQ_API void dw2_cfg_set_arch_type(uint16_t* word, uint16_t kind);
XQ_API void dw2_type_set_mpp(uint16_t* word, int32_t flag);
XQ_API const char* dw2_cfg_get_arch_type_name(uint16_t word);
XQ_API uint16_t dw2_cfg_get_type_by_name(const char* name);
XQ_API const char* dw2_cfg_get_type_name(uint16_t word);
XQ_API uint16_t dw2_cfg_get_dw_mode_by_name(const char* name);
XQ_API const char* dw2_cfg_get_mode_name(uint16_t mode);
XQ_API uint16_t dw2_cfg_get_mode_change_by_name(const char* name);
XQ_API const char* dw2_cfg_get_mode_change_str_by_stat(uint16_t stat);
/* Writes the list of mode-change names into buf (at least 96 bytes); its length. */
XQ_API uint16_t dw2_cfg_mode_change_str_make(char* buf);

XQ_API dw2_cfg_sys_t* dw2_cfg_sys_get(void);
XQ_API int32_t dw2_cfg_use_netsvr(void);
/* Reads and validates path (check 1 also binds every group to its instance). 0 or
 * -801, -802, -803, -104, -9422, -9429, a reader's or lookup's code; a failure
 * leaves no group. */
XQ_API int32_t dw2_cfg_sys_init(void* ctx, const char* path, int32_t check);
XQ_API void dw2_cfg_sys_destroy(void);
XQ_API dw2_group_cfg* dw2_cfg_find_by_name(const char* name);
/* The reader's section and key callbacks (kind 19). */
XQ_API int32_t dw2_group_cfg_create(const char* name, void** grp, const char* path);
XQ_API int32_t dw2_group_cfg_add_value(void* grp, const char* key, const char* value);
XQ_API int32_t dw2_cfg_set_info_by_ini(void* ctx, dw2_group_cfg* grp);
XQ_API int32_t dw2_set_tcp_conn_info(struct arch_cfg_sys* arch, dw2_group_cfg* grp,
                                     int32_t mpp_flag);
XQ_API int32_t dw2_cfg_set_dw_usr_id_arr(void);
XQ_API int32_t dw2_cfg_set_dw_usr_id_arr_low(dw2_group_cfg* grp);
XQ_API int32_t dw2_group_cfg_add_dw_usr_if_necessary(dw2_group_cfg* grp, uint16_t usr_id);
XQ_API void dw2_cfg_set_self_uid(uint16_t usr_id);
/* host: 65 bytes. */
XQ_API int32_t dw2_cfg_get_ip_port(const dw2_group_cfg* grp, const char* inst_name, char* host,
                                   uint16_t* port);

XQ_API int32_t dw2_cfg_sys_validate(void* ctx, int32_t check);
XQ_API int32_t dw2_cfg_group_validate(void* ctx, dw2_group_cfg* grp, int32_t check);
XQ_API int32_t dw2_cfg_cmd_str_validate(dw2_group_cfg* grp);
XQ_API int32_t dw2_cfg_dcs_cmd_str_validate(dw2_group_cfg* grp);
XQ_API int32_t dw2_cfg_check_alter(const char* key, const char* text, uint32_t value, int32_t* row,
                                   uint32_t* out);
XQ_API int32_t dw2_cfg_check_alter_for_dwmon(const char* key, const char* text, uint32_t value,
                                             int32_t* row, uint32_t* out);
/* Changes one key of a group and rewrites path whole (crash-safe). The file is
 * checked before anything changes: -2423 for a name without the "ini" extension,
 * -802 for a key the group does not store; msg (CFG_FAM_MSG_SIZE bytes) gets the
 * text. */
XQ_API int32_t dw2_cfg_alter(const char* path, const char* grp_name, const char* key,
                             uint32_t value, char* msg, int32_t mon_flag);
/* Appends one group's section to text; 0 or -503. */
XQ_API int32_t dw2_cfg_to_buf(arch_text* text, const dw2_group_cfg* grp);
XQ_API int32_t dw2_cfg_group_show_mon_conf(void* ctx, dw2_group_cfg* grp);
XQ_API int32_t dw2_cfg_sys_show_mon_conf(void* ctx);

XQ_EXTERN_C_END

#endif
