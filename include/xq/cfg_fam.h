/* Cluster and service configuration families: the trace-log settings and the
 * inter-node mail sites ("xqmal.ini").
 *
 * Trace-log settings: one process-wide record behind `global_tlog_cfg`, made by
 * the trace log when it starts and reloaded from TRC_LOG / TRC_LOG_MODULE on every
 * configuration change. It has no lock: a reload writes each changed field whole
 * (relaxed atomic stores), so a reader sees the old or the new value of each.
 *
 * Mail sites: the process-wide record `mal_cfg_sys` holds up to 2048 sites in
 * file order; a site's sequence number is its position, and sites never move, so
 * site pointers handed out stay valid until the table is cleared. Its mutex guards
 * the sites, `n_site`, `self` and `cfg_state`: lookups marked "locks" take it, the
 * `find` lookups, the validator and `mal_cfg_sys_add_low` expect the caller to
 * hold it, the getters and the `self` lookups read without it. The mutex is not
 * recursive: never call a locking operation while holding it. */
#ifndef XQ_CFG_FAM_H
#define XQ_CFG_FAM_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/os.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Room of a caller's message buffer: a message is cut to fit and never carries
 * its line end. */
#define CFG_FAM_MSG_SIZE 1024u

/* ================================================================ trace log */

#define TLOG_PATH_SIZE 257u

typedef struct tlog_cfg {
    char path[TLOG_PATH_SIZE]; /* directory of the trace files */
    uint32_t switch_mode; /* 0 never, 1 records, 2 megabytes, 3 minutes */
    uint32_t switch_limit;
    int32_t max_files; /* -1: no limit */
    uint32_t trc_flag;
    uint32_t asyn_flag;
    uint32_t tag_flag;
    uint32_t pos_flag;
    uint32_t all_flag; /* 1 when both module masks are 0xFFFF */
    uint64_t mdl_mask_all;
    uint64_t mdl_mask[2];
    uint64_t print_mask_all;
    uint64_t print_mask[2];
    uint32_t buf_limit_kb;
    uint32_t buf_size_kb;
    uint32_t n_buf;
} tlog_cfg;

/* Null outside the record's life; a null record means tracing is off. */
XQ_API extern tlog_cfg* global_tlog_cfg;

/* Makes the record (shared pool), fills the defaults and loads TRC_LOG and
 * TRC_LOG_MODULE. 0, or -503 with `global_tlog_cfg` left null. A second call
 * while a record exists reloads it and returns 0. */
XQ_API int32_t tlog_cfg_init(xqenv* env);
/* Clears the record and sets the defaults, the directory from the executable's
 * place ("<two levels up>/log/", or "../log" when the OS cannot tell it). */
XQ_API void tlog_cfg_set_default(tlog_cfg* cfg);
/* Reloads the record from the parameters and hands out, in this order, trc_flag,
 * path (REQUIRES TLOG_PATH_SIZE bytes), buf_size_kb, buf_limit_kb, n_buf,
 * asyn_flag, switch_mode, switch_limit, max_files; each may be null. Without a
 * record the outputs are left alone. The trace log's reload callback. */
XQ_API void tlog_cfg_load(xqenv* env, int32_t* trc_flag, char* path, int32_t* buf_size_kb,
                          int32_t* buf_limit_kb, uint16_t* n_buf, int32_t* asyn_flag,
                          int32_t* switch_mode, int32_t* switch_limit, int32_t* max_files);
/* A TRC_LOG value (switch mode x 4 + asynchronous x 2 + 1; even: off). */
XQ_API void tlog_cfg_decode_val(int32_t value, tlog_cfg* cfg);
/* A TRC_LOG_MODULE text: "class0" or "class0,class1", each a ':' list of kind
 * numbers or ALL. A null text gives masks of 0. */
XQ_API void tlog_cfg_decode_module(tlog_cfg* cfg, const char* text);
/* One ':' list: bit n mod 64 per number, 0xFFFF at once for ALL; blank, too long
 * (10 or more characters) and other tokens are skipped. */
XQ_API uint64_t tlog_cfg_decode_sub_module(const char* text);
XQ_API tlog_cfg* tlog_get_cfg(void);
/* Frees the record and nulls `global_tlog_cfg`; nothing without one. */
XQ_API void tlog_cfg_deinit(xqenv* env);

/* ================================================================ mail sites */

#define MAL_MAX_SITES 2048u
#define MAL_NAME_SIZE 129u
#define MAL_HOST_SIZE 65u
#define MAL_PATH_SIZE 257u
#define MAL_SEQNO_NONE 0xFFFFu
/* Room one site's section takes in the written file, at most. */
#define MAL_SECTION_MAX 2048u
/* Configuration-state tags. */
#define MAL_CFG_TAG_ADD 1u
#define MAL_CFG_TAG_NO_INST_PORT 4u /* own site may lack MAL_INST_PORT */

/* Key rows of the mail file in the key table of the other files. */
#define MAL_ROW_INST_NAME 0u
#define MAL_ROW_HOST 1u
#define MAL_ROW_PORT 2u
#define MAL_ROW_INST_HOST 8u
#define MAL_ROW_INST_PORT 9u
#define MAL_ROW_DW_PORT 18u
#define MAL_ROW_INST_DW_PORT 22u
#define MAL_ROW_LAST 26u

typedef struct mal_cfg {
    char mal_name[MAL_NAME_SIZE]; /* upper case, unique ignoring case */
    char mal_host[MAL_HOST_SIZE];
    uint16_t mal_port;
    char mal_inst_name[MAL_NAME_SIZE]; /* unique ignoring case */
    char mal_inst_host[MAL_HOST_SIZE]; /* or empty */
    uint16_t mal_inst_port;
    uint16_t mal_inst_dw_port;
    uint16_t mal_dw_port;
    uint16_t mal_link_magic;
    uint16_t mal_rdma_magic;
    uint16_t seqno; /* position in site_arr */
} mal_cfg;

struct mal_cfg_sys {
    os_mutex2 mutex;
    uint32_t cfg_state; /* 0 free, else the holder's tag */
    mal_cfg* self;
    uint16_t n_site;
    mal_cfg site_arr[MAL_MAX_SITES];
    uint32_t check_interval;
    uint32_t conn_fail_interval;
    uint32_t login_timeout;
    uint32_t uthr_flag;
    uint32_t combin_buf_size;
    uint32_t send_threshold;
    uint32_t check_timeout;
    char check_ip[MAL_HOST_SIZE];
    uint32_t sys_buf_size;
    uint32_t buf_size;
    uint32_t vpool_size;
    uint8_t compress_level;
    char temp_path[MAL_PATH_SIZE];
    uint32_t leak_check;
    uint8_t message_check;
    uint32_t msg_encrypt;
    uint32_t rdma_flag;
    uint32_t rdma_n_tsk;
    uint32_t print_flag;
    uint32_t magic_flag; /* 1 when the sites' MAL_LINK_MAGIC differ */
};

/* The process-wide mail system. */
XQ_API extern struct mal_cfg_sys mal_cfg_sys;

/* ---- start-up and tear-down */
/* Clears the record and creates its mutex; first of all operations. */
XQ_API void mal_cfg_sys_pre_init(void);
/* As pre_init with the system defaults, for a table built in memory; 0. */
XQ_API int32_t mal_cfg_sys_init_ex(xqenv* env);
/* The system fields' defaults (four from server parameters); sites untouched. */
XQ_API void mal_cfg_sys_set_def_ini(xqenv* env);
/* Reads path (null: CONFIG_PATH/xqmal.ini) when MAL_INI is set or the file exists,
 * then validates with check_self. 0; -994 on a read failure, or on a failed check
 * (the checker's code instead when msg is given, REQUIRES CFG_FAM_MSG_SIZE bytes).
 * A failure leaves an empty table with the defaults. No lock taken. */
XQ_API int32_t mal_cfg_sys_init(xqenv* env, const char* path, int32_t check_self, char* msg);
XQ_API void mal_cfg_sys_clear(void);
XQ_API void mal_cfg_sys_destroy(void);
XQ_API void mal_cfg_sys_enter(void);
XQ_API void mal_cfg_sys_exit(void);
XQ_API struct mal_cfg_sys* mal_cfg_sys_get(void);

/* ---- reader callbacks (file kind 1); sys null means `mal_cfg_sys` under its lock */
/* A section: 0 with *cur the new site, -840 bad name, -801 duplicate, -860 full. */
XQ_API int32_t mal_cfg_create(const char* name, void** cur, void* sys, const char* path);
/* One key line; cur may be null before the first section (system keys only, else
 * -104). 0, -801, -802, -803 or -104. */
XQ_API int32_t mal_cfg_add_value(void* sys, void* cur, const char* key, const char* value,
                                 const char* path);
/* Clears site and stores name upper-cased (at most 128 characters). */
XQ_API void mal_cfg_init(mal_cfg* site, const char* name);

/* ---- lookups (names and hosts compared ignoring case) */
XQ_API mal_cfg* mal_cfg_sys_find_mal(struct mal_cfg_sys* sys, const char* name);
XQ_API mal_cfg* mal_cfg_sys_find_inst(struct mal_cfg_sys* sys, const char* inst_name);
XQ_API mal_cfg* mal_cfg_sys_find_host_port(const char* host, uint16_t port);
/* Null for an empty host with port 0. */
XQ_API mal_cfg* mal_cfg_sys_find_inst_host_port(const char* inst_host, uint16_t inst_port);
/* These lock. */
XQ_API mal_cfg* mal_cfg_get_by_inst_name(const char* inst_name);
XQ_API uint16_t mal_cfg_get_seqno_by_inst_name(const char* inst_name);
XQ_API mal_cfg* mal_cfg_get_by_seqno(uint16_t seqno);
XQ_API const char* mal_cfg_get_inst_name_by_site(uint16_t seqno);
/* Outputs first 0 / empty, filled only for an existing site with port and host;
 * host and inst_host REQUIRE MAL_HOST_SIZE bytes; every output may be null. */
XQ_API void mal_cfg_get_info_by_seqno(uint16_t seqno, uint16_t* port, char* host, char* inst_host,
                                      uint16_t* link_magic, uint16_t* rdma_magic);
XQ_API mal_cfg* mal_cfg_get_by_host_name(const char* host, uint16_t port);
XQ_API uint16_t mal_cfg_get_seqno_by_mal_info(const char* host, uint16_t port);
XQ_API uint16_t mal_cfg_get_seqno_by_inst_info(const char* inst_host, uint16_t inst_port);
XQ_API int32_t mal_cfg_on_one_site(uint16_t seqno_a, uint16_t seqno_b);
/* These do not lock. */
/* 1 when the site's instance is this server's (INSTANCE_NAME, or "monitor" when
 * that is empty). */
XQ_API int32_t mal_cfg_is_self(const mal_cfg* site);
XQ_API mal_cfg* mal_cfg_get_self(void);
XQ_API uint16_t mal_cfg_get_self_seqno(void);
XQ_API const char* mal_cfg_get_self_inst_name(void);
XQ_API uint16_t mal_cfg_inst_dw_port_get(void);
XQ_API uint16_t mal_cfg_get_n_site(void);
/* Sequence numbers in order into arr (cap entries): self only with with_self,
 * mode 1 only sites with host and port. 0, or -523 when cap < n_site. */
XQ_API int32_t mal_cfg_get_site_arr(int32_t mode, int32_t with_self, uint16_t cap, uint16_t* count,
                                    uint16_t* arr);
XQ_API uint16_t mal_cfg_find_pos_by_site(uint16_t count, const uint16_t* arr, uint16_t seqno);
/* 1 when every field but mal_rdma_magic is equal (texts ignoring case). */
XQ_API int32_t mal_cfg_cmp(const mal_cfg* a, const mal_cfg* b);

/* ---- system fields (no lock) */
XQ_API uint32_t mal_cfg_get_check_interval(void);
XQ_API uint32_t mal_cfg_get_conn_fail_interval(void);
XQ_API uint32_t mal_cfg_get_login_timeout(void);
XQ_API uint32_t mal_cfg_get_combin_buf_size(void);
XQ_API uint32_t mal_cfg_get_send_threshold(void);
XQ_API uint32_t mal_cfg_get_check_timeout(void);
XQ_API uint32_t mal_cfg_get_buf_size(void);
XQ_API uint32_t mal_cfg_get_sys_buf_size(void);
XQ_API uint32_t mal_cfg_get_vpool_size(void);
XQ_API uint8_t mal_cfg_get_compress_level(void);
XQ_API uint8_t mal_cfg_get_message_check(void);
XQ_API uint32_t mal_cfg_get_mal_msg_encrypt(void);
XQ_API uint32_t mal_cfg_get_leak_check(void);
XQ_API void mal_cfg_set_leak_check(uint32_t value);
XQ_API uint32_t mal_cfg_use_rdma(void);
XQ_API void mal_cfg_set_rdma_flag(uint32_t value);
XQ_API uint32_t mal_cfg_rdma_n_tsk(void);
XQ_API void mal_cfg_set_rdma_n_tsk(uint32_t value);
XQ_API uint32_t mal_cfg_get_print_flag(void);
XQ_API void mal_cfg_set_print_flag(uint32_t value);
XQ_API uint32_t mal_cfg_sys_get_magic_flag(void);
XQ_API char* mal_cfg_get_tmp_path(void);
/* REQUIRES buf of MAL_HOST_SIZE bytes. */
XQ_API void mal_cfg_get_check_ip(char* buf);
/* Eighteen values under the lock, in this order; each may be null. temp_path
 * REQUIRES MAL_PATH_SIZE bytes, check_ip MAL_HOST_SIZE. */
XQ_API void mal_cfg_sys_info_get(
    uint32_t* check_interval, uint32_t* conn_fail_interval, int32_t* compress_level,
    uint32_t* buf_size, uint32_t* sys_buf_size, uint32_t* vpool_size, uint32_t* combin_buf_size,
    uint32_t* send_threshold, char* temp_path, uint32_t* check_timeout, char* check_ip,
    uint32_t* send_threshold2, uint32_t* leak_check, uint32_t* login_timeout,
    uint32_t* combin_buf_size2, uint8_t* message_check, uint32_t* msg_encrypt, uint32_t* rdma_flag);

/* ---- validation (caller holds the lock, or start-up) */
/* fname names the file in the messages; msg (CFG_FAM_MSG_SIZE bytes) or null.
 * 0 or the first failure's code. May set DW_PORT and fill ports and hosts. */
XQ_API int32_t mal_cfg_sys_validate(xqenv* env, int32_t check_self, const char* fname, char* msg);
/* The ports of one site against each other (and DW_PORT on the own site): 0 or -803. */
XQ_API int32_t mal_cfg_check_has_same_port(xqenv* env, const mal_cfg* site, const char* fname);
/* 1 when port equals one of the site's four ports. */
XQ_API int32_t mal_cfg_has_same_port_in_cfg(uint16_t port, const mal_cfg* site);

/* ---- configuration state */
XQ_API int32_t mal_cfg_try_config(uint32_t tag); /* 0 or -861 */
XQ_API int32_t mal_cfg_reset_config(uint32_t tag); /* 0 or -9564 */
XQ_API int32_t mal_cfg_in_config(void); /* locks */
XQ_API int32_t mal_cfg_in_config_low(uint32_t tag);

/* ---- run-time changes; msg (CFG_FAM_MSG_SIZE bytes) or null gets the reason */
/* Appends a checked site under the state tag, validates, and with write_flag
 * rewrites the file in dir (null: CONFIG_PATH). A refused or invalid site leaves
 * the table as it was, and so does a failed write, which returns its code.
 * The caller holds the lock. inst_host null or empty with inst_port 0: none. */
XQ_API int32_t mal_cfg_sys_add_low(xqenv* env, const char* name, const char* inst_name,
                                   const char* host, int32_t port, const char* inst_host,
                                   int32_t inst_port, const char* dir, int32_t dw_port,
                                   int32_t link_magic, int32_t inst_dw_port, uint32_t tag,
                                   int32_t write_flag, char* msg);
/* Locks; tag 1, writing on. */
XQ_API int32_t mal_cfg_sys_add(xqenv* env, const char* name, const char* inst_name,
                               const char* host, int32_t port, const char* inst_host,
                               int32_t inst_port, const char* dir, int32_t dw_port,
                               int32_t link_magic, int32_t inst_dw_port, char* msg);
/* 1 when the name, trimmed, is not empty and holds no '[' or ']'. */
XQ_API int32_t mal_cfg_mal_check_name(const char* name);
/* Locks; appends without validation or writing: 0, -803, -860, -863, -864, -865. */
XQ_API int32_t mal_cfg_sys_add_ex(const char* name, const char* inst_name, const char* host,
                                  uint16_t port);
/* Locks; removes the last site when it is the one named (name and instance name)
 * and rewrites the file: 0, -803, -867, -868, -836 (not the last site), or the
 * writer's code with the site kept. */
XQ_API int32_t mal_cfg_sys_del(const char* name, const char* inst_name, const char* dir);
/* Lock; fill in a port (rows 9, 18, 22) / the instance host (row 8) of a site,
 * validate, undo on failure, then rewrite the file in CONFIG_PATH. */
XQ_API int32_t mal_cfg_modify_int(xqenv* env, const char* inst_name, uint32_t row, int32_t value);
XQ_API int32_t mal_cfg_modify_str(xqenv* env, const char* inst_name, uint32_t row,
                                  const char* text);
/* mode 1 fills in (an already set value gives -836), mode 0 restores. */
XQ_API int32_t mal_cfg_set_by_index_int(xqenv* env, mal_cfg* site, uint32_t row, int32_t value,
                                        int32_t mode, int32_t* old_value);
/* REQUIRES old_text of MAL_HOST_SIZE bytes when given. */
XQ_API int32_t mal_cfg_set_by_index_str(xqenv* env, mal_cfg* site, uint32_t row, const char* text,
                                        int32_t mode, char* old_text);

/* ---- writing */
/* Writes the site's section at buf (REQUIRES MAL_SECTION_MAX bytes) and returns
 * its length, so that sections append one after the other. */
XQ_API uint32_t mal_cfg_to_buf(char* buf, const mal_cfg* site);
/* Replaces dir/xqmal.ini (null: CONFIG_PATH) with the whole table. 0, -503,
 * -4552 (path too long), -7014, -140, -4548. */
XQ_API int32_t mal_cfg_write_to_file(const char* dir);
/* Replaces the existing file at path with the header and the sections only.
 * 0, -503, -140 (missing or cannot be opened), -4548. */
XQ_API int32_t mal_cfg_write_to_file_with_name(const char* path);

XQ_EXTERN_C_END

#endif
