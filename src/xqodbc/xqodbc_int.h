// The driver's records and the helpers its entry points share. The ODBC types come
// from the driver manager's headers, read with default visibility so that the
// entry points defined against them are the library's exports.
#ifndef XQ_XQODBC_INT_H
#define XQ_XQODBC_INT_H

#pragma GCC visibility push(default)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#pragma GCC visibility pop

#include <pthread.h>
#include <stdint.h>

#include "xq/imem.h"
#include "xq/os.h"
#include "xq/ucvt.h"
#include "xqodbc.h"
#include "xqvexa.h"
#include "xq/vexa_infra.h"

extern "C" {

// Driver codes of the SQLSTATE table.
enum {
    XQODBC_W_OPTION_CHANGED = 71001,
    XQODBC_W_TRUNCATED = 71003,
    XQODBC_W_BAD_CONNSTR_ATTR = 71005,
    XQODBC_E_NO_MEMORY = -71001,
    XQODBC_E_ATTR_VALUE = -71002,
    XQODBC_E_NOT_IMPLEMENTED = -71003,
    XQODBC_E_ATTR = -71004,
    XQODBC_E_READONLY = -71005,
    XQODBC_E_NO_DSN = -71006,
    XQODBC_E_LENGTH = -71007,
    XQODBC_E_NEED_INFO = -71008,
    XQODBC_E_FILEDSN = -71009,
    XQODBC_E_C_TYPE = -71010,
    XQODBC_E_NULL_POINTER = -71011,
    XQODBC_E_NOT_CONNECTED = -71012,
    XQODBC_E_COMPLETION = -71015,
    XQODBC_E_CON_IN_USE = -71016,
    XQODBC_E_CURSOR_NAME = -71017,
    XQODBC_E_DESC_INCONSISTENT = -71018,
    XQODBC_E_TRX_ACTIVE = -71019,
    XQODBC_E_FAST_INSERT = -71020,
    XQODBC_E_FAST_INSERT_CHANGED = -71021,
    XQODBC_E_DESC_INDEX = -71022,
    XQODBC_E_INTERNAL = -71023,
};

#define DDIAG_MSG_SIZE 1025

typedef struct ddiag_rec {
    int32_t column;
    char msg[DDIAG_MSG_SIZE];
    int32_t native;
    int64_t row;
    char state[6];
} ddiag_rec;

typedef struct ddiag_block {
    ddiag_rec recs[3];
    struct ddiag_block* next;
} ddiag_block;

typedef struct ddiag_area {
    int32_t count;
    int16_t flag;
    uint16_t n_blocks;
    ddiag_block first;
    // Held while the records are read or changed: a statement's area takes the
    // records of a failed SQLCancel from another thread while a call is inside.
    uint32_t lock;
} ddiag_area;

struct dcon;
struct dstmt;
struct ddesc;

typedef struct denv {
    vhenv vhenv;
    ddiag_area diag;
    int32_t pooling;
    int32_t cp_match;
    int32_t odbc_ver;
    int32_t output_nts;
    os_mutex2 mutex;
    int32_t lang;
    pg_encoding local_code;
    int32_t n_cons;
    struct dcon* con_head;
    struct dcon* con_tail;
} denv;

typedef struct dcon {
    denv* env;
    ddiag_area diag;
    int32_t connected;
    char dsn[257];
    vhcon vhcon;
    int32_t force_wchar;
    pg_encoding local_code;
    int32_t lang;
    int32_t odbc_cursors;
    int32_t txn_isolation;
    int64_t metadata_id;
    int32_t ansi_app;
    inst_dsn_info* browse;
    int32_t fast_insert;
    os_mutex2 mutex;
    // The statement whose fast insert holds the session's load, under the mutex:
    // the server keeps one load per session, which the end of any loader of the
    // session ends.
    struct dstmt* fldr_holder;
    // Held while a fast insert's batch is open on the session, and by every other
    // statement's request that could write: a request sent inside the batch would
    // join the load's transaction, and a refused load would undo what it answered.
    os_mutex2 batch;
    // The thread holding batch and how often it took it (dcon_batch_enter): the
    // end of a loader takes it again inside a disconnect or an execute.
    uintptr_t batch_owner;
    int32_t batch_depth;
    int32_t n_stmts;
    struct dstmt* stmt_head;
    struct dstmt* stmt_tail;
    int32_t n_descs;
    struct ddesc* desc_head;
    struct ddesc* desc_tail;
    struct dcon* prev;
    struct dcon* next;
} dcon;

// A statement's place in the user list of an explicit descriptor: one node for its
// row side and one for its parameter side, so one statement can use two explicit
// descriptors, or one descriptor on both sides, at once.
typedef struct duse {
    struct dstmt* stmt;
    struct duse* prev;
    struct duse* next;
} duse;

// Descriptor kinds.
enum { DDESC_IRD = 1, DDESC_IPD = 2, DDESC_ARD = 3, DDESC_APD = 4, DDESC_EXPLICIT = 5 };

// A call-interface descriptor with the driver's diagnostics. Statements embed four
// (kinds 1 to 4, owner the statement); explicit ones (kind 5, owner the connection)
// also use the mutex, the connection links and the user list.
typedef struct ddesc {
    void* owner;
    int32_t kind;
    ddiag_area diag;
    vhdesc vhdesc;
    os_mutex2 mutex;
    struct ddesc* prev;
    struct ddesc* next;
    int32_t n_users;
    duse* user_head;
    duse* user_tail;
} ddesc;

// Fast insert through the loader (xqodbc_fast.cpp). The indicator block holds one
// pointer per parameter and then one array of ind_rows 32-bit indicators per
// parameter; every time-text buffer holds ind_rows slots of 50 bytes. Both only
// grow, and only at the start of an execute, before any binding. The end fields
// keep a failed finish until the call that ended fast insert reports it.
typedef struct dstmt_fldr_env {
    int32_t active;
    int32_t eligible;  // 2 not asked, 0 no, 1 yes
    char schema[129];
    char table[129];
    uint16_t* cols;
    uint16_t n_cols;
    void* inst;  // fldr_handle
    char** tm_bufs;
    uint16_t tm_slots;
    uint16_t tm_used;
    void* ind_block;
    int64_t ind_rows;
    int32_t ind_params;
    void* task;
    int64_t rows;
    int64_t batch;  // the loader's sends so far: each execute is one, numbered from 1
    int32_t errors;  // the loader's limit of refused rows, which each execute has afresh
    int32_t wide_bound;  // a parameter was bound as UTF-16 since the last unbinding
    int32_t end_failed;
    int32_t end_code;
    char end_text[512];
    // The loader's private folder for its bad and log files: its name in the base
    // folder, or "" (then neither descriptor is open), the folder's descriptor and
    // the base folder's.
    char file_dir[512];
    int32_t file_dir_fd;
    int32_t file_base_fd;
} dstmt_fldr_env;

// A statement's call state: the number of calls inside, a short section in which
// SQLCancel alone changes the diagnostics (also held by a disconnect that frees
// the statement), and the threads waiting for a turn. A waiter is counted so that
// a free of the statement waits for it to see that the statement is gone,
// instead of freeing the memory it still reads.
#define DSTMT_CALL_DEPTH 0xFFFFu
#define DSTMT_CALL_OWNED 0x10000u
#define DSTMT_CALL_WAITER 0x20000u
#define DSTMT_CALL_WAITERS (~(DSTMT_CALL_DEPTH | DSTMT_CALL_OWNED))

typedef struct dstmt {
    dcon* con;
    vhstmt vhstmt;
    int32_t executing;
    ddesc ird;
    ddesc ipd;
    ddesc ard;
    ddesc apd;
    ddesc* cur_ard;
    ddesc* cur_apd;
    ddiag_area diag;
    dstmt_fldr_env fldr;
    struct dstmt* prev;
    struct dstmt* next;
    duse ard_use;
    duse apd_use;
    uint32_t call_state;  // DSTMT_CALL_*, written atomically (dstmt_call)
    // The name set on the statement as the server got it ("" for none), under the
    // connection's mutex: no two statements of a connection hold one name.
    char cursor_name[129];
} dstmt;

// Process-wide state, written at load and unload; the installer's functions also
// by xqodbc_installer_ready, under its mutex, when the load could not open them.
extern di_mem_mgmt xqodbc_mem_mgmt;
extern void* hlib_odbcinst;
typedef int (*xq_sqlgetprivateprofilestring_t)(const char*, const char*, const char*, char*, int,
                                               const char*);
typedef int (*xq_sqlreadfiledsn_t)(const char*, const char*, const char*, char*, unsigned short,
                                   unsigned short*);
typedef int (*xq_sqlwritefiledsn_t)(const char*, const char*, const char*, const char*);
typedef short (*xq_sqlinstallererror_t)(unsigned short, unsigned int*, char*, unsigned short,
                                        unsigned short*);
extern xq_sqlgetprivateprofilestring_t xq_sqlgetprivateprofilestring;
extern xq_sqlreadfiledsn_t xq_sqlreadfiledsn;
extern xq_sqlwritefiledsn_t xq_sqlwritefiledsn;
extern xq_sqlinstallererror_t xq_sqlinstallererror;
/* 1 when the installer's functions above are there (opened now if the driver's
 * load could not); call before reading them. */
int32_t xqodbc_installer_ready(void);

#define XQODBC_MALLOC(n) di_malloc(&xqodbc_mem_mgmt, (n), __FILE__, __LINE__)
#define XQODBC_FREE(p) di_free(&xqodbc_mem_mgmt, (p))

// Live driver records: a handle is accepted only while its record is registered
// under the kind it was allocated as, so a freed or foreign pointer gives -2. The
// set is process-wide and locked inside.
/* 0, or -1 when the entry could not be made (memory): the handle is then not to be
 * handed out. */
int32_t xqodbc_live_add(int16_t kind, void* rec);
void xqodbc_live_remove(void* rec);
int32_t xqodbc_live_is(int16_t kind, const void* rec);

// Diagnostics.
void xqodbc_diag_info_init(void);
void xqodbc_diag_info_deinit(void);
const ddiag_info* xqodbc_diag_info_lookup(int32_t code);
void ddiag_init(ddiag_area* area);
void ddiag_deinit(ddiag_area* area);
void ddiag_clear(ddiag_area* area);
// Copies the call interface's records of (vkind, vh) onto the driver handle when
// rc is -1 or 1.
void ddiag_deal_vexa_return(int16_t kind, void* handle, int16_t vkind, vhandle vh, int32_t rc);
// Where the values of a statement's call come from, for the state of a conversion
// the call interface refused: none known, the result's columns (the IRD), the
// parameters (the APD) or the bound columns written back (the ARD).
enum { DDIAG_SRC_NONE = 0, DDIAG_SRC_ROWS = 1, DDIAG_SRC_PARAMS = 2, DDIAG_SRC_BOUND = 3 };
// ddiag_deal_vexa_return of a statement's call whose values come from src.
void ddiag_deal_vexa_stmt(dstmt* s, int32_t rc, int32_t src);
// The ODBC 3 (ver 3) or ODBC 2 state of a code the table has no row for: the
// call interface's conversion refusals by their class, of range (22003) when
// number is 1, of the value (22018) otherwise; a number or date-time read whose
// buffer is too small 22003 (number 1); the server's session limit 08004; a
// cancelled statement HY008; else HY000.
const char* xqodbc_unlisted_state(int32_t code, int32_t ver, int32_t number);
// Adds one driver record; text null takes the table's text in the handle's
// language. -71001 when no block could be added.
int32_t ddiag_add_xqodbc_err(int16_t kind, void* handle, int32_t code, const char* text);
// ddiag_add_xqodbc_err with the table's text followed by detail, which says what
// of the call was refused and where.
int32_t ddiag_add_xqodbc_err_detail(int16_t kind, void* handle, int32_t code, const char* detail);
// A counted text is taken whole or refused, never cut at a zero inside its length.
// xqodbc_nul_at: the place (from 0) of the first zero unit among the n units of
// text (width 1: bytes, 2: UTF-16 units), -1 for none. xqodbc_nul_refused records
// -71007 on the handle naming what was refused and the unit's place (from 1), and
// gives SQL_ERROR.
int64_t xqodbc_nul_at(const void* text, int64_t n, int32_t width);
SQLRETURN xqodbc_nul_refused(int16_t kind, void* handle, const char* what, int64_t pos);
// The row and column (from 1, 0 for none) of the handle's last record; nothing
// without a record.
void ddiag_set_last_pos(int16_t kind, void* handle, int64_t row, int32_t column);
// The area of a driver handle, or null for an unknown kind.
ddiag_area* ddiag_area_of(int16_t kind, void* handle);
// An operating-system error text (in the OS code page) in the handle's local code
// into out (cap bytes, terminated); unchanged when the two pages agree or neither
// is UTF-8.
void xqodbc_cnvt_os_err_desc(const char* text, pg_encoding local, char* out, size_t cap);
pg_encoding xqodbc_get_local_code(int16_t kind, void* handle);
// The ANSI-application flag of a connection, statement or descriptor's connection;
// 0 for any other kind.
int32_t xqodbc_get_ansi_app(int16_t kind, void* handle);
// A statement's function code of the call interface as its name and ODBC code.
const char* xqodbc_get_dyn_fun_name(int32_t code);
int32_t xqodbc_get_dyn_fun_code(int32_t code);

// Environments and connections.
SQLRETURN denv_alloc(denv** out);
SQLRETURN denv_free(denv* env);
SQLRETURN dcon_alloc(denv* env, dcon** out);
SQLRETURN dcon_free(dcon* con);

// Statements and descriptors. dstmt_free and ddesc_free keep the record when the
// call interface refuses the release and return its code.
SQLRETURN dstmt_alloc(dcon* con, void** out);
SQLRETURN dstmt_free(void* stmt);
SQLRETURN ddesc_alloc(dcon* con, void** out);
SQLRETURN ddesc_free(void* desc);
// An embedded wrapper of the statement (kinds 1 to 4): its call-interface handle
// from the statement, its diagnostics; registered as a live descriptor handle.
int32_t ddesc_init(void* owner, int32_t kind, ddesc* d);
void ddesc_deinit(ddesc* d);
// The explicit form: kind 5, no users, its mutex. Nonzero on success; 0 when the
// mutex could not be created, err (cap bytes) holding the system's text.
int32_t ddesc_init_u(dcon* con, ddesc* d, char* err, size_t cap);
void ddesc_deinit_u(ddesc* d);
// Puts the statement on (or, for null, back from) an application descriptor of the
// row side (row 1) or the parameter side, keeping the explicit users' lists.
void ddesc_use(dstmt* s, int32_t row, ddesc* d);
// The connection of a descriptor, through its statement for kinds 1 to 4.
dcon* ddesc_con(const ddesc* d);

// Entry-point helpers: the statement of a live handle with its driver diagnostics
// cleared (null for any other pointer); the call interface's result with its
// diagnostics copied onto the statement; a driver error recorded, -1.
dstmt* dstmt_enter(SQLHSTMT h);
SQLRETURN dstmt_vexa(dstmt* s, int32_t rc);
// dstmt_vexa of a call that converts values: from the result (DDIAG_SRC_ROWS), the
// parameters or the bound columns.
SQLRETURN dstmt_vexa_cvt(dstmt* s, int32_t rc, int32_t src);
SQLRETURN dstmt_err(dstmt* s, int32_t code);
// An application call inside a statement. Every statement function but SQLCancel
// and the freeing ones marks the statement for its run, so that SQLCancel from
// another thread leaves the statement's diagnostics to that call. enter is
// dstmt_enter with the mark (null, nothing marked, for no live statement); it
// waits only while SQLCancel changes the diagnostics.
dstmt* dstmt_call_enter(SQLHSTMT h);
// dstmt_call_enter that keeps the diagnostics: a look at them (SQLGetDiagRec,
// SQLGetDiagField) counts as a call, so that a disconnect freeing the statement
// waits for it. Left with dstmt_call_leave.
dstmt* dstmt_visit_enter(SQLHSTMT h);
// Connection-string reading by the characters of a code page (0: byte by byte),
// so that a braced value keeps a double-byte character whose trailing byte reads
// as "}" or "{". inst_connstr_code: the page a text is in, the CHARACTER_CODE it
// names when read in that page it names it again, else fallback.
int32_t inst_read_key_value_pair_in(const char* text, char* key, char* value, char sep,
                                    int32_t* next, pg_encoding code);
int32_t inst_read_config_attr_str_in(const char* text, char sep, inst_dsn_info* info,
                                     pg_encoding code);
pg_encoding inst_connstr_code(const char* text, char sep, pg_encoding fallback);
// A TCP_PORT that is not decimal text, from a data source or a file DSN, is not
// used: 1 when one was cleared, else 0.
int32_t inst_drop_bad_port(inst_dsn_info* d);
// REQUIRES: s came from dstmt_call_enter or dstmt_visit_enter of this call.
void dstmt_call_leave(dstmt* s);
// Every statement of c, each once no call is inside it, kept so (dstmt_call_enter
// waits) until dstmt_disown: *n statements in buf when cap of them hold them, else
// in a new array the caller frees with XQODBC_FREE; null (*n 0) without memory.
// Waits for other threads' calls, so REQUIRES: the caller is inside no call of c's
// statements and holds no lock they take.
dstmt** dstmt_own_all(dcon* c, dstmt** buf, int32_t cap, int32_t* n);
void dstmt_disown(dstmt* s);
// A UTF-16 statement text as the call interface takes it: through UTF-8 and escape
// translation. 0 with *send the caller's text and *bytes its byte length when
// nothing was rewritten, else *send the rewritten text, terminated UTF-16 in ws
// (*bytes SQL_NTS); -71007 for a bad length or a text that is no UTF-16, -71001,
// or a code of the translation. The holder frees ws with xqodbc_wide_sql_free.
typedef struct xqodbc_wide_sql {
    char stack[8192];
    char* block;
} xqodbc_wide_sql;
int32_t xqodbc_wide_sql_take(const SQLWCHAR* text, SQLINTEGER len, xqodbc_wide_sql* ws,
                             const void** send, int32_t* bytes);
void xqodbc_wide_sql_free(xqodbc_wide_sql* ws);

// Byte length handed to the call interface for a wide name buffer of chars
// characters: twice the count, or 32,767 from 16,384 characters on.
int16_t xqodbc_wide_buf_bytes(int16_t chars);

// Fast insert through the loader, one loader per prepared statement across its
// executes. dstmt_deinit_fldr_env ends it (the loader finished and freed, its
// private folder removed); a failed finish is kept in the
// state. xqodbc_fast_insert_end ends it and reports a failed finish on the handle
// (kind, handle) as -71020 followed by the loader's first diagnostic: -1 then, else
// 0. xqodbc_use_fast_insert: 1 when this execute goes to the loader.
// xqodbc_fast_insert: the execute's answer; a loader that cannot start leaves the
// execute to the normal road, whose answer it is then.
void dstmt_init_fldr_env(dstmt* s);
void dstmt_deinit_fldr_env(void* stmt);
int32_t xqodbc_fast_insert_end(dstmt* s, int16_t kind, void* handle);
// Ends fast insert on every statement of the connection, a failed finish reported
// on the connection: -1 then, else 0.
int32_t xqodbc_fast_insert_end_all(dcon* c);
int32_t xqodbc_use_fast_insert(dstmt* s);
// SQLBindParameter's C type and SQLFreeStmt's SQL_RESET_PARAMS, for the UTF-16
// bindings that never go to the loader.
void xqodbc_fast_insert_note_bind(dstmt* s, int16_t odbc_ctype);
void xqodbc_fast_insert_note_unbind(dstmt* s);
SQLRETURN xqodbc_fast_insert(dstmt* s);
int32_t xqodbc_init_fldr_env_if_necessary(dstmt* s);
// Call-interface C types the loader takes (0-6, 8-15 and 30 DEFAULT): 1, else 0.
int32_t fldr_support_ctype(int16_t ctype);
// The C type standing for DEFAULT with a call-interface SQL type, or -1000.
int16_t xqodbc_default_ctype(int16_t sql_type);
// The loader C type of a call-interface C type (unsigned as the signed type of the
// same width), 100 for none.
int32_t xqodbc_get_fldr_type(int16_t ctype);
// A time-text buffer of the state's row capacity (at least rows) x 50 bytes, reused
// from an earlier execute when one is free; null when out of memory.
char* xqodbc_get_tm_buf(dstmt_fldr_env* env, int64_t rows);
// Date, time or timestamp structures (C type 13, 14, 15) to texts in 50-byte slots;
// rows whose indicator is -1 are left, converted rows get -3.
void xqodbc_cnvt_tm2char(const void* data, int64_t rows, int16_t ctype, char* buf, int32_t* ind);
void dstmt_free_tm_buf(dstmt_fldr_env* env);

// The catalogue functions' arguments as the call interface takes them: up to six
// texts with their lengths (bytes or SQL_NTS; a null text is none) and the numeric
// arguments in the order of the ODBC call.
enum {
    XQODBC_CAT_TABLES = 1,
    XQODBC_CAT_COLUMNS,
    XQODBC_CAT_STATISTICS,
    XQODBC_CAT_SPECIALCOLUMNS,
    XQODBC_CAT_PRIMARYKEYS,
    XQODBC_CAT_FOREIGNKEYS,
    XQODBC_CAT_TABLEPRIVILEGES,
    XQODBC_CAT_COLUMNPRIVILEGES,
    XQODBC_CAT_PROCEDURES,
    XQODBC_CAT_PROCEDURECOLUMNS,
};
typedef struct xqodbc_cat_args {
    const char* text[6];
    int16_t len[6];
    uint16_t num[3];
} xqodbc_cat_args;
// The type-information query of SQLGetTypeInfo for type (0: every type but the
// intervals) in the environment's ODBC version into out: 0, or -71007 when it
// does not fit.
int32_t xqodbc_type_info_query(dstmt* s, int16_t type, char* out, size_t cap);

// UTF-16 helpers: length in characters of a zero-terminated text; conversion of
// n characters (SQL_NTS: to the terminator) into a zero-terminated local text of at
// most cap bytes. 0, or -1 when the text cannot be converted or does not fit.
int64_t xqodbc_wlen(const SQLWCHAR* s);
int32_t xqodbc_w_to_local(const SQLWCHAR* s, int64_t n, pg_encoding code, char* dst, size_t cap);
// Local text into UTF-16 of at most cap bytes (terminator included, cap >= 2):
// *bytes gets the full converted length without the terminator. 1 when cut, -1 when
// not convertible, else 0.
int32_t xqodbc_local_to_w(const char* s, pg_encoding code, SQLWCHAR* dst, size_t cap,
                          int64_t* bytes);
}

// The connection's batch lock, which the thread holding it may take again; every
// enter has its exit.
inline void
dcon_batch_enter(dcon* c)
{
    const auto self = static_cast<uintptr_t>(pthread_self());
    if (__atomic_load_n(&c->batch_owner, __ATOMIC_RELAXED) == self) {
        c->batch_depth++;
        return;
    }
    os_mutex2_enter(&c->batch);
    __atomic_store_n(&c->batch_owner, self, __ATOMIC_RELAXED);
    c->batch_depth = 1;
}

inline void
dcon_batch_exit(dcon* c)
{
    if (--c->batch_depth == 0) {
        __atomic_store_n(&c->batch_owner, uintptr_t{0}, __ATOMIC_RELAXED);
        os_mutex2_exit(&c->batch);
    }
}

// A statement's request kept outside any open fast-insert batch of its connection,
// for its scope: it waits for the batch's end, and no batch opens before it ends.
class dcon_outside_batch {
public:
    explicit dcon_outside_batch(dcon* c) : c_(c) { dcon_batch_enter(c_); }
    ~dcon_outside_batch() { dcon_batch_exit(c_); }
    dcon_outside_batch(const dcon_outside_batch&) = delete;
    dcon_outside_batch& operator=(const dcon_outside_batch&) = delete;

private:
    dcon* c_;
};

// The connection's statements idle and no fast-insert batch open, for its scope: a
// call that ends the statements' fast inserts or the session waits for the calls
// other threads make on its statements, then for the batch's end. A statement freed
// inside the scope is forgotten first.
class dcon_quiet {
public:
    explicit dcon_quiet(dcon* c) : c_(c), owned_(dstmt_own_all(c, local_, kLocal, &n_))
    {
        if (owned_ != nullptr) {
            dcon_batch_enter(c_);
            locked_ = true;
        }
    }
    ~dcon_quiet()
    {
        if (locked_) {
            dcon_batch_exit(c_);
        }
        for (int32_t i = 0; i < n_; i++) {
            if (owned_[i] != nullptr) {
                dstmt_disown(owned_[i]);
            }
        }
        if (owned_ != local_) {
            XQODBC_FREE(owned_);
        }
    }
    // false without the memory to list the statements: nothing is held then.
    bool ok() const { return locked_; }
    void forget(dstmt* s)
    {
        for (int32_t i = 0; i < n_; i++) {
            owned_[i] = owned_[i] == s ? nullptr : owned_[i];
        }
    }
    dcon_quiet(const dcon_quiet&) = delete;
    dcon_quiet& operator=(const dcon_quiet&) = delete;

private:
    static constexpr int32_t kLocal = 32;
    dcon* c_;
    int32_t n_ = 0;
    // Declared before owned_, which the constructor points at it.
    dstmt* local_[kLocal];
    dstmt** owned_;
    bool locked_ = false;
};

// The mark of one statement function's call, for its scope.
class dstmt_call {
public:
    explicit dstmt_call(SQLHSTMT h) : s_(dstmt_call_enter(h)) {}
    ~dstmt_call()
    {
        if (s_ != nullptr) {
            dstmt_call_leave(s_);
        }
    }
    dstmt_call(const dstmt_call&) = delete;
    dstmt_call& operator=(const dstmt_call&) = delete;
    dstmt* stmt() const { return s_; }

private:
    dstmt* s_;
};

#endif
