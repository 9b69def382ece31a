/* Handle records of the call interface: the header with the magic word, and the
 * parts of each record that allocation, release and diagnostics need. The
 * statement, descriptor, LOB, BFILE, object and connection contents beyond these
 * grow with their own work. */
#ifndef XQ_VEXA_HANDLE_H
#define XQ_VEXA_HANDLE_H

#include <stdint.h>

#include "vexa_diag.h"
#include "xq/os.h"

extern "C" {

#define VEXA_MAGIC_ENV 0x6EC730A9589CF1DAull
#define VEXA_MAGIC_CON 0x3165C89ACB408217ull
#define VEXA_MAGIC_STMT 0xCF88291D720A4403ull
#define VEXA_MAGIC_DESC 0x812CA6D8B12963B6ull
#define VEXA_MAGIC_LOB 0x7DCF59201BA85C72ull
#define VEXA_MAGIC_OBJ 0x4C149D3F4A513EF2ull
#define VEXA_MAGIC_OBJDESC 0x3B5F27683C902341ull
#define VEXA_MAGIC_BFILE 0x4CFF3A792388ECA2ull

/* Descriptor kinds: 1 to 4 implicit (inside a statement), 5 explicit. */
#define VEXA_DESC_ARD 1
#define VEXA_DESC_APD 2
#define VEXA_DESC_IRD 3
#define VEXA_DESC_IPD 4
#define VEXA_DESC_EXPLICIT 5

#define VEXA_STMT_POOL_MAX 15

/* Header operations on the first eight bytes of a record. An unknown kind writes
 * nothing and never tests valid. */
void hhead_set_magic(void* record, int16_t kind);
int32_t hhead_magic_valid(const void* record, int16_t kind);
void hhead_bzero(void* record);

/* The process-wide set of live handle records (guarded by its own lock): a record
 * is added when it is allocated and dropped before its memory is released, so that
 * testing a stale pointer never reads released memory. */
void vexa_hndl_register(void* record);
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

/* Login identity of a server-information block. */
typedef struct vexa_key_info {
    char host[66];
    uint16_t port;
    uint16_t svr_mode; /* 0xFFFF until a LOGIN answer sets it */
    uint16_t svr_stat;
} vexa_key_info;

typedef struct vexa_con_svr_info {
    void* port; /* communication port, none until login */
    vexa_key_info key;
} vexa_con_svr_info;

/* A doubly linked child list of a connection: count, first, last. */
typedef struct vexa_child_lst {
    uint32_t count;
    void* first;
    void* last;
} vexa_child_lst;

struct vhcon_t {
    uint64_t magic;
    vhenv_t* env;
    os_shared_mutex exch_mutex; /* held around each exchange */
    os_mutex2 mutex;            /* child lists, statement pool, the area */
    uint8_t login;
    volatile uint8_t async;
    uint8_t rw_standby;
    uint8_t unix_socket; /* the connection runs over a unix socket */
    uint32_t lang_id;
    uint32_t local_code;
    vexa_diag diag;
    vexa_con_svr_info* svr[2]; /* primary, standby */
    int32_t cur_side;          /* -1 none, 0 primary, 1 standby; atomic */
    uint8_t use_stmt_pool;
    uint8_t quote_replace;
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
};

struct vhdesc_t {
    uint64_t magic;
    uint16_t kind;
    void* parent; /* the connection (explicit) or the statement (implicit) */
    vexa_diag diag;
    os_mutex2 mutex; /* explicit only: the user list */
    vexa_child_lst users;
    vhdesc_t* prev;
    vhdesc_t* next;
};

struct vhstmt_t {
    uint64_t magic;
    vexa_diag diag;
    vhcon_t* con;
    uint8_t svr_stmt; /* 1 while the statement exists on the server */
    uint32_t stmt_id;
    uint8_t cursor_open;
    char cursor_name[129];
    uint32_t local_code;
    uint8_t quote_replace;
    uint8_t async_op; /* pending asynchronous operation, 0 none */
    vhstmt_t* prev;
    vhstmt_t* next;
    vhstmt_t* pool_prev;
    vhstmt_t* pool_next;
    vhstmt_t* desc_prev; /* in the user list of an explicit descriptor */
    vhstmt_t* desc_next;
    vhdesc_t* cur_apd;
    vhdesc_t* cur_ard;
    vhdesc_t imp_ard;
    vhdesc_t imp_apd;
    vhdesc_t imp_ird;
    vhdesc_t imp_ipd;
};

typedef struct vhloblctr_t {
    uint64_t magic;
    vhcon_t* con;
    int32_t svr_side; /* -1 until a value fills it */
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

typedef struct vhobj_t {
    uint64_t magic;
    vhcon_t* con;
    vexa_diag diag;
    struct vhobj_t* prev;
    struct vhobj_t* next;
} vhobj_t;

typedef struct vhobjdesc_t {
    uint64_t magic;
    vhcon_t* con;
    vexa_diag diag;
    struct vhobjdesc_t* prev;
    struct vhobjdesc_t* next;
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

/* Connection record set-up (0, or -1 with -70106 on the environment) and release. */
int32_t vexa_init_con(vhenv_t* env, vhcon_t* con);
void vexa_deinit_con(vhcon_t* con);
/* Statement: set-up ending with the magic word, release of the record (magic word
 * cleared), reset for the pool (magic word cleared), pending-operation check (0, or
 * -1 with -70026), cursor close and run-time clear, default cursor name. */
void vexa_init_stmt(vhcon_t* con, vhstmt_t* stmt);
void vexa_free_stmt_low(vhstmt_t* stmt);
void vexa_reset_stmt_for_pool(vhstmt_t* stmt);
int32_t vexa_check_async(vhstmt_t* stmt, int32_t op);
int32_t vexa_close_cursor_inner(vhstmt_t* stmt);
void vexa_clear_stmt_rt_info(vhstmt_t* stmt);
void vexa_create_default_cursorname(vhstmt_t* stmt);
/* Statement allocation on the server (STMT_ALLOCATE); 70000 or a negative code
 * added to the connection's diagnostics. */
int32_t vexa_svr_alloc_stmt(vhcon_t* con, vhstmt_t* stmt);
/* Explicit descriptor set-up (1, or 0 with -70106 added to diag) and release. */
int32_t vexa_init_desc_u(vhdesc_t* desc, vhcon_t* con, vexa_diag* diag, uint32_t lang,
                         uint32_t code);
void vexa_deinit_desc_u(vhdesc_t* desc);
/* LOB locator and BFILE set-up, ending with the magic word. */
void vexa_init_lob(vhcon_t* con, vhloblctr_t* lob);
void vexa_init_bfile(vhcon_t* con, vhbfile_t* bfile);
/* Objects: allocation and release with their own checks. */
int32_t vexa_alloc_obj(vhcon_t* con, vhobj_t** out);
int32_t vexa_free_obj(vhobj_t* obj);
/* Transactions of one connection (public, traced by their own work). */
int32_t vexa_commit(void* con);
int32_t vexa_rollback(void* con);
}

#endif
