/* Date format models: parsing a model text into elements and separator records,
 * the month, day, meridian and era name tables, and date-time to text (the
 * default forms and to_char through a model).
 *
 * Functions that parse a model push their failure on the environment's error
 * stack under their own names (source tag 5) and return it. A model and its
 * nodes live in the heap the caller passes and die with it; after the parse a
 * model is read-only except for its language, character-set code, radix
 * character and output fraction precision. */
#ifndef XQ_DFM_H
#define XQ_DFM_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/xqtime.h"

XQ_EXTERN_C_BEGIN

struct mem_heap;

#define DFM_ERR_FORMAT (-6127)
#define DFM_ERR_HH24_MERIDIAN (-6182)
#define DFM_TEXT_MAX 75 /* longest model text */

/* Element codes (dfm_elem_code). */
enum {
    DFM_AD = 1,
    DFM_A_D = 2,
    DFM_BC = 3,
    DFM_B_C = 4,
    DFM_CC = 5,
    DFM_SCC = 6,
    DFM_D = 7,
    DFM_DAY = 8,
    DFM_DD = 9,
    DFM_DDD = 10,
    DFM_DY = 11,
    DFM_FF1 = 12,
    DFM_FF9 = 20,
    DFM_HH = 21,
    DFM_HH24 = 22,
    DFM_HH12 = 23,
    DFM_IW = 24,
    DFM_I = 25,
    DFM_IY = 26,
    DFM_IYY = 27,
    DFM_IYYY = 28,
    DFM_MI = 29,
    DFM_MM = 30,
    DFM_MONTH = 31,
    DFM_MON = 32,
    DFM_AM = 33,
    DFM_A_M = 34,
    DFM_PM = 35,
    DFM_P_M = 36,
    DFM_Q = 37,
    DFM_RR = 38,
    DFM_RRRR = 39,
    DFM_SS = 40,
    DFM_SSSSS = 41,
    DFM_WW = 42,
    DFM_W = 43,
    DFM_Y_YYY = 44,
    DFM_YEAR = 45,
    DFM_SYEAR = 46,
    DFM_YYYY = 47,
    DFM_SYYYY = 48,
    DFM_YYY = 49,
    DFM_YY = 50,
    DFM_Y = 51,
    DFM_DS = 52,
    DFM_DL = 53,
    DFM_STAR = 54,
    DFM_TZH = 55,
    DFM_TZM = 56,
    DFM_FF0 = 57,
    DFM_FF = 58,
    DFM_DDTH = 59,
    DFM_FM = 60,
    DFM_J = 61,
    DFM_FX = 62,
    DFM_W1 = 63,
    DFM_W2 = 64,
    DFM_D2 = 65,
    DFM_MM2 = 66,
    DFM_DD3 = 67,
    DFM_HHK = 68,
    DFM_HHL = 69,
    DFM_DD4 = 70,
    DFM_Y2 = 71,
    DFM_Y3 = 72,
    DFM_W3 = 73,
    DFM_W4 = 74,
    DFM_JSP_LOWER = 75,
    DFM_JSP_CAP = 76,
    DFM_JSP_UPPER = 77,
    DFM_MON2 = 78,
    DFM_MONTH2 = 79,
    DFM_DY2 = 80,
    DFM_DAY2 = 81,
    DFM_ELEM_MAX = 81
};

/* Function kinds (dfm_fun_type). */
enum {
    DFM_FUN_TO_CHAR = 0,
    DFM_FUN_TO_DATE = 1,
    DFM_FUN_MY_TO_CHAR = 2,
    DFM_FUN_MY_TO_DATE = 3,
    DFM_FUN_TIMESTAMP = 4,
    DFM_FUN_TIMESTAMP_TZ = 5,
    DFM_FUN_TIME = 6,
    DFM_FUN_TIME_TZ = 7
};

/* Model kinds (dfm_model_kind): who parses the model. */
enum { DFM_MODEL_SQL = 1, DFM_MODEL_CFG = 3, DFM_MODEL_NLS = 5, DFM_MODEL_VEXA = 6 };

/* Date languages (dfm_lang); 2 is stored as 0. */
enum { DFM_LANG_LOCAL = 0, DFM_LANG_EN = 1, DFM_LANG_TCN = 2, DFM_LANG_AM = 3 };

/* Character-set codes (dfm_charset_code); another code reads as 0. */
enum { DFM_CS_GB18030 = 0, DFM_CS_UTF8 = 1, DFM_CS_EUCKR = 2, DFM_CS_BIG5 = 1000 };

/* Packs a function kind and a model kind for the *_lang entries. */
#define DFM_KINDS(fun, model) ((uint32_t)(uint16_t)(fun) | ((uint32_t)(uint8_t)(model) << 16))

/* One segment of a separator text: offset and length in the segment text, its
 * character count and kind (1 plain, 2 quoted). */
typedef struct dfm_split_seg {
    uint8_t off;
    uint8_t len;
    uint8_t chars;
    uint8_t kind;
} dfm_split_seg;

/* Separator record: the text before the first element or after one element. */
typedef struct dfm_split_info {
    char whole[DFM_TEXT_MAX + 1]; /* as written, without quotes or a consumed FX */
    uint8_t whole_len;
    char seg[DFM_TEXT_MAX + 1]; /* the bytes that take part in matching */
    uint8_t seg_len;
    uint8_t seg_chars;
    uint32_t has_quoted;
    uint8_t seg_cnt;
    dfm_split_seg segs[DFM_TEXT_MAX];
    int32_t jump_ff; /* ends in a '.' segment with FF next (mode 2) */
    int32_t jump_x; /* ends in the X switch with FF next (mode 2) */
    uint8_t x_pos; /* index in whole of the radix character of X */
} dfm_split_info;

typedef struct dfm_node dfm_node;
struct dfm_node {
    uint16_t code; /* FF resolved; JSP forms read as J in to_date kinds */
    int16_t written; /* the code as matched */
    dfm_split_info split;
    uint32_t fx_in_force;
    uint32_t fx_after;
    uint32_t fill_mode;
    uint32_t rr_followed;
    uint32_t rr_bare;
    dfm_node* prev;
    dfm_node* next;
};

/* Parsed model. */
typedef struct dfm {
    int16_t fast_kind; /* 1..12, -1 none */
    dfm_split_info prefix;
    uint32_t prefix_fx;
    uint32_t lang;
    uint32_t charset;
    int16_t out_prec; /* FF digits at output when unresolved; -1 unset */
    uint8_t radix; /* what the X switch stands for */
    uint32_t comp_mode; /* COMPATIBLE_MODE read at creation */
    int16_t fun_type;
    uint8_t model_kind;
    uint8_t multi_byte; /* model kinds 1 and 2 */
    uint32_t x_seen;
    int32_t n_elems;
    dfm_node* first;
    dfm_node* last;
    /* The direct reader's plan of a fast model made of fixed-width numeric elements
     * and one-character separators, set with fast_kind: per element its field
     * (DFM_DIRECT_*), digit count and following separator (0 none); 0 elements
     * when the model has another form. */
    uint8_t direct_n;
    uint8_t direct_field[7];
    uint8_t direct_width[7];
    char direct_sep[7];
} dfm;

#define DFM_DIRECT_YEAR 0
#define DFM_DIRECT_MONTH 1
#define DFM_DIRECT_DAY 2
#define DFM_DIRECT_HOUR24 3
#define DFM_DIRECT_HOUR12 4
#define DFM_DIRECT_MINUTE 5
#define DFM_DIRECT_SECOND 6

/* Lexer context of one parse. */
typedef struct dfm_ctx {
    struct mem_heap* heap;
    char text[DFM_TEXT_MAX + 1];
    uint32_t len;
    uint32_t pos;
    uint16_t prec; /* 0xffff: none */
    uint32_t fx_on;
    int16_t fun_type;
} dfm_ctx;

/* Date fields of a to_date conversion, filled with defaults by xqtime_dfm_default. */
typedef struct dfm_date_fields {
    int32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t fraction; /* nanoseconds */
    uint8_t tz_hour;
    uint8_t tz_sign; /* 2 none read, 0 positive, 1 negative */
    uint8_t tz_minute;
    uint8_t tz_minute_set;
    int16_t year_code;
    int16_t era; /* 0 none, 1 AD, 3 BC */
    uint32_t month_set;
    uint32_t day_set;
    int16_t hour_code; /* 0, 22 24-hour, 23 12-hour */
    int16_t meridian; /* 0, 33 AM, 35 PM */
    uint32_t minute_set;
    uint32_t second_set;
    uint32_t day_of_week; /* 1 Sunday .. 7 */
    int32_t day_of_week_set;
    uint32_t day_of_year;
    uint32_t day_of_year_set;
    uint32_t sec_of_day;
    uint32_t sec_of_day_set;
    uint32_t sun_week_year;
    uint32_t mon_week_year;
    uint32_t sun_week;
    uint32_t mon_week;
} dfm_date_fields;

/* ================================================================ parsing */

/* Parses len bytes of text (at most 75) into *out, allocated in heap. prec: -1 (or
 * 0xffff) none, else masked with 0xfff and below 10; FF becomes FF<prec> (0: code
 * 57). Returns 0, -6127 (bad model, or over 75 bytes, or prec 10 and more), -6182
 * (HH24 with a meridian in a to_date model) or -503 (heap exhausted). */
XQ_API int parse_date_fmt_with_len(xqenv* env, const char* text, uint32_t len,
                                   struct mem_heap* heap, int32_t prec, char radix,
                                   int16_t fun_type, uint8_t model_kind, dfm** out);
/* kinds = DFM_KINDS(function kind, model kind); language and character-set code are
 * set before the lexer runs. */
XQ_API int parse_date_fmt_lang_with_len(xqenv* env, const char* text, uint32_t len,
                                        struct mem_heap* heap, uint32_t lang, uint32_t charset,
                                        int32_t prec, char radix, uint32_t kinds, dfm** out);
/* The same for a zero-terminated text. */
XQ_API int parse_date_fmt_prec_lang(xqenv* env, const char* text, struct mem_heap* heap, dfm** out,
                                    uint32_t lang, uint32_t charset, int32_t prec, char radix,
                                    uint32_t kinds);
/* Function kind from the value type and precision word, which is also the parse
 * precision; radix '.'. */
XQ_API int parse_date_fmt(xqenv* env, const char* text, struct mem_heap* heap, int32_t dtype,
                          int32_t prec_word, uint8_t model_kind, dfm** out);

XQ_API void dfm_set_lang(dfm* model, uint32_t lang, uint32_t charset);
XQ_API void dfm_set_msec(dfm* model, int16_t prec);

/* DATE 1, TIME 6, TIMESTAMP 4 (1 with a precision word other than 0xffff that has
 * bit 0x2000), TIME WITH TIME ZONE 7, TIMESTAMP WITH TIME ZONE 5, others 1. */
XQ_API int16_t xqtime_get_fun_type_by_dtype(int32_t dtype, int32_t prec_word);
/* NLS format index 0 date, 1 time, 2 timestamp, 3 timestamp with zone, 4 time with
 * zone; 1 outside. */
XQ_API int16_t xqtime_get_fun_type_by_idx(int32_t idx);

/* Admissibility for output of one element: 1 passes, 0 refused. */
XQ_API int dfm_to_char_check_node_format(const dfm_node* node, int32_t dtype, int32_t strict);
/* 1 when every element may be output for the info's type. */
XQ_API int dfm_to_char_check_format(xqenv* env, const dfm* model, const xqtime_info* info);
/* Output code of a node: FF by the output precision (0: 57; unset: FF9). */
XQ_API uint16_t dfm_result_get_ff_type(int16_t out_prec, const dfm_node* node);
/* 1 for FF1..FF9, HH, HH24, HH12, MI, the meridians, SS and FF. */
XQ_API int dfm_type_is_time(uint16_t code);
/* 0 for the elements to_date does not read. */
XQ_API int dfm_to_date_support(uint16_t code);
/* 1 when every element is admissible for the model's function kind. */
XQ_API int dfm_to_date_check_format(xqenv* env, const dfm* model);
XQ_API int dfm_to_date_check_node_format(const dfm_node* node, int16_t fun_type, int32_t strict);
/* 1 for the MySQL-mode elements. */
XQ_API int xqtime_is_mysql_fmt(uint16_t code);

/* Separator records. */
XQ_API void dfm_split_info_init(dfm_split_info* s);
XQ_API void dfm_split_info_reset_seg(dfm_split_info* s);
XQ_API void dfm_split_info_set_seg(dfm_split_info* s, uint8_t kind, uint8_t bytes, uint8_t chars);
XQ_API int dfm_split_parse_low(xqenv* env, dfm_ctx* ctx, dfm* model, dfm_split_info* s,
                               uint32_t* fx, char radix);
XQ_API uint32_t dfm_split_jump_ignore(const char* text, uint32_t len, uint32_t pos);
XQ_API void dfm_check_fast(dfm* model);

/* Defaults of a to_date conversion (base date, day 1, midnight, zone unset). */
XQ_API int xqtime_dfm_default(xqenv* env, dfm_date_fields* fields, const xqtime_info* info);
XQ_API uint32_t xqtime_dfm_calc_sec_of_day(const dfm_date_fields* fields);
/* Day of year n of fields->year into *month and *day (calendar of mode); the rolling
 * form (fun DFM_FUN_MY_TO_DATE) moves on through the following years, the others
 * refuse a day past the year's end with -6174. 0 or -6174. */
XQ_API int xqtime_info_from_day_of_year(int32_t mode, int16_t fun, int32_t n, dfm_date_fields* f,
                                        int32_t* month, int32_t* day);
XQ_API void xqtime_dfm_calc_time_by_sec_of_day(uint32_t sec, uint32_t* hour, uint32_t* minute,
                                               uint32_t* second);
/* Fraction of digits_read digits cut to the kind's precision and scaled to
 * nanoseconds; kind * or a zero value gives 0. Returns 0. */
XQ_API int xqtime_fractional_seconds(int32_t value, int32_t digits_read, uint16_t kind,
                                     int32_t* out);

/* ================================================================ names */

typedef struct dfm_local_chars {
    char month[12][10];
    char ampm[2][7];
    char era[2][10]; /* BC, AD */
    char day[7][10]; /* Sunday first */
    char suffix[3][4]; /* year, month, day */
    int32_t month_len[12];
    int32_t ampm_len;
    int32_t bc_len;
    int32_t ad_len;
    int32_t day_len;
} dfm_local_chars;

typedef struct dfm_en_chars {
    char month[12][10];
    char mon[12][4];
    char day[7][10];
    char dy[7][10];
    int32_t month_len[12];
    int32_t day_len[7];
} dfm_en_chars;

/* Process-wide, written by xqtime_init_date_str at start-up, read-only afterwards. */
extern dfm_local_chars global_dtfmt_chars[3];
extern dfm_local_chars global_dtfmt_big5_chars;
extern dfm_en_chars global_dtfmt_en_chars;

/* Writes the name records (run by xqtime_init_date_str). */
XQ_API void xqtime_init_dfm_names(void);

/* The local record of a character-set code (another code: the GB18030 one). */
XQ_API const dfm_local_chars* xqtime_get_global_dtfmt_chars(uint32_t charset);

/* Names for output; month 1..12, day 1 (Sunday)..7. Language 0 picks the local
 * record, any other the English one. */
XQ_API const char* xqtime_dfm_get_month(uint32_t lang, uint32_t charset, int32_t month);
XQ_API const char* xqtime_dfm_get_mon(uint32_t lang, uint32_t charset, int32_t month);
XQ_API const char* xqtime_dfm_get_day(uint32_t lang, uint32_t charset, int32_t day);
XQ_API const char* xqtime_dfm_get_dy(uint32_t lang, uint32_t charset, int32_t day);
/* letter 'A' or 'P'. */
XQ_API const char* xqtime_dfm_get_am_pm(uint32_t lang, uint32_t charset, char letter,
                                        int32_t dotted);
/* BC text for year 0 and below. */
XQ_API const char* xqtime_dfm_get_ad_bc(uint32_t lang, uint32_t charset, int32_t year,
                                        int32_t dotted);

/* Lookups at the start of an input of len bytes: the number found or 0, and the
 * bytes the name took in *out_len (0 when none). */
XQ_API int32_t xqtime_dfm_get_month_no(uint32_t lang, uint32_t charset, const char* text,
                                       uint32_t len, uint32_t* out_len);
XQ_API int32_t xqtime_dfm_get_month_no_by_prefix(uint32_t lang, uint32_t charset, const char* text,
                                                 uint32_t len, int32_t full, uint32_t* out_len);
XQ_API int32_t xqtime_dfm_get_month_no_cn(uint32_t charset, const char* text, uint32_t len,
                                          uint32_t* out_len);
XQ_API int32_t xqtime_dfm_get_day_no(uint32_t lang, uint32_t charset, const char* text,
                                     uint32_t len, uint32_t* out_len);
XQ_API int32_t xqtime_dfm_get_day_no_by_prefix(uint32_t lang, uint32_t charset, const char* text,
                                               uint32_t len, int32_t full, uint32_t* out_len);
XQ_API int32_t xqtime_dfm_get_dy_no(uint32_t lang, uint32_t charset, const char* text, uint32_t len,
                                    uint32_t* out_len);
/* idx 0-based into the English month (month 1) or day (month 0) names; min leading
 * bytes must match. */
XQ_API int32_t xqtime_dfm_get_day_month_no_by_prefix_low(int32_t idx, int32_t min, int32_t full,
                                                         const char* text, uint32_t len,
                                                         int32_t month, uint32_t* out_len);

/* ================================================================ to text */

/* Longest default text (a timestamp with zone and nine fraction digits) and its
 * NUL; the text of field bytes outside the calendar is cut to it. */
#define XQTIME_TEXT_MAX 38
/* Longest text of any model, NUL included (every model text is at most 75 bytes). */
#define DFM_OUT_MAX 4096

/* Default text by type (14, 15, 16, 22, 23, 26, 27; another writes nothing).
 * REQUIRES: buf holds XQTIME_TEXT_MAX bytes. */
XQ_API void xqtime_to_char(xqenv* env, const xqtime* v, int32_t dtype, int32_t prec_word,
                           char* buf);
XQ_API void xqtime_to_char_without_adjust(xqenv* env, const xqtime* v, int32_t dtype,
                                          int32_t prec_word, char* buf);
XQ_API void xqtime_to_char_with_nls(xqenv* env, const xqtime* v, int32_t dtype, int32_t prec_word,
                                    char dec, char* buf);
XQ_API void xqtime_to_char_low(xqenv* env, const xqtime* v, int32_t dtype, int32_t prec_word,
                               int32_t adjust, char dec, char* buf);
/* "DATETIME '...'"; returns 1. REQUIRES: buf holds XQTIME_TEXT_MAX + 11 bytes. */
XQ_API int datetime_to_char(xqenv* env, const xqtime* v, char* buf);

/* to_char through a parsed model: 0, -6127, -6132. The text is NUL-terminated
 * also on failure. REQUIRES: buf holds what dfm_char_get_len gives plus 1, or
 * DFM_OUT_MAX bytes. */
XQ_API int dfm_char_get(xqenv* env, const xqtime_info* info, const xqtime* v, const dfm* model,
                        char* buf);
XQ_API int dfm_char_get_without_adjust(xqenv* env, const xqtime_info* info, const xqtime* v,
                                       const dfm* model, char* buf);
XQ_API int dfm_char_get_low(xqenv* env, const xqtime_info* info, const xqtime* v, const dfm* model,
                            int32_t adjust, char* buf);
/* Parses the zero-terminated model text in a call heap and outputs through it. */
XQ_API int date_to_char_with_nls(xqenv* env, const xqtime_info* info, uint32_t lang,
                                 uint32_t charset, const xqtime* v, const char* fmt, int32_t prec,
                                 char radix, uint32_t kinds, char* buf);
XQ_API int date_to_char(xqenv* env, const xqtime_info* info, uint32_t lang, uint32_t charset,
                        const xqtime* v, const char* fmt, int32_t prec, uint8_t model_kind,
                        char* buf);
/* Upper bound of the output of a model text (NUL not counted). */
XQ_API int dfm_char_get_len(xqenv* env, uint32_t lang, uint32_t charset, int32_t prec, char radix,
                            const char* fmt, uint32_t* out_len);

/* One element and its separator at *pos; the pieces behind dfm_char_get_low. cap
 * is the buffer's size. */
XQ_API int dfm_result_fill_by_dfm_elem(xqenv* env, uint32_t lang, uint32_t charset,
                                       int16_t out_prec, const xqtime* v, const int32_t* fields,
                                       const dfm_node* node, char* buf, uint32_t cap,
                                       uint32_t* pos);
XQ_API void dfm_get_len_by_dfm_elem(uint32_t lang, uint32_t charset, int16_t out_prec,
                                    const dfm_node* node, uint32_t* len);

/* Julian day number (0 inside the October 1582 gap) and its "%07d" text. */
XQ_API int32_t xqtime_calc_JDI(int32_t year, int32_t month, int32_t day, int32_t mode);
XQ_API void dfm_dt2JDI(char* out, int32_t year, int32_t month, int32_t day, int32_t mode);
/* ISO year of the value into *year. */
XQ_API void xqtime_year(xqenv* env, const xqtime* v, int32_t* year);
/* Year in English words at buf + *pos (signed 1: ' ' before a positive year). */
XQ_API void xqtime_syear_to_str(int32_t year, char* buf, uint32_t* pos, int32_t sgn);
/* Julian day in words at buf + *pos; code 75, 76 or 77 picks the case. */
XQ_API void xqtime_jsp_to_str(xqenv* env, int32_t year, int32_t month, int32_t day, uint16_t code,
                              char* buf, uint32_t* pos);

/* Rounds the value's fraction to the precision word (any date-time type). */
XQ_API int xqtime_round_by_prec(xqenv* env, const xqtime* v, int32_t prec_word, xqtime* out);
/* "+hh:mm" / "-hh:mm"; the unset zone 1000 writes ""; -6146 outside -779..840.
 * REQUIRES: buf holds 7 bytes. */
XQ_API int xqtime_tz_to_str(int32_t zone, char* buf);

/* ================================================================ to date */

#define DFM_ERR_MISMATCH (-6130)
#define DFM_ERR_PICTURE_END (-6183)
#define DFM_ERR_NOT_LONG (-6184)
#define DFM_ERR_ITEM_LEN (-6185)
#define DFM_CHECKS_MAX 75 /* separator checks one conversion records */

/* State of one text-to-date conversion; lives on the caller's stack. */
typedef struct xqtime_parse_info {
    const dfm* model;
    const dfm_node* cur; /* element being read; null before the first */
    uint8_t n_split; /* separator checks recorded */
    uint8_t split_kind[DFM_CHECKS_MAX]; /* 1 consumed input, 2 consumed nothing */
    uint8_t split_sign[DFM_CHECKS_MAX]; /* 1 a sign beside it went to the next element */
    int16_t year_width; /* 1 YY of 2, 2 YY of 4, 3 YYYY of 4, 4 YYYY of 2 digits */
    uint32_t ff_skipped; /* the fraction after a radix character is absent */
    int32_t cur_year; /* current year, read once per conversion; INT32_MAX unread */
} xqtime_parse_info;

XQ_API void xqtime_parse_info_init(xqtime_parse_info* pi, const dfm* model);
XQ_API void xqtime_parse_info_clear_n_split(xqtime_parse_info* pi);
XQ_API void xqtime_parse_info_set_dfm_node(xqtime_parse_info* pi, const dfm_node* node);
XQ_API void xqtime_parse_info_set_split_check_type(xqtime_parse_info* pi, uint8_t kind,
                                                   uint8_t sign);

/* Entries over a model text: the model is parsed with fraction precision 9 in a
 * call pool whose first block is on the stack; failures are pushed under the
 * entry's name. The output is written only on success. */
XQ_API int char_to_date(xqenv* env, const char* in, uint32_t in_len, const char* fmt, int32_t dtype,
                        xqtime* out);
/* kinds = DFM_KINDS(function kind, model kind). */
XQ_API int char_to_date_with_alen(xqenv* env, uint32_t lang, uint32_t charset, const char* in,
                                  uint32_t in_len, const char* fmt, uint32_t fmt_len,
                                  const xqtime_info* info, char radix, xqtime* out, uint32_t kinds);
/* packed_radix: low byte the radix character, the next byte the model kind. */
XQ_API int char_to_datetime_tz_with_alen(xqenv* env, uint32_t lang, uint32_t charset,
                                         const char* in, uint32_t in_len, const char* fmt,
                                         uint32_t fmt_len, const xqtime_info* info,
                                         uint32_t packed_radix, xqtime* out);

/* Entries over a parsed model (read-only, may be shared by any number of
 * conversions). Encodes by the info's target type (14, 15, 16, 26; another type
 * writes nothing and returns 0). */
XQ_API int char_to_date_simple_with_alen(xqenv* env, const char* in, uint32_t len, const dfm* model,
                                         const xqtime_info* info, xqtime* out);
/* fields: year, month, day, hour, minute, second, nanoseconds; *tz in: the zone
 * to start from, out: the zone read (types 22, 23, 27). */
XQ_API int char_to_date_simple_low(xqenv* env, const char* in, uint32_t len, const dfm* model,
                                   const xqtime_info* info, int32_t fields[7], int16_t* tz);
/* Targets 22, 23 and 27: the zone read or the info's tz, then the PostgreSQL shift. */
XQ_API int char_to_datetime_tz_simple_with_alen(xqenv* env, const char* in, uint32_t len,
                                                const dfm* model, const xqtime_info* info,
                                                xqtime* out);
/* TIMESTAMP WITH LOCAL TIME ZONE through a model: the clock time moves into the
 * info's zone and is rounded to the precision word unless it asks for 9 digits. */
XQ_API int xqtime_ltz_from_char_with_fmt(xqenv* env, const char* in, uint32_t len, const dfm* model,
                                         const xqtime_info* info, xqtime* out, uint32_t prec_word);

/* Digit reader: up to max digits at *pos. exact: the count must be max; end_sep:
 * a non-digit stop must be a separator character; empty_ok: no digit is no error.
 * Returns 0, 100 (an empty read before a letter, for the month-name fallback),
 * err, -6184 or -6185. */
XQ_API int xqtime_char_to_date_get_int(const char* text, uint32_t len, uint32_t* pos, int32_t max,
                                       int32_t exact, int32_t end_sep, int32_t empty_ok,
                                       int32_t err, int32_t* value, int32_t* count);
XQ_API int32_t xqtime_char_to_date_get_digit_cnt(const char* text, uint32_t len, uint32_t pos,
                                                 int32_t max);

/* Separator checks (0 or a code). */
XQ_API int dfm_date_check_split(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                const dfm_split_info* s, int32_t fx, const char* text, uint32_t len,
                                const dfm_node* next, uint32_t* pos, int32_t* sign_taken);
XQ_API int xqtime_char_to_date_check_split_mid(xqenv* env, const xqtime_info* info,
                                               xqtime_parse_info* pi, const char* text,
                                               uint32_t len, uint32_t* pos, uint32_t* consumed);
XQ_API int xqtime_char_to_date_check_split_mid_without_node(const char* text, uint32_t len,
                                                            uint32_t* pos, uint32_t* consumed);
XQ_API int xqtime_char_to_date_fast_check_split_prefix(xqenv* env, const xqtime_info* info,
                                                       xqtime_parse_info* pi, const char* text,
                                                       uint32_t len, uint32_t* pos);
XQ_API int xqtime_char_to_date_check_split_tail(const dfm_node* node, const char* text,
                                                uint32_t len, uint32_t* pos);
XQ_API int dfm_date_check_remain_node(const dfm_node* first_unread, const xqtime_info* info);
XQ_API int dfm_node_can_ignore(const dfm_node* node);
/* Year width look-ahead of mode 2 over count elements from pi->cur at pos. */
/* The digits an element takes when it follows a year of the look-ahead: 2 for DD,
 * HH, HH24, HH12, MI, MM, SS, TZH, TZM; n for FFn; 5 for SSSSS; 9 for FF; 0 for an
 * element without such a width (it ends the look-ahead). */
XQ_API int32_t dfm_type_get_digit_len_for_year(uint16_t code);
XQ_API int32_t dfm_get_str_digit_len_for_year(const char* text, uint32_t len, uint32_t pos,
                                              int32_t max);
XQ_API int dfm_parse_str_for_year_max_len(xqenv* env, const xqtime_info* info,
                                          const xqtime_parse_info* pi, int32_t digits,
                                          const char* text, uint32_t len, uint32_t pos,
                                          int32_t count, int32_t* width);
/* 1 when a digit run of run digits (expect wanted) can stand for node n in the
 * look-ahead of width kind wkind. */
XQ_API int dfm_parse_str_check_digit(const xqtime_info* info, const xqtime_parse_info* pi,
                                     const dfm_node* n, int32_t run, int32_t expect, int16_t wkind,
                                     const char* text, uint32_t len, uint32_t pos);
XQ_API int32_t dfm_get_yyyy_max_len(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                    const char* text, uint32_t len, uint32_t pos, int32_t count);
XQ_API int32_t dfm_get_yy_max_len(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                  const char* text, uint32_t len, uint32_t pos, int32_t count);
XQ_API int dfm_elem_is_need_digit_param(uint16_t code);

/* General path pieces. */
XQ_API int dfm_date_set(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                        const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
XQ_API int dfm_date_adjust_and_check(xqenv* env, const dfm* model, dfm_date_fields* f,
                                     const xqtime_info* info);
XQ_API int dfm_date_set_year_by_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                     uint16_t code, int32_t* year, int32_t digits);
/* Completes a year of fewer digits from the current year: kind 1 (Y) its decade,
 * 3 (YYY) its millennium, 2 (YY) its century; kind 4 and negative years stay. A year
 * outside -4712..9999 is XQTIME_ERR_YEAR. 0 or that code. */
XQ_API int dfm_year_convert_by_curr_year_low(xqenv* env, const xqtime_info* info,
                                             xqtime_parse_info* pi, int32_t* year, int32_t kind,
                                             uint16_t code);
XQ_API int dfm_year_convert_for_rr(int32_t cur_year, int32_t* year);
XQ_API int32_t dfm_date_set_get_year_cnt(int32_t year);
XQ_API int dfm_date_set_tz(const xqtime_info* info, int16_t* tz, const dfm_date_fields* f);
/* The mode's year rule for a year read with n digits: 0 or -6132 (-6101 for three
 * digits in SQL Server mode). */
XQ_API int xqtime_adjust_year_by_comp_mode(int32_t mode, int32_t* year, int32_t n);

XQ_EXTERN_C_END

#endif
