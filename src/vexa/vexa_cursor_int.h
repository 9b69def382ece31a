/* The client cursor of a statement's result: its row cache (row records kept as
 * received, with index arrays) and block cache (packed blocks unpacked into one
 * column-wise block, or kept raw for the loader), the FETCH request and answers
 * that fill them, the result-set part of an EXECUTE answer, learning the total,
 * positioning and closing.
 *
 * Rows are 0-based inside the cursor; position is 1-based (-1 before the first
 * row, -2 after the last). total_rows VEXA_ROWS_UNKNOWN means the server still
 * holds rows and has not told how many.
 *
 * Everything received is outside data: parsers and indexers check every offset and
 * length against what was received and give VEXA_E_COMM_MSG "Invalid comm message" for an
 * answer that does not hold together. Results of the parsers: 0, 100 (no more
 * rows) or -1 with one diagnostic record on the statement. Validators: VEXA_W_SUCCESS or
 * VEXA_E_COMM_MSG. A statement and its cursor are used by one thread at a time. */
#ifndef XQ_VEXA_CURSOR_H
#define XQ_VEXA_CURSOR_H

#include <stdint.h>

#include "xq/bdta3.h"
#include "xq/export.h"
#include "xq/mem.h"
#include "vexa_msg_int.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;
struct vexa_lob_rs;

#define VEXA_ROWS_UNKNOWN INT64_C(0x7FFFFFFFFFFFFFFF)
#define VEXA_POS_BEFORE INT64_C(-1)
#define VEXA_POS_AFTER INT64_C(-2)

/* Codes of the fetch path. */
#define VEXA_SQL_END_OF_RESULT -7036
#define VEXA_BDTA_AREA_SPARE 1024u

/* Row cache of result form 0: the records back to back in raw; recs[i] is record
 * i, offsets[i][j] / lengths[i][j] column j's value offset from the record and its
 * length (-2 NULL). offsets and lengths are each one allocation: the row pointers,
 * then recs_capacity x column-count entries. */
typedef struct vexa_rowbuf {
    uint32_t capacity;
    uint32_t length;
    uint8_t* raw;
    const uint8_t** recs;
    int64_t recs_capacity;
    int32_t** offsets;
    int32_t** lengths;
} vexa_rowbuf;

/* Block cache of result forms 1 and 2. Form 2: block lives in memobj (a pool of
 * 64 KB pieces made on first use). Form 1 (loader): the packed data as received in
 * recv_buf; last_answer_rows its rows, server_total the total. */
typedef struct vexa_bdta_rs {
    rt_memobj* memobj;
    bdta3* block;
    int16_t rowid_column; /* -1: the block carries no row-id column */
    int64_t server_total;
    int64_t rows_received;
    int64_t last_answer_rows;
    uint8_t* recv_buf;
    uint32_t recv_capacity;
    uint32_t recv_used;
} vexa_bdta_rs;

typedef struct vexa_cursor {
    uint8_t valid;
    int64_t total_rows;
    int64_t position;
    uint64_t rowset_size;
    uint64_t rowset_offset;
    int64_t cache_first;
    uint64_t cache_rows;
    union {
        vexa_rowbuf row;
        vexa_bdta_rs bdta;
    } cache;
    struct vexa_lob_rs* lob_rs;
} vexa_cursor;

/* The target of a cursor move: first row (0-based), rows to fill, rows filled. */
typedef struct vexa_rowset_loc {
    int64_t start;
    uint64_t count;
    uint64_t filled;
} vexa_rowset_loc;

/* Fetch orientations. */

/* ------------------------------------------------------------ cursor record */

/* Empties the record for result form rs_form (valid 0, position -1, no caches). */
void vexa_init_cursor(vexa_cursor* cursor, uint8_t rs_form);
/* vexa_deinit_cursor (releases the caches of a valid cursor and clears valid) and
 * vexa_destroy_cursor are declared with the statement record. The block cache's
 * set-up, its release, and the release of the receive area alone: */
void vexa_init_bdta_rs(vexa_bdta_rs* rs);
void vexa_destroy_bdta_rs(vexa_bdta_rs* rs);
void vexa_destroy_bdta_fldr(vexa_bdta_rs* rs);

void vexa_set_cursor_total_rows(vexa_cursor* cursor, int64_t n);
int64_t vexa_get_cursor_total_rows(const vexa_cursor* cursor);
void vexa_set_cursor_rowset_off(vexa_cursor* cursor, uint64_t k);
uint64_t vexa_get_cursor_rowset_off(const vexa_cursor* cursor);
uint64_t vexa_get_cursor_rowset_sz(const vexa_cursor* cursor);
void vexa_set_cursor_valid(vexa_cursor* cursor, uint8_t flag);
/* 0 for a null cursor. */
uint8_t vexa_get_cursor_valid(const vexa_cursor* cursor);
/* -1 / -2 as they are, else the 0-based number of the current row
 * (position + rowset_offset - 1); 0 for a null cursor. */
int64_t vexa_get_cursor_pos(const vexa_cursor* cursor);

/* Creates (when missing) and opens the statement's cursor for result form rs_form;
 * form 2 records the row-id column. Marks the statement's cursor open. 0, or -1
 * with VEXA_E_OUT_OF_MEMORY. */
int32_t vexa_resp_open_cursor(struct vhstmt_t* stmt, uint8_t rs_form, uint16_t rowid_pos);
/* Form 1 of a query answer: the whole body of msg (received length end) into the
 * block area with the answer's fetched rows and total. 0, or -1 (VEXA_E_OUT_OF_MEMORY, VEXA_E_COMM_MSG). */
int32_t vexa_resp_keep_bdta(struct vhstmt_t* stmt, const uint8_t* msg, uint32_t end);
/* The same from offset start of msg (the blocks after the answer's descriptions). */
int32_t vexa_resp_keep_bdta_from(struct vhstmt_t* stmt, const uint8_t* msg, uint32_t start,
                                 uint32_t end);
/* Replaces the block area by one of len + 1024 bytes: VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY (the old
 * area stays). */
int32_t vexa_realloc_bdta_rs_buf(vexa_bdta_rs* rs, uint32_t len);

/* ------------------------------------------------------------ row cache */

/* Loads rows row records (len bytes at raw, copied) as rows first .. first + rows -
 * 1. 0, or -1 with VEXA_E_OUT_OF_MEMORY or VEXA_E_COMM_MSG; after a failure the cache is empty. */
int32_t vexa_fill_cursor(struct vhstmt_t* stmt, int64_t first, uint64_t rows, const uint8_t* raw,
                         uint32_t len);
/* Indexes the rows records of rb for n_cols columns: VEXA_W_SUCCESS, VEXA_E_OUT_OF_MEMORY, VEXA_E_COMM_MSG. */
int32_t vexa_get_rowbuf_rec_arr(const struct vhcon_t* con, vexa_rowbuf* rb, uint64_t rows,
                                uint16_t n_cols);
/* Stride of the record at rec when it lies within [rec, end): 0 when it does not
 * hold together. */
uint32_t vexa_rowrec_checked_len(uint16_t msg_ver, const uint8_t* rec, const uint8_t* end,
                                 uint16_t n_cols);
/* Fills offsets and lengths of rows records that lie in [recs[0], end): VEXA_W_SUCCESS or
 * VEXA_E_COMM_MSG. */
int32_t vexa_get_fld_offsetarr(uint16_t msg_ver, const uint8_t* const* recs, uint64_t rows,
                               uint16_t n_cols, const uint8_t* end, int32_t** offsets,
                               int32_t** lengths);
/* row - cache_first when the row is cached, else -1. */
int64_t vexa_row_in_rowbuf(const vexa_cursor* cursor, int64_t row);
/* The cached records from row on (fetched first when row is not cached);
 * *available the cached rows from row on. 0, 100, or the FETCH's failure. */
int32_t vexa_get_rec_arr_from_rowbuf(struct vhstmt_t* stmt, int64_t row,
                                     const uint8_t* const** recs, int32_t* const** offsets,
                                     int32_t* const** lengths, uint64_t* available);

/* ------------------------------------------------------------ block cache */

/* Makes the block holding row current; *available = min(rows from row on, max)
 * (max UINT64_MAX: no limit), *index the row's index in the block; either may be
 * null. 0, 100, or a failure. */
int32_t vexa_get_rs_bdta_by_row_pos(struct vhstmt_t* stmt, int64_t row, uint64_t max,
                                    uint64_t* available, uint64_t* index);

/* ------------------------------------------------------------ FETCH */

void nmsg_req_fetch_set_cur_pos(uint8_t* msg, uint64_t v); /* u64 at 20 */
void nmsg_req_fetch_set_row_count(uint8_t* msg, uint64_t v); /* u64 at 28 */
void nmsg_req_fetch_set_max_msg_size(uint8_t* msg, uint32_t v); /* u32 at 38 */
uint64_t nmsg_res_fetch_get_row_count(const uint8_t* msg); /* u64 at 20 */
uint32_t nmsg_res_fetch_get_ret_count(const uint8_t* msg); /* u32 at 28 */

/* Builds FETCH (command 7, no body) for count rows from pos: 0. */
int32_t vexa_req_fetch(struct vhstmt_t* stmt, uint64_t pos, uint64_t count, msgbuf* buf);
/* Rows-form FETCH answer in buf loaded at pos: 0, 100 (*rows 0), -1. */
int32_t vexa_resp_fetch(struct vhstmt_t* stmt, uint64_t pos, msgbuf* buf, uint64_t* rows);
/* Block-form FETCH answer: 0, 100, -1. */
int32_t vexa_resp_fetch_bdta(struct vhstmt_t* stmt, msgbuf* buf);
/* The result-set part of an EXECUTE answer at *offset of msg (recv_len bytes
 * received): column descriptions, rows up to cc_offset (0: the received length),
 * the result-set cache information. *offset moves to where reading stopped. */
int32_t vexa_resp_rs_rowbuf(int32_t side, struct vhstmt_t* stmt, const uint8_t* msg,
                            uint32_t recv_len, uint16_t n_cols, uint64_t row_count,
                            uint32_t fetched, uint32_t cc_offset, uint32_t* offset);
/* Unpacks the packed block chain data (len bytes) into the cursor's block, total
 * rows of the result and rows in this chain: 0 or -1. */
int32_t vexa_resp_rs_bdta_data(struct vhstmt_t* stmt, int64_t total, uint32_t rows,
                               const uint8_t* data, uint32_t len);

/* Validators. The result set of an EXECUTE answer read from pos (received length
 * end); the chain at data_off of len bytes within msg of end bytes. */
int32_t vexa_validate_fetch(msgbuf* buf);
int32_t vexa_validate_resp_rs_rowbuf(struct vhstmt_t* stmt, const uint8_t* msg, uint32_t end,
                                     uint32_t pos);
int32_t vexa_validate_resp_rs_bdta_data(const uint8_t* msg, uint32_t end, uint32_t data_off,
                                        uint32_t len);

/* ------------------------------------------------------------ exchanges */

/* FETCH of count rows from start: row form (*rows returned) and block forms.
 * 0, 1, 100 or -1. */
int32_t vexa_fetch_data(struct vhstmt_t* stmt, int64_t start, uint64_t count, uint64_t* rows);
int32_t vexa_fetch_bdta_data(struct vhstmt_t* stmt, int64_t start, uint64_t count);
/* Learns total_rows into *total: 0 or a failure. */
int32_t vexa_get_resultset_row_num(struct vhstmt_t* stmt, int64_t* total);
int32_t vexa_get_resultset_row_num_from_rowbuf(struct vhstmt_t* stmt, int64_t* total);
/* Closes the result: CLOSE_STMT only while the server still holds rows. 0 or -1. */
int32_t vexa_close_cursor_low(struct vhstmt_t* stmt);

/* ------------------------------------------------------------ moving */

/* Moves the cursor by orientation and fills the bound buffers: 0, 1, 100, -1. */
int32_t vexa_fetch_cursor(struct vhstmt_t* stmt, int16_t orientation, int64_t offset,
                          uint64_t* rows_fetched);
int32_t vexa_locate_next(struct vhstmt_t* stmt, vexa_rowset_loc* target);
int32_t vexa_locate_prior(struct vhstmt_t* stmt, vexa_rowset_loc* target);
int32_t vexa_locate_1st(struct vhstmt_t* stmt, vexa_rowset_loc* target);
int32_t vexa_locate_last(struct vhstmt_t* stmt, vexa_rowset_loc* target);
int32_t vexa_locate_abs(struct vhstmt_t* stmt, int64_t offset, vexa_rowset_loc* target);
int32_t vexa_locate_relative(struct vhstmt_t* stmt, int64_t offset, vexa_rowset_loc* target);
int32_t vexa_locate_bookmark(struct vhstmt_t* stmt, int64_t offset, vexa_rowset_loc* target);
void vexa_pre_move_cursor(vexa_cursor* cursor, const vexa_rowset_loc* target);
void vexa_adjust_cursor(vexa_cursor* cursor, const vexa_rowset_loc* target);
/* Fills the bound buffers from target->start for target->count rows from
 * application row app_row on; sets target->filled. 0, 1, 100, -1. */
int32_t vexa_fill_ard(struct vhstmt_t* stmt, vexa_rowset_loc* target, uint64_t app_row);

XQ_EXTERN_C_END

#ifdef __cplusplus
/* The position of a statement's cursor (0 for no statement or no cursor), for the
 * EXECUTE of a positioned statement. */
int64_t vexa_get_cursor_pos(const struct vhstmt_t* stmt);
#endif

#endif
