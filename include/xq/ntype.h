/* Server type codes and the 32-byte type descriptor `ntype`: family predicates,
 * size tables, names in both directions and the character-to-byte length rule.
 *
 * Every function here is a pure function of its arguments, of the session's settings
 * (server parameters through ini_get_value2, the data layer's module settings) and of
 * the constant tables below. Nothing allocates and nothing fails except where stated.
 * `session` is the session environment handed on to the settings getters; it may be
 * null (a client process: every setting reads 0). */
#ifndef XQ_NTYPE_H
#define XQ_NTYPE_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Type codes (signed 16-bit). Codes below 29 index every type-rule table. */
typedef int16_t ntype_code;
#define NTYPE_CHAR 0
#define NTYPE_CHAR_VAR 1 /* CHAR held with variable-length storage */
#define NTYPE_VARCHAR 2
#define NTYPE_BIT 3
#define NTYPE_RESERVED4 4
#define NTYPE_TINYINT 5
#define NTYPE_SMALLINT 6
#define NTYPE_INT 7
#define NTYPE_BIGINT 8
#define NTYPE_DEC 9
#define NTYPE_REAL 10
#define NTYPE_DOUBLE 11
#define NTYPE_BLOB 12
#define NTYPE_BOOL 13
#define NTYPE_DATE 14
#define NTYPE_TIME 15
#define NTYPE_TIMESTAMP 16
#define NTYPE_BINARY 17
#define NTYPE_VARBINARY 18
#define NTYPE_TEXT 19
#define NTYPE_INTERVAL_YM 20
#define NTYPE_INTERVAL_DT 21
#define NTYPE_TIME_TZ 22
#define NTYPE_DATETIME_TZ 23
#define NTYPE_DEC4 24
#define NTYPE_DEC8 25
#define NTYPE_TIMESTAMP2 26 /* 7 to 9 fraction digits */
#define NTYPE_DATETIME2_TZ 27
#define NTYPE_ROWID 28
#define NTYPE_NULL 29
#define NTYPE_UNKNOWN31 31
#define NTYPE_OBJTYPE 41
#define NTYPE_REF 42
#define NTYPE_BTR_POINTER 52
#define NTYPE_INNER32 53
#define NTYPE_UNKNOWN 54 /* matches every type */
#define NTYPE_PL101 101
#define NTYPE_PL116 116
#define NTYPE_ARR 117
#define NTYPE_CLASS 119
#define NTYPE_PL120 120
#define NTYPE_RECORD 121
#define NTYPE_SARR 122

/* Number of codes the flag arrays cover (0..122). */
#define NTYPE_FLAG_ARR_LEN 123

/* Marks in the prec word. */
#define NTYPE_PREC_CLEN 7 /* character types: length counted in characters */
#define NTYPE_PREC_FIX_CLEN 8 /* fixed length counted in characters */
#define NTYPE_PREC_VARCHAR_CHAR 9 /* VARCHAR held as CHAR */
#define NTYPE_PREC_BFILE 6 /* with length 512 on VARCHAR */
#define NTYPE_BFILE_LEN 512
#define NTYPE_PREC_FLOAT 129 /* decimals: FLOAT, len is the binary precision */
#define NTYPE_PREC_CLASS_BLOB 5 /* BLOB holding objects of the class in cls_word */
#define NTYPE_PREC_JSONB 0x4000
#define NTYPE_PREC_JSON 0x2000
#define NTYPE_PREC_VECTOR 21 /* low byte of a BLOB's prec */
#define NTYPE_PREC_LOCAL_TZ 0x1000 /* TIMESTAMP WITH LOCAL TIME ZONE */
#define NTYPE_PREC_ORA_DATE 0x2000 /* Oracle-format DATE held as TIMESTAMP(0) */
#define NTYPE_PREC_GORE 4096 /* VARBINARY mark */
#define NTYPE_PREC_XMLTYPE 8 /* TEXT holding XML */

/* Interval qualifiers (bits 8-15 of an interval's prec). */
typedef enum ntype_interval_qua {
    NTYPE_QUA_YEAR = 0,
    NTYPE_QUA_YEAR_TO_MONTH,
    NTYPE_QUA_MONTH,
    NTYPE_QUA_DAY,
    NTYPE_QUA_DAY_TO_HOUR,
    NTYPE_QUA_DAY_TO_MINUTE,
    NTYPE_QUA_DAY_TO_SECOND,
    NTYPE_QUA_HOUR,
    NTYPE_QUA_HOUR_TO_MINUTE,
    NTYPE_QUA_HOUR_TO_SECOND,
    NTYPE_QUA_MINUTE,
    NTYPE_QUA_MINUTE_TO_SECOND,
    NTYPE_QUA_SECOND,
    NTYPE_QUA_NONE /* 13: no qualifier matched */
} ntype_interval_qua;

/* The type descriptor: 32 bytes, copied, compared and cleared as a whole; it owns
 * nothing. */
typedef struct ntype {
    int16_t type; /* type code */
    uint16_t len; /* declared length, decimal precision or vector dimension */
    uint16_t prec; /* scale, qualifier or mark (NTYPE_PREC_*) */
    uint16_t char_len; /* length in characters, or a vector size word */
    void* complex; /* class, array or record descriptor (CLASS, ARR, SARR, RECORD) */
    void* cursor; /* row descriptor of a cursor class type */
    uint64_t cls_word; /* class id of objects stored as BLOB (low 32 bits) */
} ntype;

/* Class descriptor: the fields the type layer reads (built and owned by the routine
 * and dictionary layer). */
typedef struct ntype_cls_desc {
    uint32_t cls_id; /* 2 cursor, 4 collection, 5 root object, 6 ANYTYPE, ... */
    uint32_t cls_id2; /* second class id */
    const char* name; /* used in definition and parameter texts */
    const char* disp_name; /* what ntype_to_name gives for a CLASS type */
    struct ntype_cls_desc* parent;
    void* super_entry;
    void* cltn_part;
    uint32_t schid;
} ntype_cls_desc;

/* Array descriptor (ARR, SARR): the fields read here. */
typedef struct ntype_arr_desc {
    const char* name;
    ntype elem;
    int16_t count; /* SARR element count */
    uint32_t schid;
} ntype_arr_desc;

/* Record descriptor (RECORD, a cursor's row): the fields read here. */
typedef struct ntype_rec_desc {
    const char* name;
    uint32_t schid;
    int32_t n_fields;
    void* first_field;
} ntype_rec_desc;

/* Collection part of a collection class (class id 4). */
typedef struct ntype_cltn_part {
    const ntype* index_type; /* key type of an index-by table */
    const ntype* elem_type;
    int32_t kind; /* 1 VARRAY, 2 nested table, 3 index-by table */
    int32_t limit; /* VARRAY limit */
} ntype_cltn_part;

/* A field of a record or of a cursor's row (ntype_rec_desc.first_field). */
typedef struct ntype_field {
    const char* name;
    uint32_t attr[6];
    uint16_t attr16;
    ntype type;
    const void* default_expr;
    const void* other;
    struct ntype_field* next;
} ntype_field;

/* Built-in class ids and the spatial id ranges. */
#define NTYPE_CLSID_CURSOR 2u
#define NTYPE_CLSID_COLLECTION 4u
#define NTYPE_CLSID_OBJECT 5u
#define NDCT_GEO2_CLSID_FIRST 0xE000071u
#define NDCT_GEO2_CLSID_LAST 0xE000083u
#define NDCT_SDO_CLSID_FIRST 0xE00008Eu
#define NDCT_SDO_CLSID_LAST 0xE000096u /* nine ids */

/* 1 when id lies in the geometry family (0xE000071-0xE000083), else 0. */
XQ_API int32_t ndct_is_geo2_clsid(uint32_t id);
/* 1 when id is one of the nine SDO ids from 0xE00008E, else 0. */
XQ_API int32_t ndct_is_sdo_clsid(uint32_t id);

/* ---------------------------------------------------------------- module tables */

/* The one CHAR length never marked as code 1 (initially 500). */
XQ_API extern int32_t ntype_non_varchar2_len;
/* Default length of codes 0-28. */
XQ_API extern const int32_t ntype_default_len_arr[29];
/* 1 where a code's value is held in a string value (nstr), by code 0..122. */
XQ_API extern const uint8_t ntype_represent_nstr_flag_arr[NTYPE_FLAG_ARR_LEN];
/* 1 where a code has a fixed-size form, by code 0..122. */
XQ_API extern const uint8_t ntype_represent_fixed_flag_arr[NTYPE_FLAG_ARR_LEN];

/* ---------------------------------------------------------------- family predicates */

XQ_API int32_t ntype_is_charactor_low(int32_t code); /* 0, 1, 2 */
XQ_API int32_t ntype_is_fix_charactor(int32_t code); /* 0, 1 */
XQ_API int32_t ntype_is_present_by_integer(int32_t code); /* 3, 5, 6, 7 */
XQ_API int32_t ntype_is_integer(int32_t code); /* 3, 5, 6, 7, 8 */
XQ_API int32_t ntype_is_digit(int32_t code); /* 5-11, 24, 25 */
XQ_API int32_t ntype_is_dec(int32_t code); /* 9, 24, 25 */
XQ_API int32_t ntype_is_fix_dec(int32_t code); /* 24, 25 */
XQ_API int32_t ntype_is_interval(int32_t code); /* 20, 21 */
XQ_API int32_t ntype_is_binary(int32_t code); /* 17, 18 */
XQ_API int32_t ntype_is_blob(int32_t code); /* 12, 19 */
XQ_API int32_t ntype_is_time(int32_t code); /* 15, 22 */
XQ_API int32_t ntype_is_date_tz(int32_t code); /* 22, 23, 27 */
XQ_API int32_t ntype_is_define_datetime(int32_t code); /* 16, 26 */
XQ_API int32_t ntype_is_define_datetime_tz(int32_t code); /* 23, 27 */
/* 14, 15, 16, 26; and 22, 23, 27 when COMPATIBLE_MODE is 1. */
XQ_API int32_t ntype_is_datetime(xqenv* session, int32_t code);
/* ntype_is_datetime but not 14, or ntype_is_date_tz. */
XQ_API int32_t ntype_is_datetime_with_prec(xqenv* session, int32_t code);
XQ_API int32_t ntype_is_pltype(int32_t code); /* 101, 116, 117, 119-122 */
XQ_API int32_t ntype_is_packable(int32_t code); /* 1, 2, 7, 8, 9, 11, 14, 17, 18, 24, 25 */
XQ_API int32_t ntype_is_packable_vertical(int32_t code); /* all but 12 and 19 */
/* Code 16 (23) with more than 6 fraction digits in prec & 0xFFF. */
XQ_API int32_t ntype_is_dt2_low(int32_t code, uint32_t prec);
XQ_API int32_t ntype_is_dt2_tz_low(int32_t code, uint32_t prec);

/* ---------------------------------------------------------------- descriptor predicates */

XQ_API int32_t ntype_is_clen(xqenv* session, const ntype* t); /* character, prec 7 or 8 */
XQ_API int32_t ntype_is_fix_clen(xqenv* session, const ntype* t); /* character, prec 8 */
XQ_API int32_t ntype_is_fix_clen_ex(const ntype* t); /* VARCHAR, prec 8 */
/* The empty character type: code 0 len 0 prec 0, or code 2 len 0 prec 8. */
XQ_API int32_t ntype_is_ora_chr(const ntype* t);
/* COMPATIBLE_MODE 2 and a character type with len 0 and prec 0. */
XQ_API int32_t ntype_is_empty_str(xqenv* session, const ntype* t);
XQ_API int32_t ntype_is_bfile(const ntype* t);
XQ_API int32_t ntype_is_bfile_low(int32_t code, uint32_t len, uint32_t prec);
XQ_API int32_t ntype_varchar_is_char(const ntype* t); /* code 2, prec 9 */
XQ_API int32_t ntype_is_xmltype(const ntype* t); /* code 19, prec 8 */
XQ_API int32_t ntype_is_gore(const ntype* t); /* code 18, prec 4096 */
XQ_API int32_t ntype_is_float_dec(xqenv* session, const ntype* t); /* code 9, prec 129 */
XQ_API int32_t ntype_is_number_00(const ntype* t); /* code 9, len 0, prec 0 */
XQ_API int32_t ntype_is_class_blob(const ntype* t); /* code 12, prec 5 */
XQ_API int32_t ntype_is_vector(const ntype* t); /* code 12, prec low byte 21 */
/* Code 12 and form 0: JSONB, form 1: JSON, other forms: either. */
XQ_API int32_t ntype_is_jsonb(const ntype* t, int32_t form);
XQ_API int32_t ntype_is_dt2(const ntype* t);
XQ_API int32_t ntype_is_dt2_tz(const ntype* t);
/* Both integer or both character types, and a's len not below b's. */
XQ_API int32_t ntype_is_real_compatible(const ntype* a, const ntype* b);
/* Code 2, not a BFILE, and LENGTH_IN_CHAR not 0. */
XQ_API int32_t ntype_varchar_need_adjust_len(xqenv* session, const ntype* t);
/* Code 1, 2 (not BFILE), 12, 18 or 19 with len above 47. */
XQ_API int32_t ntype_can_using_outtext(const ntype* t);
/* CHAR_FIX_STORAGE not 1, code 0, len above 7 and not ntype_non_varchar2_len: the
 * caller then stores code 1. */
XQ_API int32_t ntype_is_varchar2(xqenv* session, const ntype* t);

/* ---------------------------------------------------------------- setters */

XQ_API ntype* ntype_set_ntype(ntype* t, int32_t code);
XQ_API ntype* ntype_set_len(ntype* t, uint32_t len);
XQ_API ntype* ntype_set_prec(ntype* t, uint32_t prec);

/* ---------------------------------------------------------------- names */

/* Display name (constant text); "UNKNOWN DATATYPE" for a code without one. */
XQ_API const char* ntype_to_name(xqenv* session, const ntype* t);
/* The interval name by the qualifier in prec's high byte (no precisions). */
XQ_API const char* interval_ntype_to_name_ex(uint32_t prec);
/* The name by code alone. */
XQ_API const char* sqltype_to_name(xqenv* session, int32_t code);
/* "DATE" for 14, "TIME" for 15 and 22, "TIMESTAMP" for every other code. */
XQ_API const char* ntype_get_lt_timestamp_prefix(int32_t code);
/* Writes the full definition text into out (REQUIRES room for 300 bytes); 0, or
 * -2004 pushed under its name for a type it cannot name. */
XQ_API int32_t ntype_to_typedef_name(xqenv* session, const ntype* t, char* out);
/* Writes "VARCHAR(%d)" of char_len, first reduced to len / 4 (UTF-8) or len / 2 when
 * len equals char_len and LENGTH_IN_CHAR is on. */
XQ_API void ntype_get_char_org_len(xqenv* session, int32_t code, uint32_t len, uint32_t char_len,
                                   char* out);
/* The parameter text of t into out (REQUIRES room for 300 bytes): descriptor names for
 * ARR, SARR, RECORD and CLASS (*is_type_name stays as given, except that it becomes
 * 0 for a cursor class, class id 5, and every other type). 0 or -2004. */
XQ_API int32_t ntype_get_para_type_str(xqenv* session, const ntype* t, char* out,
                                       int32_t* is_type_name, int32_t use_display_name,
                                       uint32_t char_len);

/* Code of a type name, or -1. Only the group of the upper-cased first letter is
 * searched; comparisons ignore case. */
XQ_API int32_t ntype_from_name(const char* text);
/* 9 when NUMBER_MODE is 1 and the text is an Oracle float name, else ntype_from_name. */
XQ_API int32_t ntype_from_name_for_sys(xqenv* session, const char* text);
/* "FLOAT", "DOUBLE PRECISION" or "REAL" ignoring case; a null text is false. */
XQ_API int32_t ntype_name_is_ora_float(const char* text);
/* COMPATIBLE_MODE 3 and "DECIMAL", "NUMERIC" or "DEC"; a null text is false. */
XQ_API int32_t ntype_name_is_sqlserver_decimal(xqenv* session, const char* text);
/* Qualifier of an interval name (with or without "()"), 13 for any other text. */
XQ_API int32_t ntype_interval_qua_from_name(const char* text);

/* ---------------------------------------------------------------- lengths */

XQ_API uint32_t ntype_get_internal_len_low(int32_t code, uint32_t len); /* stored */
XQ_API uint32_t ntype_get_bdta_len_low(int32_t code); /* block slot */
XQ_API uint32_t ntype_get_bdta_len(const ntype* t);
XQ_API uint32_t ntype_get_mem_len_low(int32_t code); /* memory */
XQ_API uint32_t ntype_get_dop_length_by_plsql_type(int32_t code); /* operand */
XQ_API uint32_t ntype_get_length_low(int32_t code); /* slots */
XQ_API uint32_t ntype_get_length(const ntype* t);
XQ_API uint32_t ntype_get_pop_size_by_plsql_type(int32_t code); /* slots, 0 for 29, 54 */
XQ_API uint32_t ntype_get_char_len(const ntype* t); /* text chars */
XQ_API uint32_t ntype_get_max_len(const ntype* t);
/* Bytes for chars characters by the character set (factor 4 for UTF-8; 2 or 4 by
 * LENGTH_IN_CHAR for GB18030; 2 otherwise), capped at 32767. */
XQ_API uint32_t ntype_length_char2byte(xqenv* session, uint32_t chars);
/* The larger prec of the two descriptors. */
XQ_API uint32_t ntype_get_max_prec(const ntype* a, const ntype* b);

/* ---------------------------------------------------------------- precisions and narrowing */

/* Applies the numbers of a type definition (count of them: 0, 1 or 2) to t, whose
 * code is already set. type_name is the name as written; a FLOAT(1..24) declared on
 * DOUBLE rewrites it to "REAL" (REQUIRES room for 5 bytes when it may be "FLOAT").
 * lob_len allows a length on BLOB and TEXT; use_default asks for the default
 * precision. 0, or -6119, -6143, -6121, -6144, -14302. */
XQ_API int32_t ntype_set_and_check_prec(xqenv* session, ntype* t, char* type_name, int32_t lob_len,
                                        int32_t p1, int32_t p2, int32_t count, int32_t use_default);

/* Narrowing checks: 0 when the value fits, else -6102. */
XQ_API int32_t ntype_is_lint64_overflow(double x); /* -2^63 <= x < 2^63, NaN refused */
XQ_API int32_t ntype_is_lint_overflow(int64_t v); /* 32-bit */
XQ_API int32_t ntype_is_sint_overflow(int64_t v); /* 16-bit */
XQ_API int32_t ntype_is_tint_overflow(int64_t v); /* 8-bit */
XQ_API int32_t ntype_is_double_overflow(double x); /* not infinite; NaN passes */
XQ_API int32_t ntype_is_float_overflow(double x); /* finite as a 4-byte float */

/* Declared-type tests (1 or 0). */
XQ_API int32_t ntype_number_mode_match(xqenv* session, const ntype* t, const char* type_name);
XQ_API int32_t ntype_param_can_cvt_double_to_dec(int32_t code, uint32_t flags);
XQ_API int32_t ntype_param_is_double_to_dec(int32_t target, int32_t source);
XQ_API int32_t ntype_check_date_to_oracle_date(xqenv* session, int32_t source, int32_t target);
XQ_API int32_t ntype_check_date_to_oracle_date_for_desc(xqenv* session, int32_t code);

/* ---------------------------------------------------------------- type-rule tables */

/* Row-major tables over the codes below 29 (the cost tables below 30). */
/* [target][source]: 0 not castable, 1 castable, 2 only when asked explicitly. */
XQ_API extern int32_t ntype_cast_map[29][29];
/* [first][second]: the code of a CASE over the two branch codes, 29 for none. */
XQ_API extern int32_t dtype_case_map[29][29];
/* [left][right]: the code the two are compared in, 29 when the rules decide. */
XQ_API extern int32_t ntype_cmp_map[29][29];
/* [target][source]: conversion cost, -2 for not convertible. */
XQ_API extern int32_t ntype_cpt_map[30][30];
/* The cost table as adjusted for the compatibility mode (filled by the configuration
 * step; zeros before it). */
XQ_API extern int32_t ntype_cpt_map2[30][30];
/* [a][b]: the code a comparison of a with b can be made in without casting a (an
 * entry equal to a), else another code or 29. */
XQ_API extern const int32_t ntype_cast3_digit_cmp_map[29][29];

/* Rebuilds the tables above from the delivered values and adjusts them to the
 * settings: BINARY_TO_LOB_FLAG, DEC_BIN_CVT_MODE, COMPATIBLE_MODE, CASE_TYPE_MODE.
 * Run once at start-up before types are compared; not thread-safe. */
XQ_API void ntype_priority_adjust(xqenv* session);
XQ_API void ntype_priority_binary_to_lob(xqenv* session);
XQ_API void ntype_priority_binary_dec_cvt(xqenv* session);
XQ_API void ntype_priority_cvt_for_mysql(xqenv* session);
XQ_API void ntype_priority_case_type_mode(xqenv* session);
XQ_API void ntype_priority_cvt_for_oracle(xqenv* session);

/* Cost of converting source to target by code: 0 for a NULL source or two codes 120,
 * -2 for a code above 29; selector 'i' reads ntype_cpt_map, any other ntype_cpt_map2. */
XQ_API int32_t ntype_get_cpt_value_low(int32_t target, int32_t source, int32_t selector);

/* ---------------------------------------------------------------- sameness */

/* 1 when a and b are the same type: the lenient test (lenient 1) ignores lengths and
 * blank significance; the strict one (0) honours the blank-compare settings. */
XQ_API int32_t ntype_is_same(xqenv* session, const ntype* a, const ntype* b);
XQ_API int32_t ntype_is_same_low(xqenv* session, const ntype* a, const ntype* b, int32_t lenient);
/* The family test by codes alone. */
XQ_API int32_t ntype_is_same_ex(int32_t code_a, int32_t code_b);
XQ_API int32_t ntype_char_is_same(xqenv* session, int32_t code_a, int32_t code_b);
/* Sets *result to the verdict of the cheap checks; returns 1 when a deep comparison
 * must decide instead. */
XQ_API int32_t ntype_check_if_neccessary(const ntype* a, const ntype* b, int32_t* result);
/* Same code and, where lengths matter, the same lengths. */
XQ_API int32_t ntype_is_same_complete(xqenv* session, const ntype* a, const ntype* b);
XQ_API int32_t ntype_fields_is_same(xqenv* session, const ntype_field* a, const ntype_field* b);
XQ_API int32_t ntype_csr_is_same(xqenv* session, const ntype* a, const ntype* b);
XQ_API int32_t ntype_cltn_is_same(xqenv* session, const ntype_cls_desc* a, const ntype_cls_desc* b);
/* Whether a source value of type s may be stored in a target of type t unchanged. */
XQ_API int32_t ntype_is_same_for_assign(xqenv* session, const ntype* t, const ntype* s);
XQ_API int32_t ntype_is_same_for_pln_param(xqenv* session, const ntype* t, const ntype* s);
/* cls is CLASS, blob a class BLOB of that class. */
XQ_API int32_t ntype_is_same_class_blob(const ntype* cls, const ntype* blob);
/* 1 when cls's class is a super class of other's. */
XQ_API int32_t ntype_cls_is_super_cls(const ntype* cls, const ntype* other);

/* Pseudo-column types of object tables: 0xFFF1 the BLOB, 0xFFF2 VARBINARY(1024) with
 * alt, else VARBINARY(16); any other id ROWID(12). Constant data: init and deinit
 * have nothing to do. */
/* Exact sameness, as routine signatures need it. */
XQ_API int32_t ntype_is_same_complete_ex(xqenv* session, const ntype* a, const ntype* b);
XQ_API int32_t ntype_is_same_complete_ex_comp(xqenv* session, const ntype* a, const ntype* b);
XQ_API int32_t ntype_fields_is_same_ex(xqenv* session, const ntype_field* a, const ntype_field* b);
XQ_API int32_t ntype_field_is_same_ex(xqenv* session, const ntype_field* a, const ntype_field* b);
XQ_API int32_t ntype_csr_is_same_ex(xqenv* session, const ntype* a, const ntype* b);
XQ_API int32_t ntype_cltn_is_same_ex(xqenv* session, const ntype_cls_desc* a,
                                     const ntype_cls_desc* b);

/* Steps from a's class up its super-type entries to b's class; 0 when not above. */
XQ_API int32_t ntype_get_super_class_level(const ntype* a, const ntype* b);
XQ_API int32_t ntype_is_class(const ntype* t);
XQ_API int32_t ntype_is_cursor(const ntype* t);
XQ_API int32_t ntype_is_collection(const ntype* t);
XQ_API int32_t ntype_is_varray(const ntype* t);
XQ_API int32_t ntype_is_nsttab(const ntype* t);
XQ_API int32_t ntype_is_indtab(const ntype* t);
XQ_API int32_t ntype_is_anytp(const ntype* t);
XQ_API int32_t ntype_is_anydts(const ntype* t);
XQ_API int32_t ntype_is_any_cltn(const ntype* t);
XQ_API int32_t ntype_is_unsure_pltype(const ntype* t);
XQ_API uint32_t ntype_get_pltype_schid(const ntype* t); /* 0xFFFFFFFF when none */

/* dst becomes an ARR of the given dimension (len) over element (its code in prec); its
 * complex word is an ntype_arr_desc as the readers below expect, one dimension per
 * descriptor level. The descriptors are shared, process-wide, made once per element
 * type under a mutex and never freed; dst owns nothing. */
XQ_API void ntype_set_array_ntype(ntype* dst, const ntype* element, uint32_t dimension);
/* 0, or -1 when t has no element type at that depth. */
XQ_API int32_t ntype_get_array_element_ntype(const ntype* t, ntype* out, int32_t depth);
XQ_API int32_t ntype_get_array_dimension(const ntype* t);

/* Slot-offset lists of composite values (8-byte slots), nodes in a memory heap. */
typedef struct mem_heap mem_heap;
typedef struct rt_memobj rt_memobj;
typedef struct ntype_off_node {
    uint32_t off; /* slot offset */
    uint32_t arg_no; /* argument number, 0 in object walks */
    struct ntype_off_node* prev;
    struct ntype_off_node* next;
} ntype_off_node;
typedef struct ntype_off_list {
    int32_t count;
    ntype_off_node* first;
    ntype_off_node* last;
} ntype_off_list;
/* 0, -503 (heap over its limit or no node) or -3524 (more than NTYPE_MAX_OBJ_NUM). */
XQ_API int32_t ntype_get_arg_str_off(xqenv* session, const ntype* t, uint32_t arg_no,
                                     uint32_t* offset, ntype_off_list* list, mem_heap* heap);
XQ_API int32_t ntype_get_obj_off(xqenv* session, const ntype* t, uint32_t* offset,
                                 ntype_off_list* obj_list, ntype_off_list* str_list,
                                 mem_heap* heap);
XQ_API void ntype_static_comp_clear_data(xqenv* session, rt_memobj* memobj, const ntype* t,
                                         void* slots);
XQ_API void ntype_static_comp_clear_data_2(xqenv* session, rt_memobj* memobj, uint32_t count,
                                           const uint32_t* offsets, void* slots);
XQ_API void ntype_static_comp_init_data(void* context, rt_memobj* owner, uint32_t count,
                                        const uint32_t* offsets, void* slots, int32_t set_owner);

/* Spatial and point-cloud class ids; the name lookups give -1 for an unknown name. */
XQ_API int32_t ndct_is_geo_clsid(uint32_t id);
XQ_API int32_t ndct_is_geo2_geometry_clsid(uint32_t id);
XQ_API int32_t ndct_is_geo2_geography_clsid(uint32_t id);
XQ_API int64_t ntype_get_geo_clsid_by_name(const char* name);
XQ_API int64_t ntype_get_geo2_clsid_by_name(const char* name);
XQ_API int64_t ntype_get_pointcloud_clsid_by_name(const char* name);
XQ_API int64_t ntype_get_sdo_clsid_by_name(const char* name);
XQ_API int32_t ntype_is_geo_cls(const ntype* t);
XQ_API int32_t ntype_is_geo2_cls(const ntype* t);
XQ_API int32_t ntype_is_geo2_geometry_cls(const ntype* t);
XQ_API int32_t ntype_is_geo2_geography_cls(const ntype* t);
XQ_API int32_t ntype_is_spatial_sdo_cls(const ntype* t);
XQ_API int32_t ntype_is_spatial_sdoaggrtype_cls(const ntype* t);
XQ_API int32_t ntype_is_pointcloud_pcpoint_cls(const ntype* t);
XQ_API int32_t ntype_is_pointcloud_pcpatch_cls(const ntype* t);
XQ_API int32_t ntype_is_geo_blob(const ntype* t);
XQ_API int32_t ntype_is_geo2_blob(const ntype* t);
XQ_API int32_t ntype_is_geo2_geometry_blob(const ntype* t);
XQ_API int32_t ntype_is_geo2_geography_blob(const ntype* t);
XQ_API int32_t ntype_is_spatial_sdo_blob(const ntype* t);
XQ_API int32_t ntype_is_spatial_sdoaggrtype_blob(const ntype* t);
XQ_API int32_t ntype_is_pointcloud_pcpoint_blob(const ntype* t);
XQ_API int32_t ntype_is_pointcloud_pcpatch_blob(const ntype* t);
XQ_API int32_t ntype_is_geo2_box_cls(const ntype* t);
XQ_API int32_t ntype_is_nonspatial_blob(const ntype* t);
XQ_API int32_t ntype_is_class_nonspatial_blob(const ntype* t);
XQ_API int32_t ntype_belong_collection(uint32_t id);

/* A fixed character-length type becomes VARCHAR (prec 0): 1; otherwise 0. */
XQ_API int32_t ntype_fix_clen_to_vchar(xqenv* session, ntype* t);

XQ_API void ntype_oid_rowinfo_type_init(xqenv* session);
XQ_API void nytpe_oid_rowinfo_type_deinit(xqenv* session);
XQ_API const ntype* ntype_get_oid_or_rowinfo_tp(uint16_t column_id, int32_t alt);

/* ---------------------------------------------------------------- casts and costs */

/* 1 when a value of type s may be cast to t; implicit accepts only the casts that need
 * no explicit request; class_mode 1 tests class and BLOB types only and admits a super
 * class in both directions. */
XQ_API int32_t ntype_check_cast(xqenv* session, const ntype* t, const ntype* s, int32_t implicit);
XQ_API int32_t ntype_check_cast_ex(xqenv* session, const ntype* t, const ntype* s, int32_t implicit,
                                   int32_t class_mode);
XQ_API int32_t ntype_can_cast_vector(const ntype* s, const ntype* t);
XQ_API int32_t ntype_can_cast_json(const ntype* t);
XQ_API int32_t ntype_can_be_json_path(int32_t code);
XQ_API int32_t ntype_can_cast_spatial(const ntype* s, const ntype* t, int32_t class_mode);
XQ_API int32_t ntype_can_cast_spatial_clsid(uint32_t source_id, uint32_t target_id);
XQ_API int32_t ntype_need_cast4(const ntype* a, const ntype* b);
/* A geometry or geography class or class BLOB, the SDO geometry class or its BLOB, or
 * a box. */
XQ_API int32_t ntype_is_spatial(const ntype* t);
/* Conversion cost of s to t, -2 for not convertible. */
XQ_API int32_t ntype_get_cpt_value(xqenv* session, const ntype* t, const ntype* s,
                                   int32_t selector);

/* ---------------------------------------------------------------- CASE and comparison */

/* Common type of two CASE branches into out; 0 or -6119 when they have none. */
/* Operator codes of the result-type rules: the character code of single-character
 * operators, numbers above 1000 for the others. */
#define NTYPE_OP_MOD 37
#define NTYPE_OP_AND 38
#define NTYPE_OP_MUL 42
#define NTYPE_OP_ADD 43
#define NTYPE_OP_SUB 45
#define NTYPE_OP_DIV 47
#define NTYPE_OP_XOR 94
#define NTYPE_OP_OR 124
#define NTYPE_OP_BIT 126
#define NTYPE_OP_CONCAT 1000
#define NTYPE_OP_INT1 1011 /* the two further integer-only operators */
#define NTYPE_OP_INT2 1012

/* Result type of l op r: 0, -6105 (operator does not apply), -6102 (interval
 * precision out of range) or the vector rank hook's error. out (and out2 when not
 * null) are cleared first; out2 receives the operand the executor converts or
 * uses as the increment. precise asks for sized decimal results. */
XQ_API int32_t ntype_match(xqenv* session, const ntype* l, const ntype* r, uint16_t op, ntype* out,
                           ntype* out2, void* extra, int32_t plus_concat, int32_t precise);
XQ_API int32_t ntype_match_check_with_op(xqenv* session, const ntype* t, uint16_t op);
XQ_API int32_t ntype_match_for_string_concat(xqenv* session, const ntype* l, const ntype* r,
                                             int32_t compatible_mode, ntype* out);
XQ_API int32_t ntype_match_strcon_for_char(xqenv* session, const ntype* c, const ntype* other,
                                           ntype* out);
XQ_API int32_t ntype_match_strcon_for_text(const ntype* t, const ntype* other, ntype* out);
XQ_API int32_t ntype_match_strcon_for_blob(const ntype* l, const ntype* r, ntype* out);
XQ_API int32_t ntype_match_set_str_plus_str_ntype(xqenv* session, const ntype* l, const ntype* r,
                                                  ntype* out, int32_t plus_concat);
XQ_API int32_t ntype_match_for_date(xqenv* session, const ntype* l, const ntype* r, uint16_t op,
                                    ntype* out, ntype* out2, void* extra);
XQ_API int32_t ntype_match_for_date_add(const ntype* l, const ntype* r, ntype* out, ntype* out2);
XQ_API int32_t ntype_match_for_date_sub(const ntype* l, const ntype* r, ntype* out, ntype* out2);
XQ_API int32_t ntype_match_for_interval(const ntype* l, const ntype* r, uint16_t op, ntype* out,
                                        void* extra);
XQ_API int32_t ntype_match_for_binary(const ntype* l, const ntype* r, uint16_t op, ntype* out);
XQ_API int32_t ntype_match_for_vector(xqenv* session, const ntype* l, const ntype* r, uint16_t op,
                                      ntype* out, ntype* out2);
XQ_API int32_t ntype_match_for_digit(xqenv* session, const ntype* l, const ntype* r, uint16_t op,
                                     int32_t precise, ntype* out);
XQ_API ntype ntype_get_calc_result_for_int_chr(xqenv* session, const ntype* num, const ntype* chr,
                                               uint16_t op);
/* Fits a decimal of int_digits integer digits and scale into 38 digits. */
XQ_API void ntype_adjust_dec_define(uint32_t int_digits, uint32_t scale, uint32_t* out_len,
                                    uint32_t* out_scale, int32_t keep6);
/* Normalises len and prec of t to its fixed storage size. */
XQ_API void ntype_adjust(xqenv* session, ntype* t);
XQ_API uint32_t ntype_interval_expand_prec(uint32_t prec_word);

XQ_API int32_t ntype_of_case(xqenv* session, const ntype* first, const ntype* second,
                             int32_t prefer_varchar, ntype* out);
XQ_API int32_t ntype_of_case_low(xqenv* session, const ntype* first, const ntype* second,
                                 int32_t prefer_varchar, ntype* out);
XQ_API uint32_t ntype_adjust_interval_prec(uint32_t prec_a, uint32_t prec_b, uint32_t qualifier);
XQ_API uint32_t ntype_adjust_datetime_prec(const ntype* a, const ntype* b, ntype* out);
/* The type l and r are compared in; 0, -6105, -6116 or the host's vector-rank error
 * (pushed). */
XQ_API int32_t ntype_of_cmp(xqenv* session, const ntype* l, const ntype* r, ntype* out);
XQ_API int32_t ntype_of_cmp_is_json(xqenv* session, const ntype* l, const ntype* r,
                                    int32_t* is_json);
XQ_API uint32_t ntype_get_cmp_dt_prec(xqenv* session, int32_t code, uint32_t prec_l,
                                      uint32_t prec_r);
XQ_API int32_t ntype_get_interval_prec(const ntype* l, const ntype* r, ntype* out);
XQ_API int32_t ntype_of_digit_cmp(const ntype* l, const ntype* r, ntype* out, int32_t* out_flag);
XQ_API int32_t ntype_digit_need_cast3(int32_t code_a, int32_t code_b);
XQ_API int32_t ntype_need_cast2(int32_t code, int32_t other_code);
XQ_API int32_t ntype_cast_is_equ(const ntype* a, const ntype* b);
XQ_API int32_t ntype_need_cast_char_for_assign(const ntype* a, const ntype* b);
XQ_API int32_t ntype_can_compare_vector(const ntype* l, const ntype* r, int32_t op);

XQ_EXTERN_C_END

#endif
