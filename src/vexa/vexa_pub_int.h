/* Value helpers of the call interface, shared by the statement layer, the value
 * converters, the LOB code and the ODBC driver: predicates and mappings between
 * C, SQL and server type codes; addressing row n of an application's bound arrays
 * and writing indicators and lengths back; the conversion context with the
 * connection's date formats and its reader/writer lock; the text forms of C
 * values; bounded copies and character counts.
 *
 * Internal result codes: VEXA_W_SUCCESS success, VEXA_W_STR_TRUNCATED a text was cut ("String truncate"),
 * VEXA_E_GENERAL - n client error n. Nothing here writes a diagnostic record: the caller
 * that faces the application turns a code into one. Apart from format parsing
 * (in each date-format record's own heap) nothing allocates. */
#ifndef XQ_VEXA_PUB_H
#define XQ_VEXA_PUB_H

#include <stdint.h>

#include "xq/dfm.h"
#include "xq/export.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xqvexa.h"
#include "xq/vexa_infra.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

#define VEXA_CODE_SUCCESS VEXA_W_SUCCESS
#define VEXA_CODE_STR_TRUNC VEXA_W_STR_TRUNCATED
#define VEXA_CODE_GENERAL (VEXA_E_GENERAL)
#define VEXA_CODE_PRECISION (VEXA_E_PRECISION)
#define VEXA_CODE_SCALE (VEXA_E_SCALE)
#define VEXA_CODE_INTERVAL_TYPE (VEXA_E_INTERVAL_TYPE)
#define VEXA_CODE_OUT_OF_RANGE (VEXA_E_OUT_OF_RANGE)
#define VEXA_CODE_CONVERT (VEXA_E_CONVERT_FAILURE)
#define VEXA_CODE_ILLEGAL_CHAR (VEXA_E_ILLEGAL_CHARACTER)
#define VEXA_CODE_DATE_STR (VEXA_E_DATE_STRING)
#define VEXA_CODE_DATE_OVERFLOW (VEXA_E_DATE_OVERFLOW)
#define VEXA_CODE_STR_NOT_WHOLE (VEXA_E_STR_BROKEN)

struct vhcon_t;
struct vhstmt_t;

/* A server type descriptor: type code; precision (declared length of character
 * and binary types, digits of DEC); scale word (DEC scale, 129 FLOAT-style;
 * date-times: fraction digits in bits 0-11, 0x1000 local time zone, 0x2000 shown
 * as a date; intervals: the qualifier in bits 8-15, leading precision in bits 4-7,
 * fraction digits in bits 0-3; 7 or 8 on character types: lengths in characters);
 * composite part of object types. */
typedef struct vexa_type_desc {
    int32_t dtype;
    int32_t prec;
    int32_t scale;
    void* comp;
} vexa_type_desc;

/* ---------------------------------------------------------------- date formats */

/* Date-format kinds as the interface numbers them. */
#define VEXA_DTFMT_DATE 0
#define VEXA_DTFMT_TIME 1
#define VEXA_DTFMT_TIMESTAMP 2
#define VEXA_DTFMT_TSTZ 3
#define VEXA_DTFMT_TTZ 4
#define VEXA_DTFMT_KINDS 5
#define VEXA_DTFMT_TEXT_MAX 75

/* One parsed date format: its own heap (created at the first parse), the heap's
 * top right after creation (everything parsed later goes back to it) and the
 * model, null while the record holds no format. */
typedef struct vexa_dtfmt {
    mem_heap* heap;
    mem_heap_top mark;
    dfm* fmt;
} vexa_dtfmt;

/* ---------------------------------------------------------- conversion context */

/* Slots of a context, in this order (not the kind numbering above). */
#define VEXA_ZONE_DATE 0
#define VEXA_ZONE_TIMESTAMP 1
#define VEXA_ZONE_TIME 2
#define VEXA_ZONE_TSTZ 3
#define VEXA_ZONE_TTZ 4

typedef struct vexa_zone_fmt {
    uint8_t present; /* 1: fmt is a valid copy */
    dfm fmt;
} vexa_zone_fmt;

/* The connection's code record: encoding ids of the application side and the
 * server, message and date-format languages, request conversion mode. */
typedef struct vexa_code_info {
    int32_t local_code;
    int32_t svr_code;
    int32_t lang_id;
    int32_t dt_lang;
    int32_t cnvt_mode;
} vexa_code_info;

/* What a conversion needs to know about the session. A plain value owned by its
 * user (on the stack of a pass, or in an application descriptor record). Between
 * vexa_set_dynamic_zone_info and vexa_release_dynamic_zone_info the connection's
 * zone lock is held shared and the present slots are valid. */
typedef struct vexa_zone_info {
    vexa_zone_fmt fmts[5];
    char num_chars[3]; /* decimal character, group character, NUL */
    int32_t compat; /* the environment's compatibility value; 7, 8 Oracle clients */
    vexa_code_info code;
    int16_t tz; /* session time zone, minutes; 0 outside a fill */
    int16_t tz2; /* the connection's second time zone */
    int32_t app_code; /* code page of this binding's application text (12: UTF-16) */
    void* obj_desc; /* object descriptor of composite values, null by default */
    int32_t svr_side; /* -1, 0 primary, 1 standby */
    uint8_t chr_trunc;
    uint8_t chr_chk;
    uint8_t terminate; /* character output is NUL-terminated */
    uint8_t space_trunc;
    uint8_t compat_flag; /* VSQL_ATTR_COMPATIBLE_MODE */
    uint8_t fnum2char_mode;
    uint8_t dec_with_zero;
    int16_t msg_ver;
    uint8_t cnvt_option;
    int32_t svr_comp_mode; /* handed to the date-time parse records */
    int32_t need_len; /* length a too small buffer would have needed */
    int32_t rowid_part1; /* old row-id parts */
    int16_t rowid_part2;
    int16_t rowid_part3;
    int16_t rowid_part4;
    uint8_t char_flag; /* 0 when the application bound C type CHAR (1003), else 1 */
} vexa_zone_info;

/* Application-visible type fields of a descriptor record. */
typedef struct vexa_desc_type_info {
    int16_t type;
    int16_t concise_type;
    int16_t precision;
    int16_t scale;
    int16_t dt_code;
    int64_t length;
    int64_t octet_length; /* application records: the buffer length */
    int32_t dt_precision;
} vexa_desc_type_info;

/* Application descriptor record: the fields row addressing and the conversion
 * context read. */
typedef struct vexa_ad_rec {
    uint8_t bound;
    char dtfmt_text[VEXA_DTFMT_TEXT_MAX + 1]; /* its timestamp format */
    vexa_dtfmt dtfmt;
    char dtfmt2_text[VEXA_DTFMT_TEXT_MAX + 1]; /* its timestamp-with-zone format */
    vexa_dtfmt dtfmt2;
    void* data_ptr;
    int64_t* ind_ptr;
    int64_t* oct_len_ptr;
    int64_t* written_ptr; /* bytes actually placed */
    vexa_desc_type_info type;
    vexa_zone_info zone;
} vexa_ad_rec;

/* ------------------------------------------------------ predicates (1 = true) */

int32_t vexa_dtype_is_fix_len(int32_t dtype);
int32_t vexa_ctype_is_fix_len(int32_t ctype);
int32_t vexa_dtype_is_lob(int32_t dtype);
/* Every code but 999, 1000, 1001 and 1003; callers that index the conversion
 * matrices keep codes within 0-34 themselves. */
int32_t vexa_is_valid_c_type(int32_t ctype);
int32_t vexa_is_sensitive_dtype(int32_t dtype);
/* Non-numeric types count as unsigned. */
int32_t vexa_is_type_unsigned(int32_t dtype);
int32_t vexa_dtype_is_obj_low(int32_t dtype);
/* A composite code, or a BLOB with scale 5. A null descriptor is no object. */
int32_t vexa_dtype_is_obj(const vexa_type_desc* td);
int32_t vexa_ctype_is_obj(int32_t ctype);
int32_t vexa_is_support_dtype(int32_t dtype);
/* -2 and every length of -100 or below. */
int32_t vexa_is_need_data_len(int64_t len);
int32_t vexa_is_valid_datetime_interval_sub_type(int32_t verbose, int32_t sub);

/* ---------------------------------------------------------------- mappings */

/* Default SQL type of a parameter bound with the C type; 54 when none. */
int16_t vexa_ctype_dtype_mapping(int32_t ctype);
/* Default C type of a column of the SQL or server type; prec carries the interval
 * qualifier in its high byte for codes 20 and 21. */
int16_t vexa_dtype_ctype_mapping(int32_t dtype, int32_t prec);
/* Column of the conversion matrices for a server code. */
int32_t vexa_get_client_dtype(int32_t dtype);
int16_t vexa_get_interval_code_from_dtype(int32_t sql_type);
int16_t vexa_get_interval_code_from_ctype(int32_t ctype);
/* desc_kind 3, 4, 5 (application descriptors) give C codes, others SQL codes. */
int16_t vexa_datetime_interval_2_concise_type(int32_t desc_kind, int32_t verbose, int32_t sub);
int16_t vexa_dtype_search_type(int32_t dtype);
/* Fixed length of a C type, 0 for variable ones. */
int32_t vexa_get_fix_ctype_len(int32_t ctype);
/* Bytes a server value takes in an application buffer, -1 when it varies. */
int64_t vexa_get_d2c_val_len(int32_t ctype, int32_t dtype, int64_t data_len);
/* Leading precision 0-9 (others read as 0). */
int32_t vexa_get_intv_max_lead(int32_t prec);
int32_t vexa_get_intv_min_lead(int32_t prec);
/* Schema and table of the statement's first IRD record; VEXA_E_GENERAL without one.
 * REQUIRES: both buffers hold 129 bytes. */
int32_t vexa_get_table_info(struct vhstmt_t* stmt, char* schema, char* table);

/* ------------------------------------------------- row addressing, write-back */

/* Row n (from 0) of a record's bound arrays. bind_type 0 binds by column: values
 * at data + offset + n * buffer length, length elements at base + offset + 8n;
 * b > 0 binds by row: values at data + offset + n * b, length elements at
 * base + offset + n * i (i = ind_bind_type, or b when that is 0). A null base
 * gives a null address. */
void vexa_get_nth_row_ad_data(const vexa_ad_rec* rec, uint64_t bind_type, uint64_t ind_bind_type,
                              uint64_t n, int64_t bind_offset, void** val, int64_t* len);
void vexa_get_nth_row_ad_data_ptr(const vexa_ad_rec* rec, uint64_t bind_type,
                                  uint64_t ind_bind_type, uint64_t n, int64_t bind_offset,
                                  void** val, int64_t* elem_size, int64_t** ind, int64_t** oct_len,
                                  int64_t** written);
/* Distinct indicator and length elements and a value other than -1: indicator 0,
 * length value; else the indicator takes the value. The written element always
 * takes written. Null addresses are skipped. */
void vexa_set_ind_oct_len(int64_t value, int64_t written, int64_t* ind, int64_t* oct_len,
                          int64_t* written_ptr);
/* The same at element n of the three arrays. */
void vexa_set_ind_oct_len_ex(int64_t value, int64_t written, int64_t* ind, int64_t* oct_len,
                             int64_t* written_ptr, uint64_t n);
/* 32-bit fold of one parameter value by its C type for the result-set cache key
 * (a hash: equal values fold equally); len -1 (null) folds to 0. */
uint32_t vexa_get_param_val_fold_low(int32_t ctype, const void* val, int64_t len);
/* The same, reading a fixed-width value only when len covers it (0 otherwise). */
uint32_t vexa_get_param_val_fold(uint16_t c_type, const void* val, int64_t len);

/* ------------------------------------------------------------ context, formats */

/* The settings that do not change between calls; takes no lock. */
void vexa_init_zone_info(vexa_zone_info* zi, const struct vhcon_t* con);
/* Takes the connection's zone lock shared and copies its formats and session
 * values; a record's own timestamp and timestamp-with-zone formats win. The lock
 * stays held until vexa_release_dynamic_zone_info. */
void vexa_set_dynamic_zone_info(vexa_zone_info* zi, struct vhcon_t* con, const vexa_ad_rec* rec);
/* Releases the lock, clears the present flags and the session time zone. */
void vexa_release_dynamic_zone_info(vexa_zone_info* zi, struct vhcon_t* con);
/* vexa_set_dynamic_zone_info for a caller that holds the zone lock shared
 * already (and releases it itself, after vexa_clear_dynamic_zone_info). */
void vexa_set_dynamic_zone_info_locked(vexa_zone_info* zi, const struct vhcon_t* con,
                                       const vexa_ad_rec* rec);
/* The session time zone and number characters alone, for a conversion that reads
 * no date-format model; no format becomes present and no lock is taken or kept. */
void vexa_set_zone_session_info(vexa_zone_info* zi, const struct vhcon_t* con);
/* Clears the present flags and the session time zone; takes no lock. */
void vexa_clear_dynamic_zone_info(vexa_zone_info* zi);

void vexa_init_dtfmt(vexa_dtfmt* rec);
void vexa_clear_dtfmt(vexa_dtfmt* rec);
void vexa_deinit_dtfmt(vexa_dtfmt* rec);
/* Parses a NUL-terminated format of a kind (0-4) into the record: VEXA_W_SUCCESS; 0 for an
 * empty text (record unchanged); VEXA_E_DATE_STRING (record emptied) when it does not parse;
 * VEXA_E_OUT_OF_MEMORY when no heap can be had. */
int32_t vexa_parse_dtfmt(const char* text, vexa_dtfmt* rec, char dec_char, int32_t kind);
/* Replaces one of the connection's five formats under the zone lock held
 * exclusive: VEXA_W_SUCCESS, 0 for an empty text (the kind then has no format), VEXA_E_DATE_STRING
 * when the text is over 75 bytes or does not parse (the kind is left without a
 * format, the other four unchanged), VEXA_E_GENERAL for an unknown kind (nothing
 * changes). */
int32_t vexa_set_dtfmt_str_low(int32_t kind, struct vhcon_t* con, const char* text, uint32_t len,
                               char dec_char);
/* The form the login and execute answers use: a text that does not parse leaves
 * that kind without a format and is ignored; -1 only for an unknown kind. */
int32_t vexa_set_dtfmt_str(int32_t kind, struct vhcon_t* con, const char* text, uint32_t len,
                           char dec_char);
/* Conversion mode from one code page to another (0 none, 1 UTF-8 to a local code,
 * 2 a local code to UTF-8, 3 GBK to GB18030, 4 GB18030 to GBK), and the
 * connection's mode for requests (direction 1) or answers (2). */
uint32_t vexa_get_cnvt_mode(uint32_t from, uint32_t to);
uint32_t vexa_need_cnvt(const struct vhcon_t* con, int32_t direction);
/* Empties (logout) or releases (connection end) the connection's five records. */
void vexa_clear_con_dtfmt(struct vhcon_t* con);
void vexa_deinit_con_dtfmt(struct vhcon_t* con);
/* Prepares a model for output; frac -1 leaves its fraction digits. */
void vexa_set_dfm_info(dfm* model, int32_t lang, int32_t svr_code, int32_t frac, char dec_char);
int32_t vexa_cnvt_charset_to_dbcharset(int32_t id);

/* Reader/writer lock wrappers (a failing lock call ends the process). The lock
 * vexa_init_rw_lock makes lets a waiting writer in before new readers.
 * REQUIRES: no thread takes it shared while it holds it already. */
int32_t vexa_init_rw_lock(os_rwlock* lock);
int32_t vexa_deinit_rw_lock(os_rwlock* lock);
int32_t vexa_rw_lock_r(os_rwlock* lock);
int32_t vexa_rw_unlock_r(os_rwlock* lock);
int32_t vexa_rw_lock_w(os_rwlock* lock);
int32_t vexa_rw_unlock_w(os_rwlock* lock);

/* ------------------------------------------------------------- numbers */

/* Longest NUMERIC text with its NUL: a sign, 39 digits and the 128 zeros of the
 * most negative scale. */
#define VEXA_NUMERIC_TEXT_MAX 200
/* Precision 0 is taken as 38 and written back. A negative scale prints the
 * magnitude followed by -scale zeros. REQUIRES: buf holds VEXA_NUMERIC_TEXT_MAX
 * bytes. VEXA_W_SUCCESS, VEXA_E_PRECISION (precision above 38), VEXA_E_SCALE (scale above precision). */
int32_t vexa_numeric_to_string(vexa_numeric_struct* num, char* buf);
/* At the structure's precision (0: 53, written back) and scale; fraction digits
 * beyond the scale are dropped. len -3: NUL-terminated. VEXA_W_SUCCESS, or VEXA_E_GENERAL with
 * magnitude and sign unchanged (also for a value the 16 bytes cannot hold and for
 * a negative scale). */
int32_t vexa_string_to_numeric(const char* text, int32_t len, vexa_numeric_struct* num);
/* Text of a double / float by mode (0 "%g", 1 "%.15E"/"%.7E" cleaned, other
 * shortest); at most buf_len - 1 characters and a NUL. Returns the length. */
int32_t vexa_double_to_char(int32_t mode, char* buf, int32_t buf_len, char dec_char, double v);
int32_t vexa_float_to_char(int32_t mode, char* buf, int32_t buf_len, char dec_char, float v);
int32_t vexa_is_char_digit(char c);
int32_t vexa_has_dec_fraction(const char* text, int32_t len);
int32_t vexa_is_valid_num_str(const char* text, int32_t len);

/* ------------------------------------------------------------- binary */

/* Two upper-case digits per byte, no prefix; len -3: up to a zero byte. VEXA_W_SUCCESS, or
 * VEXA_W_STR_TRUNCATED when bytes were left out. */
int32_t vexa_binary_to_char(const uint8_t* bytes, int64_t len, char* buf, int64_t buf_size,
                            int32_t terminate, int64_t* out_len);
/* Optional 0x prefix, odd digit counts take a leading 0. VEXA_W_SUCCESS, VEXA_W_STR_TRUNCATED when the
 * buffer was too small, VEXA_E_ILLEGAL_CHARACTER for a bad digit. */
int32_t vexa_char_to_binary(const char* text, int64_t len, uint8_t* buf, int64_t buf_size,
                            int64_t* out_count);

/* ----------------------------------------------------- dates and intervals */

/* Longest text of the date, time and interval forms below, NUL included. */
#define VEXA_DT_TEXT_MAX DFM_OUT_MAX
/* VEXA_W_SUCCESS (also a model's own code on failure), VEXA_E_DATE_OVERFLOW for invalid fields.
 * REQUIRES: buf holds VEXA_DT_TEXT_MAX bytes. */
int32_t vexa_cdate_to_char(const vexa_date_struct* d, const vexa_zone_info* zi, char* buf);
int32_t vexa_ctime_to_char(const vexa_time_struct* t, const vexa_zone_info* zi, char* buf);
int32_t vexa_ctimestamp_to_char(const vexa_timestamp_struct* ts, const vexa_zone_info* zi,
                                char* buf);
int32_t vexa_dfm_date_char_get(const vexa_date_struct* d, const dfm* model, int32_t comp_mode,
                               char* buf);
int32_t vexa_dfm_time_char_get(const vexa_time_struct* t, const dfm* model, int32_t comp_mode,
                               char* buf);
int32_t vexa_dfm_timestamp_char_get(const vexa_timestamp_struct* ts, const dfm* model,
                                    int32_t comp_mode, char* buf);
/* VEXA_W_SUCCESS, VEXA_E_OUT_OF_RANGE for a fraction above 999999999, VEXA_E_INTERVAL_TYPE for an unknown kind.
 * REQUIRES: buf holds 128 bytes. */
int32_t vexa_cinterval_to_char(const vexa_interval_struct* iv, char* buf);
/* Text of a server DATE, TIME, TIMESTAMP or zoned value (13 bytes): VEXA_W_SUCCESS, or
 * VEXA_E_CONVERT_FAILURE when the format fails. REQUIRES: buf holds VEXA_DT_TEXT_MAX bytes. */
int32_t vexa_ddatetime_to_char(const uint8_t* value, char* buf, const vexa_zone_info* zi,
                               const vexa_type_desc* td);
uint32_t vexa_trunc_msec(uint32_t fraction, int32_t digits);

/* ------------------------------------------------------------- text tools */

void vexa_fill_space(char* buf, int64_t first, int64_t end);
/* len -3: NUL-terminated. Returns the new length. */
int64_t vexa_ltrim(char* text, int64_t len);
/* 1, or 0 when the trimmed text does not fit (nothing written, *out_len 0). */
int32_t vexa_trim(const char* text, int64_t len, char* buf, int64_t buf_size, int64_t* out_len);
int32_t vexa_is_str_empty(const char* text, int64_t len);
void vexa_lower_case(const struct vhcon_t* con, char* text);
/* Bounded copies: the bytes copied; *code VEXA_W_SUCCESS or VEXA_W_STR_TRUNCATED. */
int64_t vexa_strcpy_n(char* buf, int64_t buf_size, const char* text, int64_t len, int64_t cap,
                      int32_t terminate, int32_t* code);
int64_t vexa_strcpy_n_bytes(char* buf, int64_t buf_size, const char* bytes, int64_t len,
                            int32_t terminate, int32_t* code);
/* Whole characters of the encoding; *code VEXA_W_SUCCESS, VEXA_W_STR_TRUNCATED, or VEXA_E_STR_BROKEN when the last
 * character runs past len. */
int64_t vexa_strcpy_n_chars(char* buf, int64_t buf_size, const char* text, int64_t len,
                            int64_t max_chars, int32_t enc, int32_t terminate, int32_t* code,
                            int64_t* next_pos, int64_t* chars_copied);
/* VEXA_W_SUCCESS, or VEXA_E_STR_BROKEN (a null text, or a character that runs past len) with the
 * counts of the whole characters before it. */
int32_t vexa_cacl_chars(const char* text, int64_t len, int32_t enc, int64_t* chars, int64_t* bytes);
int32_t vexa_calc_chars_len(const char* text, int64_t len, int32_t enc, int64_t* chars,
                            int64_t* bytes);

XQ_EXTERN_C_END

#ifdef __cplusplus
#include <stdlib.h>

#include <memory>

/* A converter's scratch block from malloc, empty when refused: a refused operator
 * new throws, and the first exception of a host's thread may end the process. */
struct vexa_malloc_free {
    void operator()(void* p) const { free(p); }
};
using vexa_scratch = std::unique_ptr<uint8_t[], vexa_malloc_free>;

inline vexa_scratch
vexa_scratch_alloc(size_t n)
{
    return vexa_scratch(static_cast<uint8_t*>(malloc(n)));
}
#endif

#endif
