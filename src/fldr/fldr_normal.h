/* The normal load (DIRECT 0): one prepared INSERT with parameter markers on the
 * instance's own connection, column-wise parameter arrays filled from the rows
 * of the data files, executed once per batch, committed every ROWS rows.
 *
 * Everything runs in the caller's thread. The context lives for one call of
 * fldr_deal_normal; its blocks come from the instance's memory and are released
 * by fldr_normal_free. Rows the server rejects are found through the execution's
 * diagnostics and written to the bad file; a switch-over to another server
 * rebuilds the statement and re-reads the rows not yet committed. */
#ifndef XQ_FLDR_NORMAL_H
#define XQ_FLDR_NORMAL_H

#include <stdint.h>

#include "fldr_rows.h"

XQ_EXTERN_C_BEGIN

#define FLDR_E_SET_TABLE (-65007)
#define FLDR_E_UNSUPPORTED_TYPE (-65034)
#define FLDR_E_COL_NOT_MAPPING (-65037)
#define FLDR_E_NO_COLUMNS (-65056)

/* The statement text starts in a buffer of this size; fldr_strcat replaces it by
 * a larger block of the loader pool when needed. */
#define FLDR_NORMAL_SQL_INIT 32768u
#define FLDR_NORMAL_WORK_SIZE 32767

typedef struct fldr_normal_ctx {
    uint32_t* widths; /* bytes per row, per table column */
    fldr_table table; /* the table as the server describes it */
    uint8_t** bufs; /* per table column: batch-rows cells of its width */
    slength** inds; /* per table column: one length per row, -1 NULL */
    uint16_t msg_flag; /* handed to the error printer; 0 */
    uint8_t* data_area;
    slength* ind_area;
    uint32_t n_bufs; /* table columns the buffers were cut for */
    uint8_t* bind_flags; /* per table column: 1 when part of the INSERT */
    int32_t* identity; /* per table column: 1 for an identity column */
    uint16_t* col_map; /* per load column: table column, 0xFFFF for FILLER */
    uint16_t* used; /* per table column: 1 when a load column maps to it */
    int32_t last_read; /* data-field index of the last column that reads the file */
    uint32_t n_markers; /* parameter markers of the statement */
    int64_t expected_rows; /* the table's row count believed committed */
    int32_t rebuild; /* 1 while rebuilding after a switch-over */
    char* work; /* FLDR_NORMAL_WORK_SIZE bytes for the field splitter */
    char* row_copy; /* a copy of the row being split, so the bad file gets it whole */
    uint32_t row_copy_cap;
    /* Why fldr_fill_buf_data refused its last row: the field's name (null: none
     * known) and what is wrong with it (empty: the code says it), for its record. */
    const char* why_name;
    char why[FLDR_FIELD_WHY_SIZE];
} fldr_normal_ctx;

/* fldr_deal_normal (fldr_path.h) is the one entry: 0, or a negative loader or
 * server code; the rows loaded are in the load result. */
/* Replaces the body of fldr_deal_normal (null restores the load). Process-wide,
 * for tests of the load road; set it while no load runs. */
typedef int32_t (*fldr_normal_body_fn)(fldr_inst* inst, fldr_load* load);
void fldr_deal_normal_set_body(fldr_normal_body_fn body);

/* Clears the context's pointers (nothing is released). */
void fldr_init_normal(fldr_normal_ctx* ctx);
/* Releases every block of the context into the instance's memory. */
void fldr_normal_free(fldr_inst* inst, fldr_normal_ctx* ctx);

/* Describes the table, maps the columns, checks the load mode (not while
 * rebuilding) and switches identity insert on: 0 or a negative code (printed). */
int32_t fldr_normal_build_env(fldr_inst* inst, fldr_normal_ctx* ctx, fldr_load* load);
/* "SELECT * FROM ... WHERE 1=0" prepared on stmt, the columns read from its
 * implementation row descriptor into table: 0, -65001 or -65038 (printed). */
int32_t fldr_get_table_info_normal(fldr_inst* inst, fldr_normal_ctx* ctx, vhstmt stmt,
                                   const char* schema, const char* table_name, fldr_table* table);
/* Maps the load's columns onto the described table: 0, -65001, -65026, -65037,
 * -65056 or a column function's code (printed). */
int32_t fldr_normal_map_col(fldr_inst* inst, fldr_normal_ctx* ctx);
int32_t fldr_normal_set_identity_on(fldr_inst* inst, const char* schema, const char* table_name);
/* The bind width of a column of the call interface's type code, in *width: 0 or
 * -65034. */
int32_t fldr_normal_col_width(const fldr_inst* inst, int16_t type, uint16_t prec, uint32_t* width);
/* Widths, the batch rows (lowered for wide rows, kept for the instance's life),
 * the data and indicator areas: 0, -65001 or -65034 (printed). */
int32_t fldr_gen_data_buf(fldr_inst* inst, fldr_normal_ctx* ctx);

/* Appends text to the zero-terminated *buffer of *capacity bytes. A buffer of
 * more than FLDR_NORMAL_SQL_INIT bytes belongs to the loader pool: growing takes
 * capacity + length of text + 1,024 bytes from it, keeps the text, frees such an
 * old buffer and updates *capacity. 0 or -65001. */
int32_t fldr_strcat(char** buffer, uint32_t* capacity, const char* text);
/* Bind flags: with a column list, an identity column that no load column names
 * stays out of the statement. */
void fldr_normal_prepare_set_bind_flag(fldr_inst* inst, fldr_normal_ctx* ctx);
/* The INSERT text into *buffer (see fldr_strcat) with the marker count in
 * ctx->n_markers: 0 or -65001. */
int32_t fldr_normal_prepare_sql(fldr_inst* inst, fldr_normal_ctx* ctx, char** buffer,
                                uint32_t* capacity);
int32_t fldr_normal_prepare_args(fldr_inst* inst, fldr_normal_ctx* ctx, char** buffer,
                                 uint32_t* capacity);
/* Builds and prepares the statement, then sets the date formats: 0, -65001 or
 * -65007 (printed). */
int32_t fldr_normal_prepare_load(fldr_inst* inst, fldr_normal_ctx* ctx);
/* Binds every marker from the last to the first: 0 or -65007 (printed). */
int32_t fldr_normal_bind(fldr_inst* inst, fldr_normal_ctx* ctx);
/* 1 for the kinds that give no value from the data (SYSDATE, sequence, DEFAULT). */
int32_t fldr_normal_fill_ignore_data_len(const fldr_col* col);

/* Skips SKIP rows: 0, 65002 when every file was read first, or a negative code;
 * *skipped receives the rows skipped. */
int32_t fldr_skip_rows(fldr_inst* inst, fldr_load* load, fldr_read_info* ri, fldr_normal_rowbuf* rb,
                       int64_t* skipped);
/* One row into slot of the parameter arrays: 0 or a negative code. */
int32_t fldr_fill_buf_data(fldr_inst* inst, fldr_normal_ctx* ctx, fldr_load* load, char* row,
                           int32_t length, const fldr_data_file* file, uint32_t slot);
/* Every row of the row buffer: WHEN, then the fill; good rows get the slots from
 * 0 and their indexes in the row buffer in good_rows. Rejected and discarded rows
 * go to the bad file. 0 or a negative code (from WHEN). */
int32_t fldr_normal_fill(fldr_inst* inst, fldr_normal_ctx* ctx, const fldr_data_file* file,
                         fldr_normal_rowbuf* rb, uint32_t* good, uint32_t* good_rows);
/* One execution of rows parameter rows: the call interface's result. */
int32_t fldr_exec(fldr_inst* inst, uint32_t rows);
/* COMMIT on the instance's connection: the call interface's result. */
int32_t fldr_end_tran(fldr_inst* inst, int32_t rollback);
/* The batches: rows_to_load rows at most; *loaded receives the rows committed,
 * also on failure. 0 or a negative code. */
int32_t fldr_normal_multi_rows_load(fldr_inst* inst, fldr_normal_rowbuf* rb, fldr_load* load,
                                    fldr_read_info* ri, fldr_normal_ctx* ctx, int64_t rows_to_load,
                                    int64_t* loaded);
/* The rejected rows of an executed array, by the diagnostics' 1-based row
 * numbers: *logged rows written, *last_row the last number (-1 for none). */
void fldr_log_err_datas_with_diag(fldr_inst* inst, const fldr_normal_rowbuf* rb, uint32_t good,
                                  const uint32_t* good_rows, uint32_t* logged, int64_t* last_row);
/* A whole array refused: its rows to the bad file until ERRORS is exceeded. */
void fldr_log_multi_err_datas(fldr_inst* inst, const fldr_normal_rowbuf* rb, uint32_t good,
                              const uint32_t* good_rows);
/* A new statement on the connection, then the table, statement text and
 * bindings again: 0 or a negative code. */
int32_t fldr_normal_switch_svr(fldr_inst* inst, fldr_normal_ctx* ctx, fldr_load* load);

XQ_EXTERN_C_END

#ifdef __cplusplus
// Helpers the normal load's sources share.
namespace fldr_nrm {

constexpr int16_t kDiagTextCap = 1025;

inline bool
ok(int32_t rc)
{
    return static_cast<uint16_t>(rc) < 2;
}

// Records code (and text) in the load's diagnostics and prints it.
inline void
report(fldr_inst* inst, int32_t code, const char* text = nullptr)
{
    fldr_inst_add_diag(inst, code, text);
    fldr_print_err(inst, code, text, 0);
}

// The first record of a call-interface handle: its code, its text in text
// (kDiagTextCap bytes).
inline int32_t
first_diag(int16_t kind, vhandle handle, char* text)
{
    int32_t native = 0;
    int16_t len = 0;
    text[0] = '\0';
    if (!ok(vexa_get_diag_rec(kind, handle, 1, &native, text, kDiagTextCap, &len))) {
        text[0] = '\0';
        native = 0;
    }
    return native;
}

}  // namespace fldr_nrm
#endif

#endif
