/* Rows of data files: finding row ends, splitting a row into fields and the WHEN
 * test. All of it works on the caller's bytes and never reads or writes past the
 * lengths given. */
#ifndef XQ_FLDR_ROWS_H
#define XQ_FLDR_ROWS_H

#include <stdint.h>

#include "fldr_int.h"

XQ_EXTERN_C_BEGIN

#define FLDR_E_READ_FILE (-65021)
#define FLDR_E_DATA (-65027)
#define FLDR_E_DATA_ERROR (-65035)
#define FLDR_E_ERROR_MAX (-65044)
#define FLDR_E_SAME_DELIMITERS (-65058)
#define FLDR_E_FEW_COLUMNS (-65059)
#define FLDR_E_NO_ROW_END (-65062)
#define FLDR_E_NO_FILTER_COL (-65070)
#define FLDR_WHEN_WORK_SIZE 32767

/* ---- field splitting ----
 * A value is a pointer into the row and a length, -1 for NULL. Escapes and
 * doubled enclosures are removed by building the value in work (work_size bytes)
 * and writing it back over the row at the value's start, so the row changes in
 * place. A built value that does not fit the work buffer fails with -65027.
 * *io_pos_state is 1 at the start of each row; the caller advances its running
 * start by *out_consumed only while it is 1. */

/* For a column with POSITION, the field start and the bytes available from it
 * (a start outside the row gives a null start and the row's length); any other
 * column leaves both as they are. Returns 0. */
int32_t fldr_nth_val_position_reset(const fldr_col* col, char* row, int32_t row_length,
                                    char** io_start, int32_t* io_length);
/* The separators in force for a column (col may be null): terminator and
 * enclosure its own when given, else the load's; the escape is the load's.
 * 0, or -65058 when two non-empty separators are equal. */
int32_t fldr_get_separator(const fldr_load* load, const fldr_col* col, const char* row_term,
                           uint16_t row_term_len, const char** out_enclosure,
                           uint16_t* out_enclosure_len, const char** out_terminator,
                           uint16_t* out_terminator_len, const char** out_escape,
                           uint16_t* out_escape_len, int32_t* out_null_flag);
/* length when text begins with the first length bytes of pattern, else 0. */
int32_t fldr_is_newline_data(const char* text, const char* pattern, int32_t length);
/* One field from start (length bytes available). last is 1 for the last column
 * that reads the data file. 0, -65027, -65058, or -65059 (the value is still
 * delivered when a terminator ended it). REQUIRES: *out_consumed <= length. */
int32_t fldr_get_nth_val_len(const fldr_load* load, const fldr_col* col, int32_t last,
                             const char* row_term, uint16_t row_term_len, char* start,
                             int32_t length, int32_t char_code, int32_t compat_mode,
                             int32_t priority_enclose, char** out_value, int32_t* out_length,
                             int32_t* out_consumed, char* work_buffer, int32_t work_size,
                             int32_t* io_position_state);
int32_t fldr_get_nth_val_len_pos(const fldr_load* load, const fldr_col* col, int32_t last,
                                 const char* row_term, uint16_t row_term_len, char* start,
                                 int32_t length, int32_t char_code, int32_t compat_mode,
                                 int32_t priority_enclose, char** out_value, int32_t* out_length,
                                 int32_t* out_consumed, char* work_buffer, int32_t work_size,
                                 int32_t* io_position_state);
int32_t fldr_get_nth_val_len_low(const fldr_load* load, const fldr_col* col, int32_t last,
                                 const char* row_term, uint16_t row_term_len, char* start,
                                 int32_t length, int32_t char_code, int32_t compat_mode,
                                 int32_t priority_enclose, char** out_value, int32_t* out_length,
                                 int32_t* out_consumed, char* work_buffer, int32_t work_size,
                                 int32_t* io_position_state);

/* ---- row ends ----
 * Each search returns the start of the next row terminator in text[0..length),
 * or null. */
char* fldr_find_row_ex(const char* text, int64_t length, uint16_t term_len, const char* term);
/* Terminators between an opening enclosure and its closing one are data. */
char* fldr_find_row_db2(const char* text, int64_t length, const char* term, uint16_t term_len,
                        const char* encl, uint16_t encl_len);
/* A terminator right after one escape (letter case ignored) is data; after a
 * doubled escape it ends the row. */
char* fldr_find_row_mysql(const char* text, int64_t length, const char* term, uint16_t term_len,
                          const char* escape, uint16_t escape_len);
/* The search of the instance's COMPATIBLE_MODE (inst may be null: plain). */
char* fldr_find_row_new(const fldr_inst* inst, const char* text, int64_t length, uint16_t term_len,
                        const char* term);
/* Up to max_rows rows of text: their start offsets (row_starts may be null,
 * else max_rows entries), their count and the bytes they take, terminators
 * included. Without a row end the rest is one more row when last is 1; either
 * way the rest counts as consumed. Returns 0. */
int32_t fldr_read_rows(const fldr_inst* inst, const char* text, int64_t length, int32_t last,
                       uint16_t term_len, const char* term, int64_t max_rows, uint32_t* row_starts,
                       int64_t* out_rows, int64_t* out_bytes);

/* ---- WHEN ----
 * row is a row as read, its terminator included. 1 when the load keeps it, 0
 * when not; *out_status receives 0 or a negative code (the row is not kept).
 * The fields are split on a copy, so the row is never changed. */
int32_t fldr_calc_bexp(fldr_inst* inst, const fldr_load* load, const char* row, int32_t row_length,
                       int32_t char_code, const fldr_data_file* file, int32_t* out_status);
int32_t fldr_calc_bexp_single(fldr_inst* inst, const fldr_load* load, const fldr_bexp* cond,
                              const char* row, int32_t row_length, int32_t char_code,
                              const fldr_data_file* file, int32_t* out_status);
/* The value of the field the operand names, split from a copy of the row held
 * in copy (row_length + 1 bytes). 0 or a negative code. */
int32_t fldr_get_coldata(fldr_inst* inst, const fldr_load* load, const fldr_exp* operand,
                         int32_t char_code, char* copy, int32_t row_length,
                         const fldr_data_file* file, char** out_value, int32_t* out_length);
/* 1 equal under the pad rule of the literal kind, 0 not. */
int32_t fldr_cmp_data(const char* value, int32_t value_length, const char* literal,
                      int32_t literal_length, int32_t literal_kind);
/* 1 when every byte equals pad. */
int32_t fldr_cmp_data_check_left(const char* bytes, int32_t length, char pad);

XQ_EXTERN_C_END

#endif
