/* Statement and descriptor records of the call interface: the descriptor kinds and
 * record layouts, the chain of record blocks behind every descriptor, the LOB info
 * block of IRD and IPD records, the operation codes of asynchronous statement
 * calls, and the operations that initialise, reset and release statements and
 * descriptors. The records themselves (vhstmt_t, vhdesc_t) live with the other
 * handle records in the library's private handle header.
 *
 * Internal result codes: VEXA_W_SUCCESS success, VEXA_E_GENERAL - n client error n. Nothing here
 * adds a diagnostic record unless it says so; the caller facing the application
 * turns a code into one. */
#ifndef XQ_VEXA_STMT_H
#define XQ_VEXA_STMT_H

#include <stddef.h>
#include <stdint.h>

#include "xq/export.h"
#include "vexa_pub_int.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhcon_t;
struct vhstmt_t;
struct vhdesc_t;
struct vexa_diag;

/* ---------------------------------------------------------------- kinds, codes */

/* vexa_desc_kind: 1 to 4 are a statement's own, 5 allocated by the application. */
#define VEXA_DESC_IRD 1
#define VEXA_DESC_IPD 2
#define VEXA_DESC_ARD 3
#define VEXA_DESC_APD 4
#define VEXA_DESC_EXPLICIT 5

/* Operation codes of asynchronous statement calls; only 1 to 15 ever pend. The
 * ODBC driver passes 14 for its own special-columns path. */
#define VEXA_ASYNC_NONE 0
#define VEXA_ASYNC_EXEC 1
#define VEXA_ASYNC_EXEC_DIRECT 2
#define VEXA_ASYNC_MORE_RESULTS 3
#define VEXA_ASYNC_TABLES 4
#define VEXA_ASYNC_COLUMNS 5
#define VEXA_ASYNC_STATISTICS 6
#define VEXA_ASYNC_SPECIAL_COLUMNS 7
#define VEXA_ASYNC_PRIMARY_KEYS 8
#define VEXA_ASYNC_FOREIGN_KEYS 9
#define VEXA_ASYNC_COLUMN_PRIVILEGES 10
#define VEXA_ASYNC_PROCEDURES 11
#define VEXA_ASYNC_PROCEDURE_COLUMNS 12
#define VEXA_ASYNC_TABLE_PRIVILEGES 13
#define VEXA_ASYNC_SPECIAL_COLUMNS2 15
#define VEXA_ASYNC_MAX 15

#define VEXA_DESC_MAX_COUNT 65535
#define VEXA_DESC_GROW_SPARE 3
#define VEXA_STMT_SQL_INLINE 256
#define VEXA_STMT_SQL_KEEP_MAX 1024
#define VEXA_NAME_LEN 128
#define VEXA_LOB_INROW_MAX 32768

/* Server type code of a parameter nobody has described yet. */
#define VEXA_DTYPE_UNKNOWN 54
/* C type DEFAULT of an application record that nobody has bound. */
#define VEXA_CTYPE_DEFAULT 30

/* ---------------------------------------------------------------- records */

/* What the server knows about a LOB value of a row; filled from its LOB header. */
typedef struct vexa_lob_info {
    uint8_t state;
    uint8_t row_flag; /* 1 in row, 2 out of row, 4 long */
    uint8_t inrow_data[VEXA_LOB_INROW_MAX];
    uint32_t inrow_len;
    uint32_t table_id;
    uint16_t col_id;
    int64_t blob_id;
    uint8_t rowid[12]; /* big-endian */
    int64_t total_len;
    uint16_t group_id;
    uint16_t file_id;
    uint32_t page_no;
    uint16_t cur_file;
    uint32_t cur_page;
    uint32_t cur_offset; /* position word; its low 16 bits travel */
    uint8_t valid;
    uint8_t read_state;
    uint8_t read_over; /* the server read past the last piece */
    uint32_t rs_left; /* bytes of a prefetched value not delivered yet */
    /* The UTF-16 length of a CLOB's rest, counted once and kept as pieces go: the
     * rest held wide_src source bytes that convert to wide_left bytes. */
    uint8_t wide_known;
    uint32_t wide_src;
    int64_t wide_left;
    /* A CLOB read as BINARY in the hex mode: the digits fetched so far, and the
     * last digit of a piece held back (hex_held 1) until the next piece brings
     * the digit it pairs with. */
    int64_t hex_fetched;
    uint8_t hex_held;
    uint8_t hex_carry;
} vexa_lob_info;

/* The part IRD and IPD records share: how the server describes a column or a
 * parameter. The LOB info block and the field-encryption information are owned by
 * the record. */
typedef struct vexa_desc_col_info {
    int16_t unnamed;
    int16_t param_kind; /* 0 input, 1 output, 2 input/output */
    int16_t nullable;
    vexa_type_desc type;
    uint32_t char_size;
    uint8_t flag;
    char name[VEXA_NAME_LEN + 1];
    char base_col_name[VEXA_NAME_LEN + 1];
    char type_name[VEXA_NAME_LEN + 1];
    char table_name[VEXA_NAME_LEN + 1];
    char schema_name[VEXA_NAME_LEN + 1];
    uint8_t lob_flag;
    vexa_lob_info* lob;
    uint8_t fenc_flag;
    void* fenc; /* one block of the allocation registry */
} vexa_desc_col_info;

typedef struct vexa_ird_rec {
    vexa_desc_col_info col;
    uint8_t auto_unique;
    int16_t updatable;
    int64_t get_data_pos;
    /* Low unit of a surrogate pair whose high unit ended the last UTF-16 piece
     * (0: none); the next piece starts with it. Meaningful while get_data_pos > 0. */
    uint16_t get_data_low;
} vexa_ird_rec;

typedef struct vexa_ipd_rec {
    uint8_t described;
    int16_t bind_param_type; /* 1 input, 2 input/output, 4 output */
    vexa_desc_col_info col;
    uint8_t derived; /* 1 while the type fields follow the server type */
    vexa_desc_type_info type;
    int64_t out_read_pos;
    uint16_t out_read_low; /* as vexa_ird_rec's get_data_low, for out_read_pos */
    int32_t out_row_mark;
    uint8_t* rows_null; /* one flag per row of a parameter array */
    uint32_t rows_null_cap; /* flags rows_null holds */
    uint32_t out_val_cnt; /* output values of the last answer */
} vexa_ipd_rec;

/* Binding of record 0 of an application descriptor. */
typedef struct vexa_desc_bookmark {
    uint8_t bound;
    void* data_ptr;
    int64_t buf_len;
    int64_t* ind_ptr;
    int64_t* oct_len_ptr;
    int64_t* written_ptr;
    uint64_t fetch_word;
} vexa_desc_bookmark;

/* One allocation: this header, then n records from the first 8-aligned address. */
typedef struct vexa_desc_rec_block {
    uint16_t n;
    void* first;
    struct vexa_desc_rec_block* next;
} vexa_desc_rec_block;

/* Tests only: when set, record blocks and the record index come from here (a
 * block of the allocation registry, or null for a failed allocation). */
extern void* (*vexa_seam_desc_alloc)(size_t size);

/* Size of one record of a descriptor kind; 0 for an unknown kind. */
size_t vexa_desc_rec_size(int32_t kind);

/* ---------------------------------------------------------------- descriptors */

/* Header with its initial values, no records, the diagnostic area, then the magic
 * word (last). */
void vexa_init_desc(struct vhdesc_t* desc, void* owner, int32_t kind);
/* Frees the records and blocks, releases the area, clears the magic word. */
void vexa_deinit_desc(struct vhdesc_t* desc);
/* Record n (from 1), or null for 0, above the allocated count, or an unknown kind.
 * The address stays valid until the descriptor is deinitialised. */
void* vexa_get_desc_nth_rec(struct vhdesc_t* desc, uint32_t n);
/* Grows the storage to m records (m above the allocated count): VEXA_W_SUCCESS, or VEXA_E_OUT_OF_MEMORY
 * with chain, count and allocation unchanged. */
int32_t vexa_realloc_desc_recs(struct vhdesc_t* desc, uint32_t m);
uint16_t vexa_get_desc_count(const struct vhdesc_t* desc);
/* VEXA_W_SUCCESS, VEXA_E_TOO_MANY_PARAMS for n outside 0..65535, or the growth's failure (count kept). */
int32_t vexa_set_desc_count(struct vhdesc_t* desc, int64_t n);
uint32_t vexa_calc_desc_inc_count(int32_t kind, uint32_t n);
void vexa_init_desc_recs(struct vhdesc_t* desc, void* first, uint32_t n);
void vexa_reset_desc_recs(struct vhdesc_t* desc, void* first, uint32_t n);
void vexa_init_ird_rec(vexa_ird_rec* rec);
void vexa_init_ipd_rec(vexa_ipd_rec* rec);
void vexa_reset_ipd_rec(vexa_ipd_rec* rec);
void vexa_init_ad_rec(struct vhdesc_t* desc, vexa_ad_rec* rec);
void vexa_set_ad_rec_type_info(vexa_ad_rec* rec, int32_t ctype);
void vexa_init_bookmark(vexa_desc_bookmark* bm);
/* Back to count 0; storage, header fields and the user list stay. */
void vexa_reset_desc(struct vhdesc_t* desc);
void vexa_free_desc_recs_ary(struct vhdesc_t* desc);
void vexa_reset_desc_ids_for_fetch(struct vhdesc_t* desc);
void vexa_reset_ipd_for_unbind(struct vhdesc_t* ipd, uint8_t dec2double, int32_t len_cap);
void vexa_init_lob_info(vexa_lob_info* lob);
void vexa_reset_lob_info(vexa_lob_info* lob);
/* Described records among 1..count. */
uint16_t vexa_get_param_count(struct vhdesc_t* ipd);
uint16_t vexa_get_fe_param_count(struct vhdesc_t* fe_ipd);
uint16_t vexa_get_all_param_count(struct vhstmt_t* stmt);

/* Releases the parts a column description owns (LOB info, field-encryption
 * information, composite type) and forgets them. */
void vexa_desc_col_info_release(vexa_desc_col_info* col);
/* Copies a column description whole; the target gets blocks of its own for every
 * owned part, so that each record frees only what it holds. On VEXA_E_OUT_OF_MEMORY the target
 * holds the copied plain fields and no owned parts. */
int32_t vexa_desc_col_info_copy(vexa_desc_col_info* dst, const vexa_desc_col_info* src);
/* Copies a whole record of a kind over another of the same kind, with the same
 * single ownership: LOB info and field-encryption information copied, rows-null
 * array and composite type not carried over, date formats parsed again into the
 * target's own heaps. VEXA_W_SUCCESS, VEXA_E_OUT_OF_MEMORY, VEXA_E_INTERNAL for an unknown kind. */
int32_t vexa_desc_rec_copy(int32_t kind, void* dst, const void* src);

/* ---------------------------------------------------------------- row records */

/* Row records of row-form results: u16 record length (0: walk the columns), the
 * row id (12 bytes from server message version 9, else 8), one u16 offset per
 * column, then per column a u16 length (0xFFFF: a u32 length follows, 0xFFFE:
 * NULL) and its bytes. REQUIRES: the record was checked whole against the answer
 * it came in when the cursor loaded it. */
uint32_t vexa_get_nth_rec_len(const struct vhcon_t* con, const uint8_t* rec, uint16_t n_cols);
/* Writes the 12-byte row id (old 8-byte ones converted) and returns out. */
uint8_t* vexa_get_rowid(const struct vhcon_t* con, const uint8_t* rec, uint8_t* out);
/* Offset of column i's length field, for the row-id width of the connection. */
uint32_t vexa_get_fld_offset(const struct vhcon_t* con, const uint8_t* rec, uint16_t i,
                             uint16_t n_cols);
/* Address of column i's bytes; *len is the byte count, or -2 for NULL. */
const uint8_t* vexa_get_nth_fld(const struct vhcon_t* con, const uint8_t* rec, uint16_t i,
                                uint16_t n_cols, int64_t* len);

/* ---------------------------------------------------------------- statements */

/* Every initial value, the area and the six descriptors; then the magic word. */
int32_t vexa_init_stmt(struct vhcon_t* con, struct vhstmt_t* stmt);
void stmt_reset_for_close_prepare_cmn(struct vhstmt_t* stmt);
void stmt_reset_for_prepare_low(struct vhstmt_t* stmt);
void stmt_reset_for_prepare(struct vhstmt_t* stmt);
void stmt_reset_for_exec_direct(struct vhstmt_t* stmt);
void stmt_reset_for_close_cursor(struct vhstmt_t* stmt);
void stmt_reset_for_exec(struct vhstmt_t* stmt);
void stmt_reset_for_rollback(struct vhstmt_t* stmt);
void stmt_reset_for_msg_reprepare(struct vhstmt_t* stmt);
/* Clean-up before a statement is freed or pooled; safe to repeat. */
void vexa_clear_stmt_rt_info(struct vhstmt_t* stmt);
/* Initial attributes and state for the pool; clears the magic word last. Server
 * ids, usable flag and cursor names stay. 0, or -1 when a descriptor could not be
 * registered again: the statement is then not to be pooled but freed. */
int32_t vexa_reset_stmt_for_pool(struct vhstmt_t* stmt);
/* Releases whatever the record still holds, clears the magic word, frees it. */
void vexa_free_stmt_low(struct vhstmt_t* stmt);
void vexa_destroy_cnvt_rowbuf(struct vhstmt_t* stmt);
/* 2 prepared on a server, 1 locally, 0 not prepared. */
int32_t stmt_is_prepared(const struct vhstmt_t* stmt);
void stmt_set_cur_svr_prepared(struct vhstmt_t* stmt, int32_t side);
void stmt_init_prepared_flag(struct vhstmt_t* stmt);
/* Stores the SQL text (keywords of the connection's list quoted): VEXA_W_SUCCESS, VEXA_E_OUT_OF_MEMORY. */
int32_t vexa_stmt_cache_sql(struct vhstmt_t* stmt, const char* sql);
/* Makes the SQL buffer hold size characters: VEXA_W_SUCCESS, or VEXA_E_OUT_OF_MEMORY with the old buffer
 * and its text in place. keep 1 copies the old text. */
int32_t vexa_extend_stmt_sql_buf(struct vhstmt_t* stmt, uint32_t size, int32_t keep);
/* Field-encryption parameter bitmap (only kept in field-encryption mode). */
int32_t vexa_stmt_init_fe_flag(struct vhstmt_t* stmt, uint16_t n);
void vexa_stmt_set_fe_flag(struct vhstmt_t* stmt, uint16_t i);
void vexa_reset_fe_flag(struct vhstmt_t* stmt);
void vexa_free_fe_flag(struct vhstmt_t* stmt);
/* The bulk-operation state: idle, and idle again with its auxiliary freed. */
void stmt_init_bulk_op_info(struct vhstmt_t* stmt);
void stmt_destory_bulk_op_info(struct vhstmt_t* stmt);
/* The usable statement behind a handle, or null (pooled, freed, unusable, other
 * kind). */
struct vhstmt_t* vexa_stmt_from_hndl(void* hndl);

/* ------------------------------- the parts below a statement, results and LOBs */

/* What a statement's close, reset and free call in the parts that hang below it:
 * the cursor, the data-at-execution record, the constant-to-parameter record and
 * the add-batch area (vexa_prep_int.h; no call makes one, as the public add-batch
 * calls fail). Then keyword quoting, object type descriptions, the move to the
 * next result, what a commit or rollback does to the statements, and the LOB
 * fills. */
struct vexa_cursor;
struct vexa_c2p_info;
struct hash_table;
void vexa_deinit_cursor(struct vexa_cursor* cursor, uint8_t rs_form);
void vexa_destroy_cursor(struct vexa_cursor** cursor, uint8_t rs_form);
/* The statement's add-batch area, when it has one: init sets the record to its
 * initial values (mark -1, the counts 0) and zeroes the area; clear sets the
 * record back the same way and leaves the area's bytes alone; free releases the
 * area and forgets it. */
void vexa_init_add_batch_info(struct vhstmt_t* stmt);
void vexa_clear_add_batch_info(struct vhstmt_t* stmt);
void vexa_free_add_batch_info(struct vhstmt_t* stmt);
void vexa_destroy_stmt_dyn_info(struct vhstmt_t* stmt);
void vexa_reset_c2p_info(struct vhstmt_t* stmt);
void vexa_destroy_c2p_info(struct vexa_c2p_info* c2p);
/* Writes sql with the set's keywords quoted into the statement's SQL buffer:
 * VEXA_W_SUCCESS or the failure of the buffer's growth. */
int32_t vexa_key_word_replace(struct hash_table* words, const char* sql, struct vhstmt_t* stmt);
/* Upper-cases word (a-z) in place: 1 when the set holds it. */
int32_t vexa_key_word_get(struct hash_table* words, char* word);
/* Frees the composite part of an object type and nulls its pointer. */
void vexa_free_type_desc(vexa_type_desc* td);
/* Application-visible type fields of a server type. */
void vexa_dtype_2_desc_type(const vexa_type_desc* td, vexa_desc_type_info* out, uint8_t dec2double,
                            int32_t len_cap);
/* Moves a statement to its next result (result_id 1: a result set handed out
 * through an output parameter): 0 or 1 success, 100 none, -2 invalid handle, -1
 * failure with diagnostic records. */
int32_t vexa_more_results_low(struct vhstmt_t* stmt, uint16_t result_id);
/* After a commit (0) or rollback (1) of the connection: with cursor-rollback
 * behaviour 1 a rollback resets every statement of the connection. */
void vexa_set_after_commit_rollback(struct vhcon_t* con, int32_t rollback);
/* Repeats the request in buf, which had a simple answer, on the other server of a
 * read/write pair without switching: 0 with *accepted 1, or 0 with *accepted 0
 * when that server refused (diag emptied again); -1 with the exchange's code on
 * diag. */
struct msgbuf;
int32_t vexa_rw_syn_simple_op(struct vhcon_t* con, struct vexa_diag* diag, struct msgbuf* buf,
                              int32_t* accepted);
/* LOB values of rows and output parameters. The locator fill takes the value's
 * length code (-2 NULL) and reads nothing past it: a header or in-row data that
 * does not lie within it fails the fill with -1. */
struct vhloblctr_t;
int32_t vexa_fill_loblctr_info(struct vhloblctr_t* lob, int64_t len, const vexa_desc_col_info* desc,
                               const uint8_t* head, uint8_t new_lob, int32_t side);
int32_t vexa_fill_lob_data(struct vhstmt_t* stmt, uint8_t new_lob, vexa_lob_info* lob, int64_t row,
                           int32_t col, int16_t ctype, const vexa_type_desc* type,
                           vexa_zone_info* zi, const uint8_t* head, void* data, int64_t buf_len,
                           int64_t* ind, int64_t* oct_len, int64_t* consumed, int64_t* written);
/* Reads an in-row LOB header of hlen bytes into lob: the offset of its data, or
 * VEXA_E_COMM_MSG for a header shorter than that. */
int32_t vexa_read_inrow_lob_info(struct vhcon_t* con, vexa_lob_info* lob, const uint8_t* head,
                                 uint32_t hlen, uint8_t new_lob);

/* ---------------------------------------------------------------- async, cancel */

/* 0 when the call with operation code op may go on; -1 with VEXA_E_SEQUENCE added to the
 * statement's diagnostics while another operation is pending. */
int32_t vexa_check_async(struct vhstmt_t* stmt, int32_t op);
/* The entry of a statement call with operation code op: -2 for a handle that is
 * no usable statement, else its diagnostics cleared and vexa_check_async: 0 or -1. */
int32_t vexa_stmt_enter(struct vhstmt_t* stmt, int32_t op);

int32_t vexa_cancel_inner(struct vhstmt_t* stmt);
int32_t vexa_cancel_svr_op(struct vhstmt_t* stmt);

/* An application call inside a statement. Every public statement call but the
 * cancel and the free marks the statement for its run: a cancel from another
 * thread then neither resets the statement nor touches its diagnostics; when the
 * cancel finds no exchange to stop, the last call to leave resets the statement
 * as the cancel of an idle one would. enter takes any handle: null, and nothing
 * marked, when it is no usable statement (the call's own check then answers).
 * A call waits in enter only while a cancel or a leaving call resets. */
struct vhstmt_t* vexa_stmt_call_enter(void* hndl);
/* REQUIRES: stmt came from vexa_stmt_call_enter of this call. */
void vexa_stmt_call_leave(struct vhstmt_t* stmt);

/* What the second connection of a server cancel needs, taken from the connection's
 * current server side. The password is wiped when the plan is released. */
#define VEXA_CANCEL_LEAVE UINT32_MAX
typedef struct vexa_cancel_plan {
    uint16_t port;
    char server[68]; /* host, in brackets when it holds a colon */
    char user[129];
    char pwd[129];
    char ssl_path[257];
    char ssl_pwd[513];
    char ukey_name[257];
    char ukey_pin[129];
    /* The first connection's other login settings where they differ from a new
     * connection's: VEXA_CANCEL_LEAVE or "" leaves the new connection's own. */
    uint32_t local_code;
    uint32_t login_timeout;
    uint32_t os_auth;
    uint32_t inet_type;
    uint32_t mpp_login;
    char login_cert[257];
    char shake_crypto[129];
    int64_t session_id;
    char proc[1024]; /* the procedure call that cancels the session's operation */
} vexa_cancel_plan;

/* Fills the plan from a server side's host, port, login and session: VEXA_W_SUCCESS, or
 * VEXA_E_PARAMETER_VALUE when the host cannot be written whole. */
int32_t vexa_cancel_plan_build(vexa_cancel_plan* plan, const char* host, uint16_t port,
                               const char* user, const char* pwd, const char* ssl_path,
                               const char* ssl_pwd, const char* ukey_name, const char* ukey_pin,
                               int64_t session_id);
void vexa_cancel_plan_wipe(vexa_cancel_plan* plan);

/* The calls a server cancel makes on its second connection. Tests replace the
 * table to watch them; null restores the library's own. */
typedef struct vexa_cancel_ops {
    int32_t (*alloc_con)(void* env, void** con);
    int32_t (*set_con_attr)(void* con, int32_t id, const void* value, int32_t len);
    int32_t (*login)(void* con, const char* server, const char* user, const char* pwd);
    int32_t (*alloc_stmt)(void* con, void** stmt);
    int32_t (*exec_direct)(void* stmt, const char* sql);
    int32_t (*free_stmt)(void* stmt);
    int32_t (*logout)(void* con);
    int32_t (*free_con)(void* con);
    /* diagnostics of a second handle, copied into the cancelled statement's */
    struct vexa_diag* (*diag_of)(int16_t kind, void* handle);
} vexa_cancel_ops;

void vexa_cancel_set_ops(const vexa_cancel_ops* ops);
/* Runs a built plan on a second connection of env; diagnostics of a failing step
 * go to stmt_diag (nowhere when it is null). The result of the last step that ran. */
int32_t vexa_cancel_run(void* env, const vexa_cancel_plan* plan, struct vexa_diag* stmt_diag);

XQ_EXTERN_C_END

#ifdef __cplusplus
/* The mark of one public statement call, for its scope. */
class vexa_stmt_call {
public:
    explicit vexa_stmt_call(void* hndl) : stmt_(vexa_stmt_call_enter(hndl)) {}
    ~vexa_stmt_call()
    {
        if (stmt_ != nullptr) {
            vexa_stmt_call_leave(stmt_);
        }
    }
    vexa_stmt_call(const vexa_stmt_call&) = delete;
    vexa_stmt_call& operator=(const vexa_stmt_call&) = delete;

private:
    struct vhstmt_t* stmt_;
};
#endif

#endif
