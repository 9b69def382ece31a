/* The LOB result set of a cursor: the result's BLOB and CLOB column numbers, the
 * range of cached rows whose out-of-row values were prefetched in one
 * GET_DATA_ARR exchange, and those values. A set belongs to one cursor and is
 * used by the thread that uses its statement.
 *
 * Rows are 0-based result rows, columns 1-based result columns. The range runs
 * from (first_row, columns[first_index]) up to, not including,
 * (last_row, columns[last_index]). */
#ifndef XQ_VEXA_LOB_RS_INT_H
#define XQ_VEXA_LOB_RS_INT_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;

/* At most this many LOB columns are listed. */
#define VEXA_LOB_RS_MAX_COLS 2048u

/* One prefetched value; data (length bytes) is owned by the element. */
typedef struct vexa_lob_rs_elmt {
    int64_t row; /* -1 empty */
    uint16_t col; /* 0xFFFF empty */
    uint32_t length;
    uint8_t* data;
} vexa_lob_rs_elmt;

typedef struct vexa_lob_rs {
    uint16_t* columns;
    uint16_t column_count;
    int64_t first_row;
    uint16_t first_index;
    int64_t last_row;
    uint16_t last_index;
    vexa_lob_rs_elmt* elements;
    uint32_t element_count;
} vexa_lob_rs;

/* The reference of one out-of-row value, from its LOB data header. */
typedef struct vexa_simple_outrow_lob_info {
    int64_t row;
    uint16_t col;
    uint8_t clob;
    uint32_t table_id;
    uint16_t col_id;
    uint64_t blob_id;
    int64_t total_len; /* -1 unknown */
    uint16_t group_id;
    uint16_t file_id;
    uint32_t page_no;
} vexa_simple_outrow_lob_info;

void vexa_init_lob_rs(vexa_lob_rs* set);
/* Once per cursor: the set of the statement's BLOB and CLOB result columns, none
 * when there are none. 0, or -1 with VEXA_E_OUT_OF_MEMORY on the statement. */
int32_t vexa_create_lob_rs_if_necessary(struct vhstmt_t* stmt);
/* Replaces the elements by n empty ones: VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY
 * (then the set has none). */
int32_t vexa_create_lob_rs_elmts(vexa_lob_rs* set, uint32_t n);
void vexa_free_lob_rs_elmts(vexa_lob_rs* set);
/* No range, no elements; a null set is ignored. */
void vexa_clear_lob_rs_data(vexa_lob_rs* set);
/* Frees the set and nulls *set; a null set is ignored. */
void vexa_free_lob_rs(vexa_lob_rs** set);
/* The index of column col in columns, 0xFFFF when it is not a LOB column. */
uint16_t vexa_colidx_in_lob_rs(const vexa_lob_rs* set, uint16_t col);
/* Whether (row, col) lies within the prefetched range. */
int32_t vexa_lob_in_cache(const vexa_lob_rs* set, int64_t row, uint16_t col);

/* The reference of the out-of-row value whose header (hlen bytes) is at head:
 * VEXA_W_SUCCESS, or VEXA_E_COMM_MSG for a header too short for its form. */
int32_t vexa_get_simple_outrow_lob_info(const struct vhcon_t* con, const uint8_t* head,
                                        uint32_t hlen, vexa_simple_outrow_lob_info* ref);

/* The prefetch: the out-of-row values of the cached records recs (n_recs of
 * them, the first being result row chunk_first) from (row, col) on, as many as
 * the statement's fetch package size (KB) holds, in one GET_DATA_ARR exchange;
 * the set's range becomes what was scanned. 0, or -1 with a record on the
 * statement. */
struct vhdesc_t;
int32_t vexa_fetch_lob_data(struct vhstmt_t* stmt, int64_t chunk_first, struct vhdesc_t* ird,
                            uint16_t n_ird, const uint8_t* const* recs, uint64_t n_recs,
                            int32_t* const* offs, int32_t* const* lens, int64_t row, uint16_t col);
int32_t vexa_fetch_lob_data_low(struct vhstmt_t* stmt, uint16_t n,
                                const vexa_simple_outrow_lob_info* refs, uint32_t size_kb);
/* The prefetched value of (row, col) into *out, prefetching when the range does
 * not hold it; *out null when there is none (no prefetch without a package size,
 * a value too long, or not out of row). 0, or the prefetch's failure. */
int32_t vexa_get_lob_rs_elmt(struct vhstmt_t* stmt, int64_t row, uint16_t col, int64_t chunk_first,
                             struct vhdesc_t* ird, uint16_t n_ird, const uint8_t* const* recs,
                             uint64_t n_recs, int32_t* const* offs, int32_t* const* lens,
                             const vexa_lob_rs_elmt** out);

XQ_EXTERN_C_END

#endif
