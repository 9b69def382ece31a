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

XQ_EXTERN_C_END

#endif
