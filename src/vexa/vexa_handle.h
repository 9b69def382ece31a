/* Handle records of the call interface: the header with the magic word, and the
 * parts of each record that allocation, release and diagnostics need. The
 * statement, descriptor, LOB, BFILE, object and connection contents beyond these
 * grow with their own work. */
#ifndef XQ_VEXA_HANDLE_H
#define XQ_VEXA_HANDLE_H

#include <stdint.h>

#include "vexa_diag.h"
#include "xq/comm.h"
#include "xq/os.h"
#include "xq/vexa_infra.h"
#include "vexa_msg_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

extern "C" {

#define VEXA_MAGIC_ENV 0x6EC730A9589CF1DAull
#define VEXA_MAGIC_CON 0x3165C89ACB408217ull
#define VEXA_MAGIC_STMT 0xCF88291D720A4403ull
#define VEXA_MAGIC_DESC 0x812CA6D8B12963B6ull
#define VEXA_MAGIC_LOB 0x7DCF59201BA85C72ull
#define VEXA_MAGIC_OBJ 0x4C149D3F4A513EF2ull
#define VEXA_MAGIC_OBJDESC 0x3B5F27683C902341ull
#define VEXA_MAGIC_BFILE 0x4CFF3A792388ECA2ull

/* Descriptor kinds (VEXA_DESC_IRD .. VEXA_DESC_EXPLICIT): xq/vexa_stmt.h. */

#define VEXA_STMT_POOL_MAX 15

/* Header operations on the first eight bytes of a record. An unknown kind writes
 * nothing and never tests valid. */
void hhead_set_magic(void* record, int16_t kind);
int32_t hhead_magic_valid(const void* record, int16_t kind);
void hhead_bzero(void* record);

/* The process-wide set of live handle records (guarded by its own lock): a record
 * is added when it is allocated and dropped before its memory is released, so that
 * testing a stale pointer never reads released memory. */
/* 0, or -1 when the set could not take the record (out of memory). */
int32_t vexa_hndl_register(void* record);
void vexa_hndl_unregister(void* record);
/* 1 when the record is live and holds the kind's magic word. */
int32_t vexa_hndl_valid(const void* record, int16_t kind);

typedef struct vhenv_t vhenv_t;
typedef struct vhcon_t vhcon_t;
typedef struct vhstmt_t vhstmt_t;
typedef struct vhdesc_t vhdesc_t;

struct vhenv_t {
    uint64_t magic;
    os_mutex2 mutex;
    uint32_t lang_id;
    uint32_t local_code;
    int32_t client_type;
    vexa_diag diag;
    uint32_t n_con;
    vhcon_t* con_first;
    vhcon_t* con_last;
    uint32_t n_pool_con;
    vhcon_t* pool_first;
    vhcon_t* pool_last;
};

/* Login identity of a server-information block, with what the STARTUP and LOGIN
 * answers report about the server and the session. */
typedef struct vexa_key_info {
    char host[66];
    uint16_t port;
    char user[129];
    char pwd[129];
    char radius_answer[129]; /* reply to a pending RADIUS challenge */
    uint8_t mpp_local;
    uint8_t cpr_type; /* COMPRESS_MSG choice: 0 off, 1 always, 2 large messages */
    uint8_t enc_kind;

    /* STARTUP answer */
    uint32_t encrypt_type; /* transport security kind, 0 none */
    uint8_t rs_bdta_flag;
    uint8_t new_clt_type;
    uint8_t ssl_security_level;
    uint32_t msgcpr_type;
    uint64_t svr_session_id;
    uint8_t challenge[129];
    uint16_t challenge_len;
    char svr_version[129];
    uint32_t svr_version_num;

    /* LOGIN answer */
    uint32_t max_data_len;
    uint32_t max_session;
    uint8_t ddl_auto_cmt;
    uint32_t iso_level;
    uint8_t read_only; /* session read-only flag a settings answer reported */
    uint8_t str_case_sensitive;
    uint8_t back_slash;
    uint16_t svr_mode; /* 0xFFFF until a LOGIN answer sets it */
    uint16_t svr_stat;
    uint8_t new_lob_flag;
    uint16_t pwd_life_remain;
    uint8_t klt_master;
    uint8_t llob_flag;
    uint8_t stdby_rstat;
    char instance_name[129];
    char cur_schema[129];
    char last_login_ip[65];
    char last_login_dt[33];
    uint32_t failed_login_attempts;
    uint32_t login_val2;
    uint32_t pwd_grace_time;
    char login_text40[41];
    char login_text128[129];
    char alt_user[129];
    uint8_t alt_user_flag;
} vexa_key_info;

/* The communication port followed by the login identity and the certificate and
 * UKEY texts of one server side. */
typedef struct vexa_con_svr_info {
    comm_port* port; /* none until login */
    vexa_key_info key;
    char login_cert[257];
    char ukey_name[257];
    char ukey_pin[129];
} vexa_con_svr_info;

/* One server of a connection's server list. */
typedef struct vexa_server_addr {
    char host[66];
    int16_t port;
    char suffix[17];
} vexa_server_addr;

/* The connection's server list: two addresses and marks inside the record, a heap
 * array (addresses, then one mark byte each) once it grows by 2. */
typedef struct vexa_con_svc {
    char svc_name[129];
    uint32_t n_svr;
    uint32_t capacity;
    vexa_server_addr* addrs;
    uint8_t* stats; /* 0 none, 1 failed */
    vexa_server_addr addr_in[2];
    uint8_t stat_in[2];
} vexa_con_svc;

struct dfm;
struct vexa_svc_private;
struct vexa_sync_tsk;

/* A doubly linked child list of a connection: count, first, last. */
typedef struct vexa_child_lst {
    uint32_t count;
    void* first;
    void* last;
} vexa_child_lst;

/* A message-buffer list: count, head, tail. */
typedef struct vexa_msgbuf_lst {
    uint32_t count;
    struct msgbuf* first;
    struct msgbuf* last;
} vexa_msgbuf_lst;

#define VEXA_DTFMT_N 5
#define VEXA_DTFMT_LEN 75

struct vhcon_t {
    uint64_t magic;
    vhenv_t* env;
    os_shared_mutex exch_mutex; /* held around each exchange */
    os_mutex2 mutex; /* child lists, statement pool, buffers, the area */
    uint8_t login;
    volatile uint8_t async;
    uint8_t rw_standby;
    uint8_t unix_socket; /* the connection runs over a unix socket */
    uint32_t lang_id;
    uint32_t lang_id2; /* second copy of the message language */
    uint32_t local_code;
    uint32_t svr_code; /* 0 until STARTUP reports it */
    uint32_t cnvt_req; /* request conversion mode (vexa_need_cnvt) */
    uint32_t cnvt_resp; /* answer conversion mode */
    vexa_diag diag;
    vexa_con_svr_info* svr[2]; /* primary, standby */
    int32_t cur_side; /* -1 none, 0 primary, 1 standby; atomic */
    uint8_t use_stmt_pool;
    uint8_t quote_replace;

    /* exchange state */
    uint8_t port_alive;
    uint64_t login_gen; /* logins and switch-overs; under the exchange lock */
    uint8_t switching;
    uint32_t os_auth; /* 0 none, 1 SYSDBA, 2 SYSSSO, 3 SYSAUDITOR, 4 AUTO, 5 USERS */
    uint8_t standby_sess;
    uint8_t pin_primary; /* every request goes to the primary */
    uint8_t lock_held;
    uint8_t redirect_pending;
    char redirect_target[129];
    uint8_t switch_to;
    vexa_server_addr switch_to_addr;
    uint8_t fe_mode;
    os_event2 switch_event; /* set while no switch-over runs */

    /* read/write separation */
    uint8_t rw_sep_on;
    uint32_t cur_percent; /* effective share of transactions kept on the primary */
    uint64_t rw_cnt[2]; /* transactions finished on primary, standby; atomic */
    int32_t rw_next_side; /* atomic */
    char stdby_host[65];
    int16_t stdby_port;
    uint16_t stdby_val;
    uint32_t n_sync_tsk;
    struct vexa_sync_tsk* sync_first;
    struct vexa_sync_tsk* sync_last;
    int32_t sync_thread; /* replaying thread, -1 none */
    os_event2 sync_event; /* set when no replay runs */

    /* server list and service */
    vexa_con_svc con_svc;
    uint16_t login_port; /* VSQL_ATTR_LOGIN_PORT */
    char svc_conf_path[245]; /* VSQL_ATTR_SVC_CONF_PATH */
    struct vexa_svc_private* svc_private;
    uint32_t radius_pending;
    uint32_t radius_pos;
    uint8_t async_pending;
    char svr_suffix[129];

    /* server option text: inline, or grown to the heap */
    char svr_opt_in[128];
    char* svr_opt;
    uint32_t svr_opt_cap;
    uint32_t svr_opt_len;

    /* transaction state */
    uint8_t svr_trx; /* set by an EXECUTE answer, cleared by commit/rollback */
    uint8_t autocommit;
    uint8_t no_open_trx;
    uint8_t xa_flag;
    uint32_t cursor_rollback; /* 1: a rollback resets every statement */
    uint32_t txn_isolation;
    uint32_t access_mode;
    uint32_t conn_timeout_attr; /* VSQL_ATTR_CONNECTION_TIMEOUT */
    uint8_t mpp_login;
    int64_t query_timeout;
    int64_t max_rows;

    /* STARTUP and LOGIN answers */
    uint16_t msg_ver;
    uint16_t cipher_suite_idx;
    uint8_t str_case_sensitive;
    uint8_t ukey_flag; /* hardware-key flag from the STARTUP build, 0 none */
    uint8_t ukey_cert_type;
    uint8_t ukey_kind;
    void* ukey_sess;
    void* ukey_key;
    uint8_t c2p;
    int16_t db_tz;
    uint32_t fetch_pack_sz;
    uint8_t digit_as_number;
    uint8_t ora_date_fmt;
    uint32_t rowid_max_hpno;
    uint32_t rowid_n_bits_epno;
    uint32_t rowid_n_bits_real;
    uint32_t rowid_max_epno;
    uint32_t svr_last_vals[3]; /* the last, second last and third last */
    uint8_t dtfmt_origin; /* 0 none, 1 the fixed set, 2 from the server */
    char dtfmt_str[VEXA_DTFMT_N][VEXA_DTFMT_LEN + 1];
    struct dfm* dtfmt[VEXA_DTFMT_N];
    os_rwlock dtfmt_lock; /* read-held around each conversion */
    char dec_grp[3]; /* decimal point, then group separator */
    char new_pwd[129]; /* USER_NEW_PWD */
    char app_name[129];
    char os_name[129];
    char host_name[129];

    /* server parameters, reset before every login */
    uint32_t compatible_mode;
    uint32_t svr_ini[3];

    /* settings: library, then service, then attributes */
    int16_t time_zone;
    uint32_t connect_timeout;
    uint8_t login_encrypt;
    uint8_t user_encrypt;
    uint16_t login_mode;
    int32_t ep_selection;
    int32_t auto_reconnect;
    uint64_t switch_times;
    uint64_t switch_interval;
    uint8_t dec2doub;
    uint8_t chr_chk;
    uint8_t chr_trunc;
    uint8_t login_klt_ctrl;
    int32_t tcp_ack_timeout;
    int32_t vchr_mxsz_desc;
    int32_t c2p_rebuild_mode;
    uint8_t msg_chk; /* MSG_VALIDATE */
    uint8_t prepare_opt;
    uint8_t ukey_login;
    uint8_t rw_separate;
    uint32_t rw_percent;
    uint32_t enable_udp;
    uint32_t protocol_type; /* 0 TCP, 1 reliable UDP, 2 IPC, 3 RDMA, 4 unix socket */
    uint32_t udp_trace_mode;
    char login_cert[257];
    char shake_crypto[129];
    /* SSL_PATH and SSL_PWD, read and written under vexa_login_ssl_get/set's lock */
    char ssl_path[257];
    char ssl_pwd[513];
    uint8_t tls;
    uint8_t compress_msg;
    int32_t* reconnect_errors;
    uint32_t n_reconnect_errors;
    uint8_t reconnect_errors_borrowed;
    char* server_option;
    uint8_t server_option_borrowed;
    void* zid_adapt; /* zone-id table of the service, none by default */

    /* message buffers: taken from the free list's tail, given back at its head */
    vexa_msgbuf_lst msg_free;
    vexa_msgbuf_lst msg_busy;
    msgbuf msg_local; /* kind 1, never freed before the record */

    vexa_child_lst stmts;
    vexa_child_lst stmt_pool;
    vexa_child_lst descs;
    vexa_child_lst objdescs;
    vexa_child_lst objs;
    vexa_child_lst lobs;
    vexa_child_lst bfiles;
    vhcon_t* prev;
    vhcon_t* next;
    vhcon_t* pool_prev;
    vhcon_t* pool_next;

    /* heap and its top mark of each date-format record (the model is dtfmt[k]),
     * and conversion settings that contexts copy */
    struct mem_heap* dtfmt_heap[VEXA_DTFMT_N];
    uint64_t dtfmt_mark[VEXA_DTFMT_N];
    uint8_t space_trunc; /* VSQL_ATTR_SPACE_TRUNC */
    uint8_t compat_flag; /* VSQL_ATTR_COMPATIBLE_MODE */
    uint8_t fnum2char_mode; /* copy of the library setting */
    uint8_t dec_with_zero; /* VSQL_ATTR_DEC_WITH_ZERO */
    uint8_t tcname_lower; /* VSQL_ATTR_TCNAME_LOWER */
};

/* A descriptor: the header fields that apply to all its records, then the chain of
 * record blocks. Records never move; rec_index maps record n to its address. */
struct vhdesc_t {
    uint64_t magic;
    int32_t kind;
    void* parent; /* the connection (explicit) or the statement (implicit) */
    uint64_t array_size;
    uint16_t* array_status_ptr;
    int64_t* bind_offset_ptr;
    uint64_t bind_type;
    uint64_t ind_bind_type;
    uint16_t count;
    uint64_t* rows_processed_ptr;
    int64_t* affect_rows_ptr;
    vexa_diag diag;
    uint16_t alloc;
    vexa_desc_rec_block* first_blk;
    vexa_desc_rec_block* last_blk;
    void** rec_index;
    uint32_t index_cap;
    vexa_desc_bookmark bookmark;
    os_mutex2 mutex; /* explicit only: the user list */
    vexa_child_lst users;
    vexa_child_lst users2; /* statements using it as APD only, beside another ARD */
    vhdesc_t* prev;
    vhdesc_t* next;
};

struct vexa_cursor;
struct vexa_cnvt_rowbuf;
struct vexa_c2p_info;
struct vexa_dyn_info;
struct vexa_add_batch;
struct vexa_batch_info;

/* A set-position or bulk insert or update suspended for data at execution: idle
 * while in_use is 0. The auxiliary statement is owned while in_use is 1. */
typedef struct vexa_bulk_op_info {
    uint8_t in_use;
    int16_t mode; /* 1 positioned, 2 by bookmark; -1 idle */
    int16_t op; /* 1 insert, 2 update; -1 idle */
    vhstmt_t* aux_stmt;
    char schema[VEXA_NAME_LEN + 1];
    char table[VEXA_NAME_LEN + 1];
    uint64_t rows_left;
    uint64_t row; /* within the rowset; UINT64_MAX idle */
    uint64_t saved_off; /* the cursor's rowset offset; UINT64_MAX none */
    uint64_t n_done;
    uint64_t n_ok;
    uint8_t error;
} vexa_bulk_op_info;

struct vhstmt_t {
    uint64_t magic;
    vexa_diag diag;
    vhcon_t* con;
    uint8_t usable;
    uint8_t svr_stmt; /* 1 while the statement exists on the primary server */
    uint32_t stmt_id; /* on the primary; 0xFFFFFFFF none */
    uint32_t stmt_id_stdby;
    uint8_t new_col_desc;
    uint8_t primary_only;
    char sql_in[VEXA_STMT_SQL_INLINE + 1];
    char* sql;
    uint32_t sql_cap;
    uint8_t from_cache;
    uint16_t cache_n_params;
    uint64_t cursor_type;
    uint64_t concurrency;
    uint64_t scrollable;
    uint64_t sensitivity;
    uint64_t auto_ipd;
    int64_t max_rows;
    uint64_t noscan;
    uint64_t query_timeout;
    uint64_t retrieve_data;
    uint64_t max_length;
    uint8_t metadata_id;
    uint32_t fetch_pack_sz;
    struct vexa_batch_info* batch; /* created by the first batch; none is empty */
    struct vexa_cnvt_rowbuf* rowbuf;
    struct vexa_c2p_info* c2p;
    uint8_t cursor_open;
    int32_t rs_side;
    uint8_t prepared_primary;
    uint8_t prepared_stdby;
    uint8_t no_more_results;
    uint8_t rs_updatable;
    uint32_t param_seq;
    uint64_t fetch_bookmark_ptr;
    uint64_t use_bookmarks;
    vhdesc_t imp_ipd;
    vhdesc_t imp_ird;
    vhdesc_t imp_apd;
    vhdesc_t imp_ard;
    vhdesc_t fe_ipd;
    vhdesc_t fe_apd;
    uint8_t descs_live; /* the six descriptors hold their magic words */
    uint8_t* fe_flag;
    uint32_t fe_flag_len;
    vhdesc_t* cur_apd;
    vhdesc_t* cur_ard;
    uint8_t svr_plan;
    uint8_t svr_lob;
    struct vexa_dyn_info* dyn;
    vexa_bulk_op_info bulk;
    struct vexa_cursor* cursor;
    char cursor_name[129];
    char cursor_name_stdby[129];
    uint8_t* out_params; /* one block of the allocation registry */
    uint32_t out_params_len; /* bytes of the kept output-parameter area */
    int64_t exec_rows; /* rows counted over the messages of one execution */
    vhstmt_t* pos_stmt;
    uint8_t out_stream;
    uint8_t reading_out;
    uint16_t stream_param;
    uint32_t cur_out_set;
    uint32_t n_out_sets;
    struct vexa_add_batch* add_batch;
    uint32_t call_state; /* calls inside, written atomically (vexa_stmt_call_enter) */
    uint8_t rs_form;
    int16_t blk_size;
    uint32_t local_code; /* SQL character set */
    uint8_t ign_bp_err;
    uint64_t bp_max_errs;
    uint8_t inner;
    uint8_t retry_ok;
    uint8_t quote_replace;
    uint8_t prepared_local;
    uint8_t executed;
    uint8_t cnvt_option;
    uint8_t async_enable;
    uint16_t async_op; /* pending asynchronous operation, 0 none */
    msgbuf* async_buf;
    /* special columns: cursor type, scrollable and sensitivity to put back once
     * its two stages have answered, and what the second stage is built from */
    uint64_t spc_saved[3];
    char spc_schema[129];
    char spc_table[129];
    uint16_t spc_scope;
    uint16_t spc_nullable;
    vhstmt_t* prev;
    vhstmt_t* next;
    vhstmt_t* pool_prev;
    vhstmt_t* pool_next;
    vhstmt_t* desc_prev; /* in the user list of an explicit descriptor */
    vhstmt_t* desc_next;
    /* in the second user list (users2) of the explicit descriptor that is the APD
     * while a different descriptor is the ARD */
    vhstmt_t* desc2_prev;
    vhstmt_t* desc2_next;
};

typedef struct vhloblctr_t {
    uint64_t magic;
    uint8_t valid; /* 1 once the locator holds a LOB value */
    vhcon_t* con;
    vexa_type_desc type; /* BLOB 12 or CLOB 19 of the column or parameter */
    uint64_t resume_pos;
    uint8_t len_known;
    int32_t svr_side; /* -1 until a value fills it */
    vexa_lob_info info;
    vexa_diag diag;
    struct vhloblctr_t* prev;
    struct vhloblctr_t* next;
} vhloblctr_t;

typedef struct vhbfile_t {
    uint64_t magic;
    vhcon_t* con;
    int32_t svr_side;
    vexa_diag diag;
    char dir[129];
    char file[257];
    uint32_t state;
    struct vhbfile_t* prev;
    struct vhbfile_t* next;
} vhbfile_t;

/* List of handles hanging below an object descriptor (children, bound objects). */
typedef struct vexa_obj_lst {
    int32_t count;
    void* first;
    void* last;
} vexa_obj_lst;

/* An object handle (kind 6). con is the connection at the top of the owner chain;
 * owner is the connection of an application handle, the parent object of a nested
 * one. Slots hold vexa_app_val entries in state 1, vexa_svr_val values, nested
 * objects or vexa_indtab_ent entries in state 2 (vexa_obj_int.h). */
typedef struct vhobj_t {
    uint64_t magic;
    vhcon_t* con;
    vexa_diag diag;
    struct vhobj_t* prev; /* the connection's object list */
    struct vhobj_t* next;
    os_mutex2 mutex;
    struct vhobjdesc_t* desc; /* bound descriptor, or null */
    const vexa_type_desc* type; /* null while unbound */
    uint8_t nested;
    uint16_t state; /* 0 no values, 1 set by the application, 2 read from the server */
    void* owner;
    int32_t svr_side;
    uint32_t n_slots;
    void** slots;
    uint8_t shared; /* slots point at values another object owns */
    vexa_obj_lst nodes; /* index-by pairs set by the application */
    struct vhobj_t* dprev; /* the bound descriptor's object list */
    struct vhobj_t* dnext;
} vhobj_t;

/* An object descriptor (kind 7). con is the connection; owner is the connection of
 * a top-level descriptor, the top-level descriptor of a child. */
typedef struct vhobjdesc_t {
    uint64_t magic;
    vhcon_t* con;
    vexa_diag diag;
    struct vhobjdesc_t* prev; /* the connection's list, or the top-level child list */
    struct vhobjdesc_t* next;
    os_mutex2 mutex;
    uint8_t child;
    void* owner;
    vexa_type_desc* type; /* &own_type, or a field type inside the top-level tree */
    uint8_t borrowed; /* the composite part below type is someone else's */
    vexa_obj_lst children;
    vexa_obj_lst objs;
    vexa_type_desc own_type;
} vhobjdesc_t;

/* Record memory through the library's allocation registry, registered live. */
void* vexa_hndl_alloc(size_t size, const char* file, int32_t line);
void vexa_hndl_free(void* record);

/* Appends / unlinks a child of a connection list; the caller holds the lock. The
 * link fields are passed by offset so one pair serves every child kind. */
void vexa_lst_append(vexa_child_lst* lst, void* item, size_t prev_off, size_t next_off);
void vexa_lst_unlink(vexa_child_lst* lst, void* item, size_t prev_off, size_t next_off);

/* Inner functions: the public ones trace around them. */
int32_t vexa_alloc_env_inner(vhenv_t** out);
int32_t vexa_alloc_con_inner(vhenv_t* env, vhcon_t** out);
int32_t vexa_alloc_stmt_inner(vhcon_t* con, vhstmt_t** out);
int32_t vexa_alloc_desc_inner(vhcon_t* con, vhdesc_t** out);
int32_t vexa_alloc_lob_locator_inner(vhcon_t* con, vhloblctr_t** out);
int32_t vexa_alloc_lob_locator_low(vhstmt_t* stmt, vhloblctr_t** out);
int32_t vexa_alloc_bfile_low(vhcon_t* con, vhbfile_t** out);
int32_t vexa_free_env_inner(vhenv_t* env);
int32_t vexa_free_con_inner(vhcon_t* con);
int32_t vexa_free_stmt_inner(vhstmt_t* stmt, int32_t may_pool);
int32_t vexa_free_desc_inner(vhdesc_t* desc);
int32_t vexa_free_lob_locator_low(vhloblctr_t* lob);
int32_t vexa_free_bfile_low(vhbfile_t* bfile);
int32_t vexa_end_tran_inner(int16_t kind, void* handle, int16_t completion);
int32_t vexa_get_explain_inner(vhstmt_t* stmt);

/* Environment set-up and release; 1, or 0 when its mutex cannot be made. */
int32_t vexa_init_env(vhenv_t* env);
void vexa_deinit_env(vhenv_t* env);
vexa_con_svr_info* vexa_alloc_con_svr_info(void);
void vexa_init_key_info(vexa_key_info* key);
/* Allocates a statement record and initialises it; null when memory is exhausted. */
vhstmt_t* vexa_alloc_stmt_low(vhcon_t* con);
/* Frees the statement on the server: side -1 both sides of a read/write-separated
 * connection, 0 or 1 that side only. 0 or -1 (diagnostic on the statement). */
int32_t vexa_free_svr_stmt(vhstmt_t* stmt, int32_t side);

/* ---- contents built by their own work; least forms here ---- */

/* Connection record set-up (0, or -1 with VEXA_E_INTERNAL on the environment) and release. */
int32_t vexa_init_con(vhenv_t* env, vhcon_t* con);
void vexa_deinit_con(vhcon_t* con);
/* Statement: cursor close and default cursor name (set-up, resets, clean-up and
 * the pending-call check are in xq/vexa_stmt.h). */
int32_t vexa_close_cursor_inner(vhstmt_t* stmt);
void vexa_create_default_cursorname(vhstmt_t* stmt);
/* The bodies of vexa_build_rowid, vexa_rowid_to_char and vexa_char_to_rowid. */
int32_t vexa_build_rowid_inner(void* con, int32_t node, int64_t table_id, uint64_t row,
                               uint8_t* buf, uint32_t buf_len, uint32_t* out_len);
int32_t vexa_rowid_to_char_inner(void* con, const uint8_t* rowid, uint32_t rowid_len, char* text,
                                 uint32_t text_len, uint32_t* out_len);
int32_t vexa_char_to_rowid_inner(void* con, const char* text, uint32_t text_len, uint8_t* buf,
                                 uint32_t buf_len, uint32_t* out_len);
/* Statement allocation on the server (STMT_ALLOCATE); VEXA_W_SUCCESS or a negative code
 * added to the connection's diagnostics. */
int32_t vexa_svr_alloc_stmt(vhcon_t* con, vhstmt_t* stmt);
/* Explicit descriptor set-up (1, or 0 with VEXA_E_INTERNAL added to diag) and release. */
int32_t vexa_init_desc_u(vhdesc_t* desc, vhcon_t* con, vexa_diag* diag, uint32_t lang,
                         uint32_t code);
void vexa_deinit_desc_u(vhdesc_t* desc);
/* LOB locator and BFILE set-up, ending with the magic word. */
void vexa_init_lob(vhcon_t* con, vhloblctr_t* lob);
void vexa_init_bfile(vhcon_t* con, vhbfile_t* bfile);
/* Releases what an object handle / object descriptor of a connection being logged
 * out or freed holds, and its record; the caller has taken it off the list. */
void vexa_release_obj(vhobj_t* obj);
void vexa_release_obj_desc(vhobjdesc_t* desc);
/* Takes the statement out of the user list of an explicit descriptor, through the
 * link pair the descriptor's role uses (the second while it is the APD beside a
 * different ARD); under the descriptor's mutex. */
void vexa_desc_leave_users(vhdesc_t* desc, vhstmt_t* stmt);
/* The number of the statement's current row (cursor position + 1): 0, or -1 when
 * no row is current. */
int32_t vexa_stmt_row_number(vhstmt_t* stmt, int64_t* out);
/* Transactions of one connection (public, traced by their own work). */
int32_t vexa_commit(void* con);
int32_t vexa_rollback(void* con);
}

#endif
