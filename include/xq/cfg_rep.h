/* Logical logs ("xqllog.ini") and replication ("xqrep.ini"): the models, their own
 * line readers, lookups, run-time changes and writers.
 *
 * Both models are process-wide records without an internal lock: the host
 * serialises access (for replication through rep_sys_enter / rep_sys_exit around
 * every call). Load order: timers and mail sites, then the logical log (entries
 * look up timers and instances), then replication (masters look up entries).
 * Writers build the whole file and replace it crash-safely. */
#ifndef XQ_CFG_REP_H
#define XQ_CFG_REP_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/hash.h"
#include "xq/os.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

#define LLOG_NAME_SIZE 129u
#define LLOG_PATH_SIZE 257u
#define LLOG_HASH_CELLS 1000u
#define REP_NAME_SIZE 129u
#define REP_HASH_CELLS 1000u

/* ================================================================ logical log */

typedef struct llog_cfg llog_cfg;
typedef struct llog_tab_info llog_tab_info;

typedef struct llog_remote {
    int16_t type; /* 0 SYNC, 1 ASYNC */
    char inst_name[LLOG_NAME_SIZE];
    int16_t seqno; /* mail-site sequence number of the instance */
    char timer_name[LLOG_NAME_SIZE];
} llog_remote;

/* One link between an entry and a table record; each side has its own list. */
typedef struct llog_link {
    void* item; /* the llog_tab_info (entry side) or the llog_cfg (table side) */
    struct llog_link* prev;
    struct llog_link* next;
} llog_link;

struct llog_cfg {
    int32_t id; /* -1: never remote */
    uint16_t remote_flag;
    char llog_path[LLOG_PATH_SIZE]; /* unique ignoring case */
    llog_remote* remote;
    int32_t tab_count;
    llog_link* tab_first;
    llog_link* tab_last;
    uint32_t space_limit; /* gigabytes; 0 in the file is 1 */
    int32_t has_wildcard;
    llog_cfg* prev;
    llog_cfg* next;
};

struct llog_tab_info {
    int32_t sch_id; /* -1: all */
    int32_t tab_id; /* -1: all */
    int32_t ref_count;
    llog_link* llog_first;
    llog_link* llog_last;
    llog_tab_info* hash_next;
};

struct llog_sys {
    hash_table* tab_hash;
    int32_t llog_count;
    llog_cfg* llog_first;
    llog_cfg* llog_last;
    char log_file[2][LLOG_PATH_SIZE];
    hash_table* aux_hash; /* the host's */
};

XQ_API extern struct llog_sys global_llog_sys;
XQ_API extern uint32_t global_llog_buf_size; /* 262,144 */
XQ_API extern uint32_t global_llog_page_size; /* 1,024 */

typedef struct llog_buf {
    uint8_t* start; /* page-aligned inside raw */
    uint8_t* raw;
    uint32_t used;
    uint32_t capacity;
} llog_buf;

XQ_API int32_t llog_sys_cfg_init(xqenv* env);
XQ_API void llog_sys_cfg_deinit(xqenv* env);
XQ_API struct llog_sys* llog_sys_get(void);
/* Reads CONFIG_PATH/xqllog.ini: 0, -140, -803, -503. */
XQ_API int32_t llog_sys_load_info(void);
XQ_API int32_t llog_sys_unload_info(void);
XQ_API int32_t llog_info_decode_line(const char* line);
XQ_API int32_t llog_tab_map_decode_line(const char* line);
XQ_API llog_cfg* llog_sys_find_llog(int32_t id);
XQ_API llog_tab_info* llog_sys_find_tab_info_by_tabid(int32_t sch_id, int32_t tab_id);
XQ_API llog_cfg* llog_cfg_create(int32_t id, const char* path, uint32_t space_limit,
                                 uint16_t remote_flag, const char* inst_name, const char* type,
                                 const char* timer_name);
/* 0, -803 (same id or path, an instance that is no mail site, a missing timer), -503. */
XQ_API int32_t llog_sys_add_llog_low(int32_t id, const char* path, uint32_t space_limit,
                                     uint16_t remote_flag, const char* inst_name, const char* type,
                                     const char* timer_name, llog_cfg** out);
XQ_API int32_t llog_sys_add_llog(int32_t id, const char* path, uint32_t space_limit,
                                 uint16_t remote_flag, const char* inst_name, const char* type,
                                 const char* timer_name, int32_t write_flag, llog_cfg** out);
XQ_API void llog_sys_remove_llog(int32_t id);
XQ_API int32_t llog_sys_del_llog(llog_cfg* llog, int32_t write_flag);
XQ_API void llog_cfg_destroy(llog_cfg** llog);
XQ_API int32_t llog_sys_add_tab_info_low(int32_t llog_id, int32_t sch_id, int32_t tab_id);
XQ_API int32_t llog_sys_add_tab_info(int32_t llog_id, int32_t sch_id, int32_t tab_id,
                                     int32_t write_flag);
XQ_API int32_t llog_sys_remove_tab_info(int32_t llog_id, int32_t sch_id, int32_t tab_id,
                                        int32_t write_flag);
XQ_API llog_tab_info* llog_tab_info_create(int32_t sch_id, int32_t tab_id, llog_cfg* llog);
XQ_API int32_t llog_tab_info_add_llog_ref(llog_tab_info* tab, llog_cfg* llog);
XQ_API void llog_tab_info_remove_llog(llog_tab_info** tab, llog_cfg* llog);
XQ_API void llog_remove_free_tab_info_node(llog_cfg* llog, llog_link* link);
/* 0, -503, -140 (cannot be created beside or in place), -4548. */
XQ_API int32_t llog_sys_write_to_file(void);
XQ_API llog_buf* llog_sys_buf_create(void);
/* Keeps the used bytes when the block grows. 0 or -503 (buffer unchanged). */
XQ_API int32_t llog_sys_buf_append_if_necessary(llog_buf* buf, uint32_t needed);
XQ_API void llog_sys_buf_free(llog_buf* buf);

/* ================================================================ replication */

typedef struct rep_master rep_master;
typedef struct rep_slave rep_slave;
typedef struct rep_tab_map rep_tab_map;
typedef struct rep_col_info rep_col_info;

struct rep_master {
    llog_cfg* llog; /* its id is the replication id */
    rep_master* prev;
    rep_master* next;
};

struct rep_col_info {
    uint32_t col_id;
    uint16_t sql_pl_type;
    uint16_t len;
    uint16_t prec;
    rep_col_info* prev;
    rep_col_info* next;
};

struct rep_tab_map {
    rep_tab_map* map_link;
    rep_tab_map* dst_link;
    int32_t rep_id;
    int32_t src_sch_id;
    int32_t src_tab_id;
    int32_t dst_sch_id; /* -1: any */
    int32_t dst_tab_id; /* -1: every table of the schema */
    int32_t readonly_mode;
    char src_sch_name[REP_NAME_SIZE];
    int32_t col_count;
    rep_col_info* col_first;
    rep_col_info* col_last;
    rep_tab_map* prev;
    rep_tab_map* next;
};

struct rep_slave {
    uint32_t rep_id;
    char master_inst_name[REP_NAME_SIZE];
    int16_t master_seqno;
    int32_t add_tick;
    int32_t map_count;
    rep_tab_map* map_first;
    rep_tab_map* map_last;
    rep_slave* prev;
    rep_slave* next;
};

struct rep_sys {
    char rps_inst_name[REP_NAME_SIZE];
    uint32_t master_count;
    rep_master* master_first;
    rep_master* master_last;
    hash_table* map_hash;
    hash_table* dst_hash;
    uint32_t slave_count;
    rep_slave* slave_first;
    rep_slave* slave_last;
    uint32_t readonly_check; /* the host's switch */
    os_mutex2 mutex;
    uint32_t n_all_tab_maps; /* maps with dst_tab_id -1 */
};

XQ_API extern struct rep_sys rep2_sys;

XQ_API int32_t rep_sys_cfg_init(xqenv* env);
XQ_API void rep_sys_cfg_deinit(xqenv* env);
XQ_API struct rep_sys* rep_sys_get(void);
XQ_API struct rep_sys* rep_sys_get_sys(void);
XQ_API void rep_sys_enter(void);
XQ_API void rep_sys_exit(void);
XQ_API int32_t rep_sys_is_open(void);
XQ_API int32_t rep_sys_validate(void);
/* Reads CONFIG_PATH/xqrep.ini into the model: 0, -140, -803, -503. */
XQ_API int32_t rep_sys_load_info(void);
XQ_API int32_t rep_sys_unload_info(void);
XQ_API int32_t rep_rps_inst_name_decode_line(const char* line);
XQ_API int32_t rep_master_info_decode_line(const char* line);
XQ_API int32_t rep_slave_info_decode_line(const char* line);
XQ_API int32_t rep_tab_map_decode_line(const char* line);
XQ_API int32_t rep_src_col_info_decode_line(const char* line);
XQ_API rep_slave* rep_sys_get_slave_by_id(uint32_t rep_id);
XQ_API rep_slave* rep_sys_find_slave_replication(uint32_t rep_id);
XQ_API rep_master* rep_sys_find_master_replication(int32_t id);
XQ_API rep_master* rep_sys_get_master_by_id(int32_t id);
XQ_API rep_tab_map* rep_sys_get_s_tab_map_by_id(int32_t rep_id, int32_t src_sch_id,
                                                int32_t src_tab_id, int32_t dst_sch_id,
                                                int32_t dst_tab_id);
XQ_API int32_t rep_sys_is_rep_dst_tab(int32_t tab_id);
XQ_API int32_t rep_sys_tab_is_readonly(int32_t tab_id, int32_t sch_id);
XQ_API uint32_t rep_tab_map_get_fold(const rep_tab_map* map);
/* Upper-cases text in place and stores it. */
XQ_API void rep_sys_set_rps_inst_name(char* text);
/* -803 for an id with no logical-log entry (its id could not be written back). */
XQ_API int32_t rep_sys_add_master_low(int32_t id);
XQ_API int32_t rep_sys_add_master(int32_t id, int32_t write_flag);
XQ_API int32_t rep_sys_remove_master(rep_master* master, int32_t write_flag);
/* Upper-cases master_inst_name in place. */
XQ_API int32_t rep_sys_add_slave_low(uint32_t rep_id, char* master_inst_name, int32_t add_tick);
XQ_API int32_t rep_sys_add_slave(uint32_t rep_id, char* master_inst_name, int32_t write_flag);
XQ_API int32_t rep_sys_remove_slave(rep_slave* slave, int32_t write_flag);
XQ_API rep_tab_map* rep_s_tab_map_create(int32_t rep_id, int32_t src_sch_id,
                                         const char* src_sch_name, int32_t src_tab_id,
                                         int32_t dst_sch_id, int32_t dst_tab_id,
                                         int32_t readonly_mode);
XQ_API int32_t rep_sys_add_tab_map_low(rep_tab_map* map);
XQ_API void rep_sys_remove_tab_map_low(rep_tab_map* map, rep_slave* slave);
XQ_API int32_t rep_sys_remove_tab_map(int32_t rep_id, int32_t src_sch_id, int32_t src_tab_id,
                                      int32_t dst_sch_id, int32_t dst_tab_id, int32_t write_flag);
XQ_API int32_t rep_sys_add_col_info_low(rep_tab_map* map, uint32_t col_id, uint16_t sql_pl_type,
                                        uint16_t len, uint16_t prec);
XQ_API void rep_s_tab_map_destroy(rep_tab_map** map);
XQ_API void rep_slave_destroy(rep_slave** slave);
XQ_API void rep_master_destroy(rep_master** master);
XQ_API void rep_sys_open_or_close_if_necessary(xqenv* env);
/* 0, -503, -140, -4548. */
XQ_API int32_t rep_sys_write_to_file(void);
XQ_API int32_t rep_s_tab_col_info_appare_before(const rep_tab_map* map);
XQ_API void rep_debug_record_open_file(void* ptr, uint32_t a, uint32_t b);
XQ_API void rep_debug_record_close_file(uint32_t a);
XQ_API void rep_debug_record_msg(void* ptr);

XQ_EXTERN_C_END

#endif
