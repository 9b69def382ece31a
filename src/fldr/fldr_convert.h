/* Typed columns of a task: the source block's text cells (or a bound row's typed
 * cells) cast column by column into the typed block, bad rows logged, counted and
 * written to the bad file, good rows exposed through the selection block.
 *
 * Every cast takes at most FLDR_CVT_WINDOW rows (a 16-bit count); a longer column
 * is converted in windows by moving both columns' views, never by copying.
 * Error arrays hold one 32-bit code per row, 0 for a row that did not fail. */
#ifndef XQ_FLDR_CONVERT_H
#define XQ_FLDR_CONVERT_H

#include <stdint.h>

#include "fldr_int.h"
#include "xq/bdta3.h"
#include "xq/dfm.h"

XQ_EXTERN_C_BEGIN

#define FLDR_CVT_WINDOW 65534u
#define FLDR_E_CVT_FAILED (-65004)
#define FLDR_DEFAULT_TZ 480

/* What moving a column's view changes, kept to put it back. */
typedef struct fldr_col_save {
    uint8_t* states;
    void* values;
    uint32_t capacity;
    uint32_t space_used;
    uint32_t space_end;
    uint32_t space_start;
} fldr_col_save;

void fldr_bdta_col_bak(const bdta3_coldata* d, fldr_col_save* save);
/* Puts the view back; string space taken inside the windows stays taken. */
void fldr_bdta_col_res(bdta3_coldata* d, const fldr_col_save* save);

/* The connection's time zone in minutes (480 when it cannot be read). */
int16_t fldr_cvt_time_zone(fldr_inst* inst);

/* One window's cast of n rows of src into dst (ctx: the caller's state). */
typedef int32_t (*fldr_cvt_window_fn)(void* ctx, const bdta3_col* src, bdta3_col* dst,
                                      int32_t* err_arr, uint16_t n);
/* Zeroes err_arr[0..rows) and runs low over windows of at most FLDR_CVT_WINDOW
 * rows, moving both views and putting them back; dst->all_not_null is set only
 * when no window had a NULL. 0, or the last negative code of a window. */
int32_t fldr_cvt_windows(fldr_cvt_window_fn low, void* ctx, bdta3_col* src, bdta3_col* dst,
                         int32_t* err_arr, uint32_t rows);
/* An unsupported target type: every row -6101 and NULL, err_cnt raised by n.
 * Returns -65035. */
int32_t fldr_cvt_unsupported(int32_t* err_arr, int16_t* err_cnt, bdta3_col* dst, uint16_t n);
/* The decimal casts' precision word of a table column. */
int32_t fldr_cvt_dec_word(const fldr_table_col* tc);
/* Counts one bad row; past ERRORS stops the load (status -1, -65044 recorded and
 * printed) and returns 1, else 0. */
int32_t fldr_cvt_count_bad_row(fldr_inst* inst);
/* Lets sel borrow dst's columns and sets its row count to n_good. */
void fldr_cvt_select(bdta3* sel, bdta3* dst, uint32_t n_good);

/* Casts rows text cells of src into dst, the table column's type, by the cast
 * table (fmt: the column's DATE format or null; copy 1 when src is a temporary
 * column whose bytes go away after the call). Zeroes err_arr[0..rows) first.
 * 0, or the last negative code of a window. */
int32_t fldr_char_cnvt_col(fldr_inst* inst, rt_memobj* mem, bdta3_col* src,
                           const fldr_table_col* tc, bdta3_col* dst, const dfm* fmt, int16_t tz,
                           int32_t* err_arr, uint32_t rows, int32_t copy);
/* One window of at most FLDR_CVT_WINDOW rows: chooses and runs the cast. An
 * unsupported type gives every row -6101 and returns -65035. */
int32_t fldr_char_cnvt_col_low(fldr_inst* inst, rt_memobj* mem, const bdta3_col* src,
                               const fldr_table_col* tc, bdta3_col* dst, const dfm* fmt, int16_t tz,
                               int32_t* err_arr, uint16_t n, int32_t copy);

/* Converts a filled source block for the task thread: typed block
 * dst gets src's row count; good receives the good rows (ascending), bad one flag
 * byte per row, err_arr serves each column's cast as its error array; sel borrows the
 * typed columns and its row count is the number of good rows. Each bad row is
 * logged per failing column as it is counted, counted once and written once to the
 * bad file (its task row from task->work1 when the fill recorded it). Past ERRORS
 * the load is stopped (status -1, -65044) and later rows are neither logged,
 * listed nor written.
 * 0, or the code of a failing REPLACE (nothing selected).
 * REQUIRES: good, err_arr and bad hold src->n_rows entries; dst and sel have the
 * table's column types and dst room for src->n_rows rows. */
int32_t fldr_convert_source_bdta(fldr_inst* inst, fldr_task* task, bdta3* src, bdta3* dst,
                                 bdta3* sel, uint32_t* good, int32_t* err_arr, uint8_t* bad,
                                 rt_memobj* mem);

/* ---- bound rows ----
 * Source columns typed by the bound C type: VARBINARY (binary), VARCHAR
 * (character, and columns the set does not bind), INT (8, 16, 32 bits), BIGINT,
 * REAL, DOUBLE. Each converter zeroes err_arr[0..rows) and works in windows as
 * fldr_char_cnvt_col; fmt is not read. An unsupported target type gives every row
 * -6101 and the column -65035. */

int32_t fldr_varbinary_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc,
                                bdta3_col* dst, const dfm* fmt, int32_t* err_arr, uint32_t rows);
int32_t fldr_int_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,
                          const dfm* fmt, int32_t* err_arr, uint32_t rows);
int32_t fldr_int64_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc,
                            bdta3_col* dst, const dfm* fmt, int32_t* err_arr, uint32_t rows);
int32_t fldr_float_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc,
                            bdta3_col* dst, const dfm* fmt, int32_t* err_arr, uint32_t rows);
int32_t fldr_double_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc,
                             bdta3_col* dst, const dfm* fmt, int32_t* err_arr, uint32_t rows);
/* One window of at most FLDR_CVT_WINDOW rows of each source kind. */
int32_t fldr_varbinary_cnvt_col_low(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc,
                                    bdta3_col* dst, int32_t* err_arr, uint16_t n);
int32_t fldr_int_cnvt_col_low(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc,
                              bdta3_col* dst, int32_t* err_arr, uint16_t n);
int32_t fldr_int64_cnvt_col_low(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc,
                                bdta3_col* dst, int32_t* err_arr, uint16_t n);
int32_t fldr_float_cnvt_col_low(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc,
                                bdta3_col* dst, int32_t* err_arr, uint16_t n);
int32_t fldr_double_cnvt_col_low(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc,
                                 bdta3_col* dst, int32_t* err_arr, uint16_t n);
/* A block of the column types whose columns have no data (they are borrowed). */
bdta3* fldr_bdta_create_without_space(rt_memobj* mem, uint16_t n_cols, const uint16_t* types);
/* Converts a bound-row task as fldr_convert_source_bdta does a text task: the
 * source types come from the task's bind set. A failing row also gets a -65004
 * record (column and row from 0); rows the fill already rejected (task->bind_bad,
 * task->bind_codes) only stay out of the good rows; a rejected row is printed as
 * text into the bad file when one is named. Returns 0. */
int32_t fldr_convert_source_bdta_from_bind_insert(fldr_inst* inst, fldr_task* task, bdta3* src,
                                                  bdta3* dst, bdta3* sel, uint32_t* good,
                                                  int32_t* err_arr, uint8_t* bad, rt_memobj* mem);

/* ---- LOB columns from local files ---- */

#define FLDR_LOB_REF_MAX 1024
#define FLDR_E_LOB_FORMAT (-9114)
#define FLDR_E_LOB_PATH (-9107)
#define FLDR_E_LOB_OFFSET (-9110)
#define FLDR_E_LOB_LEN (-9109)
#define FLDR_E_LOB_READ (-9108)

/* Resolves a reference text (zero-terminated, changed in place by the form-2
 * parser) "file:offset:length" (form 0) or "file.offset.length/" (form 2) against
 * lob_dir (empty: names as given). With a directory, an absolute name or a ".."
 * component is refused with -9107, and so is every name when the directory does not
 * pass os_path_open_trusted; the file is opened inside the folder opened. *out_fd is an open file only for a length
 * above 0, else -1. 0 or -9114, -9107, -9110, -9109. */
int32_t fldr_analyse_lob_buffer(char* text, const char* lob_dir, int32_t form, uint64_t* out_offset,
                                int32_t* out_len, int32_t* out_fd);
/* The same from len bytes (not terminated): -9114 for 1,024 bytes or more, before
 * the file system is looked at. */
int32_t fldr_lob_info_get(const char* bytes, uint32_t len, const char* lob_dir, int32_t form,
                          uint64_t* out_offset, int32_t* out_len, int32_t* out_fd);
/* BLOB column whose cells are references: the pieces are read and stored in-row;
 * a JSON precision word (0x2000, 0x4000) parses them. 0 or the last row's code. */
int32_t fldr_load_local_blob(xqenv* env, fldr_inst* inst, rt_memobj* mem, const bdta3_col* src,
                             uint16_t prec, bdta3_col* dst, uint16_t n, int32_t* err_arr,
                             int16_t* err_cnt);
/* CLOB column of references; the pieces are converted into the connection's
 * character code when the file's code needs it (-65004 when not). */
int32_t fldr_load_local_clob(fldr_inst* inst, rt_memobj* mem, const bdta3_col* src, bdta3_col* dst,
                             uint16_t n, int32_t* err_arr, int16_t* err_cnt);

XQ_EXTERN_C_END

#endif
