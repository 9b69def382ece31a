/* Watch processes: the monitor file "xqmonitor.ini" (read from a file through the
 * reader of the other files, kind 18, or from the text of a message), its watch
 * groups, watcher entries and monitor instances, and its validation.
 *
 * The caller owns the settings record and uses it from one thread; the inits zero
 * it and fill it, dwmon_cfg_sys_destroy frees the groups and instances hung on it. */
#ifndef XQ_CFG_WATCH_H
#define XQ_CFG_WATCH_H

#include <stdint.h>

#include "xq/export.h"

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
XQ_API int32_t dwmon_cfg_sys_init_by_msg(int32_t word, dwmon_cfg_sys* sys, const char* text, uint32_t len);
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
XQ_API int32_t dwmon_cfg_get_ip_port_str(const char* text, int16_t* count, char (*pieces)[DWMON_PATH_SIZE]);

XQ_EXTERN_C_END

#endif
