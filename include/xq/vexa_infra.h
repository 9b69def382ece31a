/* The call interface's infrastructure, for the product's other programs: the
 * loader, the ODBC driver, the utilities and the tests. An application does not
 * need it; what an application calls is in xqvexa.h, which this header includes.
 *
 * Here are the library's start-up counters and guards, the settings record's
 * accessors, the message dumps, the loader's and the other tools' requests
 * outside the statement calls, and the workers behind the positioned and bulk
 * operations. They are exported for those programs and keep the results of the
 * call interface (0, 1, -1 with a diagnostic record, -2, 100) unless a comment
 * says otherwise. */
#ifndef XQ_VEXA_INFRA_H
#define XQ_VEXA_INFRA_H

#include "xq/export.h"

#include <stdint.h>

#include "xqvexa.h"

XQ_EXTERN_C_BEGIN

/* ---- library start-up and tear-down ---- */

/* 0 when the library is up (bringing it up first when it is not), -1 when it
 * could not be brought up. */
XQ_API int32_t vexa_module_init(void);
/* vexa_deinit when the library is up; returns 0. */
XQ_API int32_t vexa_module_deinit(void);

/* The entry guard: at most one thread between _enter and _leave, the others wait
 * in 1 ms steps. */
XQ_API void vexa_init_enter(void);
XQ_API void vexa_init_leave(void);
/* Adds / subtracts one to the start-up reference count and returns the new value;
 * call only inside the entry guard. */
XQ_API int32_t vexa_init_n_fix_inc(void);
XQ_API int32_t vexa_init_n_fix_dec(void);
/* The initialised flag: 1 once start-up has completed, 0 before, after a failed
 * start-up and after tear-down. Written only inside the entry guard. */
XQ_API void vexa_mdl_set_initialized(uint8_t flag);
XQ_API uint8_t vexa_mdl_get_initialized(void);

/* Module mutex: library-wide attributes and the TCP detect start. */
XQ_API void vexa_module_svc_mutex_enter(void);
XQ_API void vexa_module_svc_mutex_exit(void);

/* ---- library settings ----
 * Plain accessors without a lock: written at start-up and by library-wide
 * attributes before the first environment exists, only read afterwards. */

XQ_API void vexa_mdl_set_compress_msg(uint8_t v);
XQ_API uint8_t vexa_mdl_get_compress_msg(void);
XQ_API void vexa_mdl_set_msgcpr_fun_id(uint8_t v);
XQ_API uint8_t vexa_mdl_get_msgcpr_fun_id(void);
XQ_API void vexa_mdl_set_switch_time(int64_t v);
XQ_API int64_t vexa_mdl_get_switch_time(void);
XQ_API void vexa_mdl_set_switch_intv(int64_t v);
XQ_API int64_t vexa_mdl_get_switch_intv(void);
XQ_API void vexa_mdl_set_login_encrypt(uint8_t v);
XQ_API uint8_t vexa_mdl_get_login_encrypt(void);
XQ_API void vexa_mdl_set_user_encrypt(uint8_t v);
XQ_API uint8_t vexa_mdl_get_user_encrypt(void);
XQ_API void vexa_mdl_set_langid(uint32_t v);
XQ_API uint32_t vexa_mdl_get_langid(void);
XQ_API void vexa_mdl_set_local_coding(uint32_t v);
XQ_API uint32_t vexa_mdl_get_local_coding(void);
XQ_API void vexa_mdl_set_tz(int16_t v);
XQ_API int16_t vexa_mdl_get_tz(void);
XQ_API void vexa_mdl_set_dec2doub(uint8_t v);
XQ_API uint8_t vexa_mdl_get_dec2doub(void);
XQ_API void vexa_mdl_set_chr_chk(uint8_t v);
XQ_API uint8_t vexa_mdl_get_chr_chk(void);
XQ_API void vexa_mdl_set_chr_trunc(uint8_t v);
XQ_API uint8_t vexa_mdl_get_chr_trunc(void);
XQ_API void vexa_mdl_set_login_mode(uint16_t v);
XQ_API uint16_t vexa_mdl_get_login_mode(void);
XQ_API void vexa_mdl_set_ep_selection(uint32_t v);
XQ_API uint32_t vexa_mdl_get_ep_selection(void);
XQ_API void vexa_mdl_set_auto_reconnect(uint32_t v);
XQ_API uint32_t vexa_mdl_get_auto_reconnect(void);
XQ_API void vexa_mdl_set_rw_sep(uint8_t v);
XQ_API uint8_t vexa_mdl_get_rw_sep(void);
XQ_API void vexa_mdl_set_rw_sep_percent(uint32_t v);
XQ_API uint32_t vexa_mdl_get_rw_sep_percent(void);
XQ_API void vexa_mdl_set_inet_type(uint32_t v);
XQ_API uint32_t vexa_mdl_get_inet_type(void);
XQ_API void vexa_mdl_set_enable_udp(uint32_t v);
XQ_API uint32_t vexa_mdl_get_enable_udp(void);
XQ_API void vexa_mdl_set_udp_trace_mode(uint32_t v);
XQ_API uint32_t vexa_mdl_get_udp_trace_mode(void);
XQ_API void vexa_mdl_set_udp_max_idle(uint32_t v);
XQ_API uint32_t vexa_mdl_get_udp_max_idle(void);
XQ_API void vexa_mdl_set_udp_btu_count(uint32_t v);
XQ_API uint32_t vexa_mdl_get_udp_btu_count(void);
XQ_API void vexa_mdl_set_connect_timeout(uint32_t v);
XQ_API uint32_t vexa_mdl_get_connect_timeout(void);
XQ_API void vexa_mdl_set_ipv6_zid_flag(uint32_t v);
XQ_API uint32_t vexa_mdl_get_ipv6_zid_flag(void);
/* Keeps at most the first 256 characters. */
XQ_API void vexa_mdl_set_login_cert(const char* v);
XQ_API const char* vexa_mdl_get_login_cert(void);
/* Keeps at most 128 characters. */
XQ_API void vexa_mdl_set_shake_crypto(const char* v);
XQ_API const char* vexa_mdl_get_shake_crypto(void);
XQ_API void vexa_mdl_set_login_klt_ctrl(uint8_t v);
XQ_API uint8_t vexa_mdl_get_login_klt_ctrl(void);
XQ_API void vexa_mdl_set_tcp_ack_timeout(uint32_t v);
XQ_API uint32_t vexa_mdl_get_tcp_ack_timeout(void);
XQ_API void vexa_mdl_set_prepare_opt(uint8_t v);
XQ_API uint8_t vexa_mdl_get_prepare_opt(void);
/* The record takes the array (os_malloc) over, freeing the one it held; the getter
 * lends it. */
XQ_API void vexa_mdl_set_reconnect_errors(int32_t* codes, uint32_t count);
XQ_API void vexa_mdl_get_reconnect_errors(int32_t** codes, uint32_t* count);
XQ_API void vexa_mdl_set_vchr_mxsz_desc(int32_t v);
XQ_API int32_t vexa_mdl_get_vchr_mxsz_desc(void);
XQ_API void vexa_mdl_set_c2p_rebuild_mode(int32_t v);
XQ_API int32_t vexa_mdl_get_c2p_rebuild_mode(void);
XQ_API void vexa_mdl_set_msg_chk(uint8_t v);
XQ_API uint8_t vexa_mdl_get_msg_chk(void);
/* Keeps at most 256 characters; the getter copies into dst (257 bytes). */
XQ_API void vexa_mdl_set_wallet_dir(const char* v);
XQ_API void vexa_mdl_get_wallet_dir(char* dst);
XQ_API void vexa_mdl_set_libssl_path(const char* v);
XQ_API const char* vexa_mdl_get_libssl_path(void);
XQ_API void vexa_mdl_set_tcp_detect(uint8_t v);
XQ_API uint8_t vexa_mdl_get_tcp_detect(void);
XQ_API void vexa_mdl_set_fnum2char_mode(uint8_t v);
XQ_API uint8_t vexa_mdl_get_fnum2char_mode(void);
XQ_API void vexa_mdl_set_detect_timeout(uint32_t v);
XQ_API uint32_t vexa_mdl_get_detect_timeout(void);
XQ_API void vexa_mdl_set_ukey_login(uint8_t v);
XQ_API uint8_t vexa_mdl_get_ukey_login(void);
XQ_API void vexa_mdl_set_tls(uint8_t v);
XQ_API uint8_t vexa_mdl_get_tls(void);
/* The record takes the text (os_malloc) over; the getter lends it. */
XQ_API void vexa_mdl_set_server_option(char* v);
XQ_API const char* vexa_mdl_get_server_option(void);
/* Stores the flag; 1 also sets the session-pool capacity to 20. */
XQ_API void vexa_mdl_set_use_sess_pool(uint8_t v);
/* Always 0: sessions are never pooled. */
XQ_API uint8_t vexa_mdl_get_use_sess_pool(void);
/* Stores only while the pooling flag is set. */
XQ_API void vexa_mdl_set_sess_cache_num(uint32_t v);
XQ_API uint32_t vexa_mdl_get_sess_cache_num(void);
XQ_API uint32_t vexa_mdl_get_sess_cache_cnt(void);
XQ_API void vexa_mdl_inc_sess_cache_cnt(void);
XQ_API void vexa_mdl_dec_sess_cache_cnt(void);
XQ_API void vexa_mdl_sess_pool_enter(void);
XQ_API void vexa_mdl_sess_pool_leave(void);
XQ_API void* vexa_mdl_get_sess_pool(void);

/* The modifiable flag: library-wide attributes are accepted while it is 1. */
XQ_API void vexa_mdl_set_can_modify(uint8_t v);
XQ_API uint8_t vexa_mdl_get_can_modify(void);
XQ_API const char* vexa_mdl_get_app_name(void);
XQ_API const char* vexa_mdl_get_os(void);

/* The service-name file as start-up found it: path (copied, at most 512
 * characters) and modification time. The getter copies the path into path (513
 * bytes) when it is not null. */
XQ_API void vexa_mdl_set_xqsvc_infos(const char* path, int64_t mtime);
XQ_API void vexa_mdl_get_xqsvc_infos(char* path, int64_t* mtime);

/* Parses an SSL_CONFIG value into the table of at most 64 login users. */
XQ_API void vexa_mdl_set_ssl(const char* text);
/* 1 with the key password (129 bytes) and certificate directory (257 bytes) of the
 * first entry whose user equals user ignoring case; 0 without one. */
XQ_API int32_t vexa_mdl_get_ssl_user(const char* user, char* pwd, char* path);

/* Remap lists of the service-name file (taken over with the list) and their
 * lookup by from-name ignoring case; null without a list or an entry. */
typedef struct conf_remap_lst conf_remap_lst;
typedef struct conf_remap_obj conf_remap_obj;
typedef struct conf_svc_node conf_svc_node;
XQ_API void vexa_mdl_set_address_remap_lst(conf_remap_lst* list);
XQ_API void vexa_mdl_set_user_remap_lst(conf_remap_lst* list);
XQ_API conf_remap_obj* vexa_mdl_get_address_remap_node(const char* name);
XQ_API conf_remap_obj* vexa_mdl_get_user_remap_node(const char* name);

/* The service nodes of the file, taken over (first node of the list). */
XQ_API void vexa_mdl_set_svc_name_lst(conf_svc_node* first, conf_svc_node* last, uint32_t count);
XQ_API conf_svc_node* vexa_mdl_get_svc_name_lst(void);

/* The library's OS environment record. */
typedef struct xqenv xqenv;
XQ_API xqenv* vexa_mdl_get_env(void);
/* The library's reliable-UDP record (a vioudp_sys, xq/comm.h) and TCP detect state. */
XQ_API void* vexa_mdl_get_udp_info(void);
XQ_API void* vexa_mdl_get_tcp_detect_info(void);

/* The next server-rotation value: a random start below 1000000, then + 1. */
XQ_API int32_t vexa_mdl_get_svc_ip_seed(void);

/* ---- message dumps ----
 * Append to "vexa_msg_trc.log" in the current directory (created with mode 0600).
 * The bodies of LOGIN and password-change messages are not written. */
XQ_API void vexa_trc_smsg(int32_t con_no, const void* data, int32_t len);
XQ_API void vexa_trc_rmsg(int64_t con_no, int32_t result);

/* A locator of the value the loader just wrote, from its LOB header (the whole
 * header of a value kept on the server); -70023 for none or one kept in row. */
XQ_API int32_t vexa_fill_loblctr(vhloblctr lob, const void* head);

/* ---- sessions ---- */

struct utl_uid_ext;
/* vexa_login with the extended login identity of ext (may be null), see xq/utl.h. */
XQ_API int32_t vexa_login2(vhcon con, const char* server, const char* user, const char* pwd,
                           const struct utl_uid_ext* ext);

/* The loader's requests below return 0, -1 with one record on the handle's
 * diagnostics (a client code, or the server's code and text), or -2 for a null
 * or wrong handle. Names are converted to the server's code page; one that does
 * not convert whole gives -70062 (schema, third name) or -70063 (table) and
 * nothing is sent. An answer body longer than the caller's buffer gives -70101
 * and nothing is copied. */
/* Marks a statement as the loader's own (its PREPARE and EXECUTE carry the inner
 * flag). */
XQ_API int32_t vexa_fldr_stmt_set_inner(vhstmt stmt, int32_t inner);
/* The LOB-format flag of the connection's server information into *flag (may be
 * null); no request. -70025 when not connected. */
XQ_API int32_t vexa_fldr_get_lob_flag(vhcon con, int32_t* flag);
/* The loader's table-description request for schema.table: the answer's column,
 * horizontal and vertical sub-table counts, its body copied into buf (buf_size
 * bytes) with its length, the huge type, hash kind and DPC mode, and the server's
 * message version (in: the one sent). */
XQ_API int32_t vexa_fldr_get_table_info(vhcon con, uint8_t first, const char* schema,
                                        const char* table, uint8_t second, uint16_t* n_cols,
                                        uint16_t* n_hsub, uint16_t* n_vsub, uint8_t* buf,
                                        uint32_t buf_size, uint32_t* body_len, int32_t* huge,
                                        int32_t* hash_kind, int32_t* dpc_mode,
                                        int16_t* msg_version);
/* The loader's index-list request for schema.table: the index count and the body
 * copied into buf with its length (the count is 0 on failure). */
XQ_API int32_t vexa_fldr_get_index_info(vhcon con, const char* schema, const char* table,
                                        uint8_t huge, uint8_t parallel, uint32_t index_option,
                                        uint32_t* n_index, uint8_t* buf, uint32_t buf_size,
                                        uint32_t* body_len);
/* The loader's site-information request for schema.table: the body copied into
 * buf followed by the u16 raft id; *body_len is the body + 2. */
XQ_API int32_t vexa_fldr_get_mpp_info(vhcon con, uint8_t first, const char* schema,
                                      const char* table, uint8_t lan_mode, uint8_t direction,
                                      uint8_t* buf, uint32_t buf_size, uint32_t* body_len);
/* The loader's column-description request for schema.table: the answer body in
 * buf (names converted to the client's code page when the code pages differ)
 * with its length, the column count and the DPC mode. 0, or -1 with a record. */
XQ_API int32_t vexa_fldr_get_col_info(vhcon con, const char* schema, const char* table,
                                      uint8_t* buf, uint32_t buf_size, uint32_t* body_len,
                                      uint16_t* n_cols, int32_t* dpc_mode);
/* The column-function request: names is the loader's block (u16 value, then a
 * u16 length and the schema name, a u16 length and the table name); the answer
 * body into buf with its length. */
XQ_API int32_t vexa_fldr_col_fun_info(vhcon con, const uint8_t* names, uint32_t names_len,
                                      uint8_t* buf, uint32_t buf_size, uint32_t* body_len);
/* Announces a load of schema.table: the ten load options and set_id, n_bldrs
 * travel in the request header, huge in bits 8-15 of the nompp word; third,
 * flag1 and flag3 follow the names. Only with index_blk (its first u32 counts
 * 9-byte entries) are the n_seq 6-byte entries of seq, the index block and
 * col_blk (its first u32 is its own length; may be null) sent. 0 or -1. */
XQ_API int32_t vexa_fldr_set(vhcon con, const char* schema, const char* table, uint32_t identity,
                             uint32_t gen_log, uint32_t sorted, uint32_t bdta_sz,
                             uint32_t index_opt, uint32_t nompp, uint32_t charset,
                             uint32_t blob_from_msg, uint32_t buffer_size, uint32_t buffer_num,
                             const char* third, uint16_t set_id, uint16_t n_bldrs, uint8_t flag1,
                             uint8_t huge, uint8_t flag3, uint16_t n_seq, const uint8_t* seq,
                             const uint8_t* index_blk, const uint8_t* col_blk);
/* Announces one sub-table of a huge table: as vexa_fldr_set without blocks; third
 * and flag are not sent. */
XQ_API int32_t vexa_fldr_set_huge_sub(vhcon con, const char* schema, const char* sub_table,
                                      uint32_t identity, uint32_t gen_log, uint32_t sorted,
                                      uint32_t bdta_sz, uint32_t index_opt, uint32_t nompp,
                                      uint32_t charset, uint32_t blob_from_msg,
                                      uint32_t buffer_size, uint32_t buffer_num, const char* third,
                                      uint16_t set_id, uint16_t n_bldrs, uint8_t flag);
/* Announces a load (or a huge sub-table) with the loader's prepared body. */
XQ_API int32_t vexa_fldr_nset(vhcon con, uint16_t msg_ver, const uint8_t* msg, uint32_t len);
XQ_API int32_t vexa_fldr_nset_huge_sub(vhcon con, uint16_t msg_ver, const uint8_t* msg,
                                       uint32_t len);
/* Sends prepared row data with the action id; act_id -1 with len 0 commits. */
XQ_API int32_t vexa_fldr_insert(vhcon con, int32_t act_id, const uint8_t* data, uint32_t len);
/* Sends the loader's complete message (header included, 4 spare bytes after it)
 * and reads the answer's SQL code: 0, or -1 with the server's code and text. */
XQ_API int32_t vexa_fldr_insert_direct(vhcon con, uint8_t* msg, uint32_t len);
/* Ends the server's load state with cmd: the answer's count (0 on failure) and
 * body into buf with its length; the connection then has no open transaction. */
XQ_API int32_t vexa_fldr_clear(vhcon con, uint32_t cmd, uint32_t* count, uint8_t* buf,
                               uint32_t buf_size, uint32_t* body_len);
/* Sets the identity value of schema.table. */
XQ_API int32_t vexa_fldr_fresh_identity(vhcon con, const char* schema, const char* table,
                                        int64_t value);
/* Sends one LOB piece of column col (names as given); head is the LOB data header
 * (21 bytes, 29 when its u32 length field at 9 is all ones) and receives the
 * stored value's header. -70025 when not connected. */
XQ_API int32_t vexa_fldr_put_lob(vhcon con, const char* schema, const char* table, uint16_t col,
                                 uint8_t* head, uint8_t flag, const uint8_t* data, uint32_t len);
/* Whether the statement's prepared INSERT qualifies for fast insert: *flag 1 or 0;
 * with 1 the names (129-byte areas, terminated) and the column numbers into cols,
 * whose room *n_cols gives on entry and which receives their count. */
XQ_API int32_t vexa_get_table_fast_insert_info(vhstmt stmt, int32_t* flag, char* schema,
                                               char* table, uint16_t* n_cols, uint16_t* cols);
/* Unloading: runs sql on the statement with its rows coming back as the server's
 * packed blocks of blk_size rows (-70023 without sql, -70027 with a cursor
 * open). */
XQ_API int32_t vexa_fldr_select(vhstmt stmt, const char* sql, int32_t blk_size);
/* The next packed block into buf (cap bytes) with its length in *len; 100 after
 * the last one; -503 with the needed length in *len when cap is smaller, the
 * block kept for the next call; -70026 without a cursor of vexa_fldr_select. */
XQ_API int32_t vexa_fldr_get_bdta(vhstmt stmt, uint8_t* buf, uint32_t cap, uint32_t* len);

/* 1 for the compatibility values 7 and 8, else 0. */
XQ_API int32_t vexa_is_oracle_client(int32_t compat);

/* Global (XA) transaction control: op and flags travel with the 140-byte id xid.
 * *xa_result receives the server's XA result (0 before sending); for the
 * recovery operation (5) the ids come as *n_ids blocks of 140 bytes in one block
 * of the OS heap in *ids (the caller frees it; null for none; both may be null
 * not to receive them). The result -9314 is an error whose text names the host
 * holding the transaction. Operation 7 with autocommit on gives -70091 and sends
 * nothing. The connection's global-transaction mark follows an XA result of 0:
 * set after a successful operation 7, cleared otherwise. */
XQ_API int32_t vexa_xa(vhcon con, uint32_t op, uint32_t flags, const uint8_t* xid,
                       int32_t* xa_result, uint32_t* n_ids, uint8_t** ids);
/* Database-link lookups: the whole answer (header and body) into buf with its
 * length; null names travel empty. */
XQ_API int32_t vexa_link_get_tv(vhcon con, const char* schema, const char* name, uint16_t value,
                                uint8_t* buf, uint32_t buf_size, uint32_t* len);
XQ_API int32_t vexa_link_get_proc(vhcon con, const char* schema, const char* name2,
                                  const char* name, uint16_t number, uint16_t value, uint8_t* buf,
                                  uint32_t buf_size, uint32_t* len);
/* The loader's interval request: the answer body into buf with its length. */
XQ_API int32_t vexa_fldr_interval(vhcon con, uint32_t a, uint32_t b, uint8_t flag, const char* text,
                                  uint32_t text_len, uint8_t* buf, uint32_t buf_size,
                                  uint32_t* len);
/* Raw I/O: operation op with data; the answer body into area (area_len bytes),
 * -70084 when it is longer. Operation 7 also sends area itself after the body. */
XQ_API int32_t vexa_rio(vhcon con, uint16_t op, const uint8_t* data, uint32_t data_len,
                        uint8_t* area, uint32_t area_len);
/* Subscription logs on a statement. The high 16 bits of option ask for zlib
 * compression (-8021 when zlib is not loaded). */
XQ_API int32_t vexa_set_subscribe_log(vhstmt stmt, uint32_t a, uint16_t b, uint64_t p1, uint64_t p2,
                                      uint64_t p3, uint64_t p4, uint32_t option, uint32_t c);
/* Clears the subscription; records go to the connection's diagnostics. */
XQ_API int32_t vexa_clear_subscribe_log(vhstmt stmt);
struct xqtime;
/* Reads log data into buf (cap bytes; for the single reader at an address that is
 * a multiple of 512, else -70084): its length, the four positions, the values at
 * answer header 52, 56 and 57, and the two times the data may end with
 * (*time_present 1 when the first is a real time). Every output but buf and
 * data_len may be null. */
XQ_API int32_t vexa_get_subscribe_log_orderly(vhstmt stmt, uint8_t* buf, uint32_t cap,
                                              uint32_t* data_len, uint64_t* pos4, uint32_t* v52,
                                              uint8_t* v56, uint32_t* v57, int32_t* time_present,
                                              struct xqtime* first, struct xqtime* second);
XQ_API int32_t vexa_get_subscribe_log_singlely(vhstmt stmt, uint16_t arg, uint8_t* buf,
                                               uint32_t cap, uint32_t* data_len, uint64_t* pos4,
                                               uint32_t* v52, uint8_t* v56, uint32_t* v57,
                                               int32_t* time_present, struct xqtime* first,
                                               struct xqtime* second);
/* The loader's exchange: msg (len bytes, 4 spare bytes after it) is sent as it
 * stands; the answer is received into *ans (at least ans_cap bytes on entry, a
 * block of the library environment's memory replacing it when larger, which the
 * caller frees with mem_free) and its length stored in *ans_len. Returns 70000 or
 * a negative client code. */
XQ_API int32_t vexa_msg_direct(vhcon con, uint8_t* msg, uint32_t len, uint8_t** ans,
                               uint32_t ans_cap, uint32_t* ans_len);

/* ---- positioned and bulk operations ---- */

/* The workers behind both (no trace, no handle check): rows row..row+n-1 of the
 * rowset on schema.table, n_ok the successful count to start from (callers pass
 * n). vexa_resume_exec_bulk_op goes on with a suspended insert or update after
 * its row's execution ended with rc. */
XQ_API int32_t vexa_bulk_insert(vhstmt stmt, int32_t mode, const char* schema, const char* table,
                                uint64_t row, uint64_t n, uint64_t n_ok);
XQ_API int32_t vexa_bulk_update(vhstmt stmt, int32_t mode, const char* schema, const char* table,
                                uint64_t row, uint64_t n, uint64_t n_ok);
XQ_API int32_t vexa_bulk_delete(vhstmt stmt, int32_t mode, const char* schema, const char* table,
                                uint64_t row, uint64_t n, uint64_t n_ok);
XQ_API int32_t vexa_resume_exec_bulk_op(vhstmt stmt, int32_t rc);

XQ_EXTERN_C_END

#endif
