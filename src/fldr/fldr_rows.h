/* Rows of data files: finding row ends, splitting a row into fields and the WHEN
 * test. All of it works on the caller's bytes and never reads or writes past the
 * lengths given. */
#ifndef XQ_FLDR_ROWS_H
#define XQ_FLDR_ROWS_H

#include <stdint.h>

#include "fldr_int.h"

XQ_EXTERN_C_BEGIN

#define FLDR_E_READ_FILE (-65021)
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

/* The bytes that can end a run of plain characters in a field: the first byte
 * of each separator in use and, when stop_high is set (any code but single
 * byte), every byte of 0x80 or above, which may start a character whose later
 * bytes look like a separator. */
typedef struct fldr_plain_set {
    uint8_t stops[4];
    int32_t n_stops;
    int32_t stop_high;
} fldr_plain_set;
/* Any of the separators may be null (not in use). */
fldr_plain_set fldr_plain_set_of(int32_t stop_high, const char* term, const char* encl,
                                 const char* row_term, const char* esc);
/* The first position in text[from, end) that holds a byte of the set, or end.
 * Reads no byte outside text[0, end). */
int64_t fldr_plain_run_end(const fldr_plain_set* s, const char* text, int64_t from, int64_t end);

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
/* The escape-aware search over characters of a multi-byte char_code (1 UTF-8,
 * 2 GBK, 6 EUC-KR, 10 GB18030): the terminator and the escape count only where
 * a character starts, a malformed multi-byte character being one byte on its own.
 * An escape longer than 511 bytes is taken as none. */
char* fldr_find_row_mysql_mb(const char* text, int64_t length, const char* term, uint16_t term_len,
                             const char* escape, uint16_t escape_len, int32_t char_code);
/* The plain search over characters of a multi-byte char_code (as above): the
 * terminator counts only where a character starts. A terminator whose first byte
 * is never a trail byte of the code is found with the byte search. */
char* fldr_find_row_mb(const char* text, int64_t length, uint16_t term_len, const char* term,
                       int32_t char_code);
/* The enclosure-aware search over characters of a multi-byte char_code: the
 * terminator and the enclosures count only where a character starts. */
char* fldr_find_row_db2_mb(const char* text, int64_t length, const char* term, uint16_t term_len,
                           const char* encl, uint16_t encl_len, int32_t char_code);
/* The search of the instance's COMPATIBLE_MODE (inst may be null: plain), by
 * characters when the instance's CHARACTER_CODE is a multi-byte one. */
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

/* ---- rows of the normal load ----
 * A read context holds the current data file and a 16 MiB window of it; the
 * row buffer collects up to 1,000 whole rows (16,384,000 bytes) at a time. */

#define FLDR_READ_CAPACITY 16777216u
#define FLDR_NORMAL_ROWBUF_SIZE 16384000u
#define FLDR_NORMAL_ROWS 1000u
#define FLDR_FILE_READ_OVER 65001
#define FLDR_FILE_LOAD_OVER 65002
#define FLDR_E_BAD_ROW_TERM (-65039)
#define FLDR_E_BUFFER_NOT_ENOUGH (-65016)

typedef struct fldr_read_info {
    fldr_data_file* file; /* the current file, or null before the first */
    char* buf; /* capacity + 1 bytes */
    uint32_t pos;
    uint32_t len;
    uint32_t capacity;
} fldr_read_info;

typedef struct fldr_normal_rowbuf {
    char* text;
    uint32_t capacity;
    uint32_t used;
    uint32_t* offs; /* FLDR_NORMAL_ROWS entries */
    uint32_t n_rows;
} fldr_normal_rowbuf;

/* 0 or -65001; the mirrors free what these took. */
int32_t fldr_init_read(xqenv* env, rt_memobj* mem, fldr_read_info* ri);
void fldr_deinit_read(xqenv* env, rt_memobj* mem, fldr_read_info* ri);
void fldr_reset_read_info(fldr_read_info* ri);
int32_t fldr_init_row_buf(xqenv* env, rt_memobj* mem, fldr_normal_rowbuf* rb);
void fldr_deinit_row_buf(xqenv* env, rt_memobj* mem, fldr_normal_rowbuf* rb);
void fldr_reset_row_buf(fldr_normal_rowbuf* rb);
/* Keeps the current file while it has bytes left, else opens the next of the
 * load's list (the first when none is current): 0, 65002 when none is left, or
 * -65039. A file that cannot be opened is reported and passed over. */
int32_t fldr_get_next_file(xqenv* env, fldr_inst* inst, int32_t language, int32_t char_code,
                           fldr_load* load, fldr_read_info* ri);
/* Copies up to rows more rows into rb: 0, 65001 (the last row of a file had no
 * terminator), 65002, or a negative code (recorded). */
int32_t fldr_get_rows_new(xqenv* env, fldr_inst* inst, int32_t language, int32_t char_code,
                          fldr_load* load, fldr_read_info* ri, fldr_normal_rowbuf* rb,
                          uint32_t rows);
int32_t fldr_cpy_rows(fldr_inst* inst, fldr_read_info* ri, fldr_normal_rowbuf* rb, uint32_t rows,
                      uint32_t* out_copied, int32_t* out_full);
/* Moves the unread bytes to the front and fills the rest from the file: 0, 65001
 * at the file's end, -65021, or -65016 when no room is left. */
int32_t fldr_read_from_file(fldr_read_info* ri);
int32_t fldr_read_file_by_offset(fldr_file* file, char* buffer, uint32_t size, uint32_t* out_got);
int32_t fldr_file_is_over(const fldr_file* file);
/* The rows left in the current file from the read position: 0 or 65001 (a last
 * row without terminator), or a negative code. */
int32_t fldr_get_rowcount(fldr_read_info* ri, void* unused, int64_t* out_count);

/* ---- character codes of rows ---- */

/* Repairs in place: every lead byte that does not start a whole character of
 * the code becomes '*'. Lengths stay. Returns 0. */
int32_t fldr_row_repair_gbk_char(char* bytes, uint32_t length);
int32_t fldr_row_repair_gb18030_char(char* bytes, uint32_t length);
/* Well-formed UTF-8 only: 1 to 4 bytes, no overlong form, no surrogate, at
 * most U+10FFFF. */
int32_t fldr_row_repair_utf8_char(char* bytes, uint32_t length);
/* Codes 1, 2 and 10; any other code leaves the bytes. */
int32_t fldr_row_repair_integrated_char(int32_t char_code, char* bytes, uint32_t length);
int32_t fldr_integrated_char_repair(fldr_inst* inst, fldr_task* task);
/* Adds n rejected rows under the load-result mutex. */
void fldr_inc_err_count(fldr_inst* inst, int64_t n);
/* Converts the task's rows into the connection's code when the two codes need
 * it (a text of the task's own, from mem or the task's memory), else repairs
 * them under UNREP_CHAR_MODE 1. A row that cannot be converted is reported,
 * written to the bad file, counted and left empty; past ERRORS the task ends
 * before it. 0, or -65001. */
int32_t fldr_charset_cvt_if_necessary(rt_memobj* mem, fldr_inst* inst, fldr_load* load,
                                      fldr_task* task);
/* A data-file row of len bytes converted one character at a time, as the
 * task's conversion converts it, into out (cap bytes, 4 * len suffice): places
 * (len + 1 entries) receives for each byte offset of the row the offset of the
 * same place in the converted row, FLDR_NO_PLACE inside a character. Returns the
 * converted length, or -1 when the row does not convert. */
int64_t fldr_row_places(const fldr_inst* inst, const char* row, uint32_t len, char* out,
                        uint64_t cap, uint32_t* places);
/* One field of a data-file row (len bytes in the file's code) converted into the
 * connection's code as the task's conversion converts rows, into out (cap bytes,
 * 4 * len suffice). Returns the converted length, or -1 when it does not
 * convert. */
int64_t fldr_field_to_conn(const fldr_inst* inst, const char* field, uint32_t len, char* out,
                           uint64_t cap);

/* ---- separators of converted rows ----
 * Rows converted before they are split hold their separators in the
 * connection's code too, so they are split by the separators in that code. */

/* The separator in (len bytes of the file's code) in the connection's code into
 * out (FLDR_SEP_FIELD bytes, NUL-terminated) and *out_len: bytes below 0x80 as
 * they are (every pair of codes that converts keeps them), others converted as
 * rows are. 0, or -65043 when the bytes do not convert back to themselves (a
 * character without a mapping, or one cut) or do not fit. */
int32_t fldr_sep_to_conn(const fldr_inst* inst, const char* in, uint16_t len, char* out,
                         uint16_t* out_len);

/* A load's field separators in the connection's code: copies of the load and of
 * each entry of its column list, in order, that differ from the originals only
 * in their separators, for the splitter to read in place of orig's
 * (fldr_cvt_seps_prepare makes them). */
typedef struct fldr_cvt_seps {
    const fldr_load* orig;
    fldr_load load;
    fldr_sep_info gen;
    uint32_t n_cols;
    fldr_col* cols;
    fldr_sep_info* seps;
} fldr_cvt_seps;

/* ---- source blocks ----
 * One VARCHAR cell per table column (made by bdta3_col_data_create_for_fldr);
 * cells point into the task's text, a CONSTANT text or a static empty text. */

struct bdta3;

/* 0 for SYSDATE, sequence, DEFAULT and function-call kinds, else 1. */
int32_t fldr_col_fun_nullable(uint16_t kind);
/* ESCAPE doubles made single, then SEDF bytes mapped to SEDT, in place. */
int32_t fldr_replace_src_data(fldr_inst* inst, char* value, int32_t* io_length);
/* Stores one value into row of table column t: translation, the NULL decision
 * (when null_check) and the blank rules. 0 or -65027. */
int32_t fldr_assign_src_bdta(fldr_inst* inst, struct bdta3* blk, uint32_t row, uint16_t t,
                             char* value, int32_t len, int32_t null_check);
/* As above, the length as given and no blank count. */
int32_t fldr_assign_src_bdta_without_nblank(fldr_inst* inst, struct bdta3* blk, uint32_t row,
                                            uint16_t t, char* value, int32_t len,
                                            int32_t null_check);
/* One row as the block's next row: 0, or a negative code (nothing added). */
int32_t fldr_fill_bdta_row(fldr_inst* inst, fldr_load* load, char* row, int32_t row_length,
                           const char* term, uint16_t term_len, const char* prefix,
                           uint16_t prefix_len, char* work, int32_t work_size, struct bdta3* blk,
                           rt_memobj* mem);
/* Every row of the task; a failing row is reported, written to the bad file and
 * counted, and past ERRORS the rest of the task is left. The task's first work
 * array (when its capacity allows) receives, per block row, the task row it
 * came from. Returns 0. */
int32_t fldr_fill_source_bdta(fldr_inst* inst, fldr_load* load, fldr_task* task, struct bdta3* blk,
                              rt_memobj* mem);
/* ---- records of refused rows ---- */

/* Room for the reason a field was refused. */
#define FLDR_FIELD_WHY_SIZE 160
/* What is wrong with a field the splitter refused with rc (col may be null, the
 * field walked without a column list; start and avail as given to
 * fldr_get_nth_val_len in code, state_before the POSITION state before the
 * call): a short reason into out (cap bytes), empty when the code's own text
 * says it. */
void fldr_split_refusal_reason(const fldr_col* col, int32_t rc, int32_t code, const char* start,
                               int32_t avail, int32_t state_before, char* out, size_t cap);
/* The record of a row refused for one of its fields, through fldr_print_err
 * (flag as it takes it): the code's text, then "field <name>" (name may be null,
 * shown as the loader shows names) and the reason (may be empty). */
void fldr_print_field_refusal(fldr_inst* inst, int32_t rc, const char* name, const char* reason,
                              int32_t flag);

/* Frees the values the task's last fill converted field by field. */
void fldr_task_free_field_text(fldr_task* task);
/* Writes task row i to the bad file as the data file holds it, up to its
 * terminator, whether or not the task's text was converted. */
void fldr_write_task_bad_row(fldr_inst* inst, const fldr_task* task, uint32_t i);

XQ_EXTERN_C_END

#endif
