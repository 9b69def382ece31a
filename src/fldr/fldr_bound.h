/* Bound rows from the loader API: the caller's arrays of one call copied into
 * the source block of a bound-row task (kind 4), one column per table column
 * typed by its bound C type, and the task queued to the task threads.
 *
 * A failing value makes its row bad: its code in the task's bind_codes, the
 * row NULL up to the highest bound column, counted once as rejected, and written
 * as text to the bad file when one is named. The calls run in the caller's
 * thread; only taking tasks, queueing and the batch ids (under the instance
 * lock) are shared with the task threads. */
#ifndef XQ_FLDR_BOUND_H
#define XQ_FLDR_BOUND_H

#include <stdint.h>

#include "fldr_rows.h"

XQ_EXTERN_C_BEGIN

struct bdta3;

/* Room of the text fldr_print_single_row writes, its terminator included. */
#define FLDR_BIND_ROW_TEXT 3072

/* 1 for DATE, TIME, TIMESTAMP and the two zoned types (14, 15, 16, 22, 23). */
int32_t fldr_type_is_date(int32_t type);
/* The DATE formats of the set's bound date columns into the instance's format
 * array: 0, -1 (no memory) or the failing parse code (-65019 recorded). */
int32_t fldr_col_date_format(fldr_inst* inst, int32_t set_no);
/* The source type of every table column (VARCHAR when not bound): 0, or -1 for
 * a C type without one (-65003 recorded). REQUIRES: types holds n_cols entries. */
int32_t fldr_binded_type_map(fldr_inst* inst, uint16_t* types, int32_t set_no);
/* A block with room for rows rows and the error codes; a task keeps a block that
 * is large enough. 0, -1 (-65001 reported) or the type map's failure. */
int32_t fldr_task_bdta_create(fldr_inst* inst, fldr_task* task, uint32_t rows, int32_t set_no);
int32_t fldr_put_fld_null_data(struct bdta3* blk, rt_memobj* mem, uint32_t row, uint16_t col);
/* One value into the cell: synchronous calls reference character and binary
 * values, batch calls copy them. 0, or -1 with -65003 recorded. */
int32_t fldr_put_fld_data(fldr_inst* inst, struct bdta3* blk, const void* data, int32_t len,
                          int32_t c_type, rt_memobj* mem, uint32_t row, uint16_t col);
int32_t fldr_put_fld_data2(fldr_inst* inst, struct bdta3* blk, const void* data, int32_t len,
                           int32_t c_type, rt_memobj* mem, uint32_t row, uint16_t col);
/* Bound row row as text (FLDR_BIND_ROW_TEXT bytes at most): "NULL", at most 48
 * bytes of each value, binary in hexadecimal, numbers as " %d ", " %ld ", " %f ". */
void fldr_print_single_row(fldr_bind_set* set, char* text, uint32_t row, uint16_t n_cols);
/* Rows 0..rows-1 of the arrays into block rows 0..rows-1: 0 or -1. */
int32_t fldr_bind_rows_process(fldr_inst* inst, fldr_task* task, uint32_t rows, int32_t set_no);
/* rows rows from the set's row offset appended to the block; *bad_rows the rows
 * of this call that failed. 0 or -1. */
int32_t fldr_bind_rows_process_2(fldr_inst* inst, fldr_task* task, uint32_t rows, int32_t set_no,
                                 uint32_t* bad_rows);
int32_t fldr_fill_bind_data_batch_null(fldr_inst* inst, int32_t rows, int32_t set_no,
                                       int64_t batch_id, fldr_task** task, int32_t* accepted);
int32_t fldr_fill_bind_data_batch_low(fldr_inst* inst, int32_t rows, int32_t set_no,
                                      int64_t batch_id, fldr_task** task, int32_t* accepted);

XQ_EXTERN_C_END

#endif
