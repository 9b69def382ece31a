/* Private parts of the server-to-application converters: the converter
 * declarations the matrices name, and the small readers they share. */
#ifndef XQ_VEXA_D2C_INT_H
#define XQ_VEXA_D2C_INT_H

#include <stdint.h>

/* Delivery of server values into application buffers.
 *
 * vexa_dtype2ctype converts one server value in its stored (row record) form into
 * one application buffer through d2c_map; vexa_dtype2ctype_ex converts rows
 * [first, first + count) of one column of a fetched block into the application's
 * bound arrays through d2c_map_ex and records a result per row in a
 * vexa_row_err_info, so one bad row never stops the others.
 *
 * Both matrices are row-major, 29 rows (the matrix row of a server type,
 * vexa_get_client_dtype) by 35 columns (the C type): cell row * 35 + c_type; a null
 * cell cannot be converted (VEXA_E_NOT_CONVERTIBLE). Converters keep no state, take no lock and
 * write nothing past dst_size (text targets) or past the size of the C type (fixed
 * targets). All lengths are bytes, also for UTF-16 output. */

#include <stdint.h>

#include "xq/bdta3.h"
#include "xq/export.h"
#include "vexa_pub_int.h"
#include "xqvexa.h"

XQ_EXTERN_C_BEGIN

/* Result codes of this direction beside those of xq/vexa_pub.h and xq/vexa_cvt.h. */
#define VEXA_D2C_LOST_SCALE VEXA_W_LOST_SCALE
#define VEXA_D2C_NOT_CONVERTIBLE (VEXA_E_NOT_CONVERTIBLE)
#define VEXA_D2C_CVT_STR (VEXA_E_CONVERT_STRING)
#define VEXA_D2C_BUF_NOT_ENOUGH (VEXA_E_BUFFER_NOT_ENOUGH)
#define VEXA_D2C_BAD_INDICATOR (VEXA_E_INDICATOR)
#define VEXA_D2C_BAD_LENGTH (VEXA_E_LENGTH)

#define VEXA_D2C_ROWS 29
#define VEXA_D2C_COLS 35
#define VEXA_D2C_CELLS (VEXA_D2C_ROWS * VEXA_D2C_COLS)

/* Row status values written for a column-wise row. */
#define VEXA_ROW_STATUS_ERROR 5
#define VEXA_ROW_STATUS_INFO 6

struct vexa_diag;
struct vhdesc_t;

/* One column's application buffers for a column-wise call: row i's buffer is
 * data + elem_size * i; the three arrays may be null (ind and oct_len may be one
 * array). */
typedef struct vexa_fill_info {
    void* data;
    int64_t elem_size;
    int64_t* ind;
    int64_t* oct_len;
    int64_t* written;
} vexa_fill_info;

/* Per-row bookkeeping of a column-wise call: diagnostics go to diag with the row
 * number row_base + i + 1 and the column; row_failed[i] 1 marks a row that later
 * columns skip; status (may be null) receives 5 or 6. REQUIRES: row_failed holds
 * at least the call's row count. */
typedef struct vexa_row_err_info {
    struct vexa_diag* diag;
    int64_t row_base;
    int16_t column;
    uint8_t* row_failed;
    uint64_t row_failed_capacity;
    int16_t* status;
    int32_t errors;
    int32_t warnings;
    int32_t lang;
    int32_t code;
} vexa_row_err_info;

/* A single-value converter: (src, src_len, type, dst, dst_size, ctx, out consumed,
 * out written, out full length). written excludes any terminator; full_len is what
 * the indicator receives (a cut text reports its whole length). */
typedef int32_t (*vexa_d2c_fn)(const void* src, int32_t src_len, const vexa_type_desc* type,
                               void* dst, int64_t dst_size, vexa_zone_info* ctx, int32_t* consumed,
                               int64_t* written, int64_t* full_len);

/* A column-wise converter: (col, first block row, count, type, ctx, consumed array,
 * written array (both may be null), fill, err). VEXA_W_SUCCESS once every row went through
 * the bookkeeping; negative only when the whole column cannot be converted. */
typedef int32_t (*vexa_d2c_ex_fn)(const bdta3_col* col, uint32_t first, uint32_t count,
                                  const vexa_type_desc* type, vexa_zone_info* ctx,
                                  int32_t* consumed, int64_t* written, const vexa_fill_info* fill,
                                  vexa_row_err_info* err);

/* Declares or defines a converter of the two shapes above under name. */
#define VEXA_D2C_DECL(name)                                                                        \
    int32_t name(const void* src, int32_t src_len, const vexa_type_desc* type, void* dst,          \
                 int64_t dst_size, vexa_zone_info* ctx, int32_t* consumed, int64_t* written,       \
                 int64_t* full_len)
#define VEXA_D2C_EX_DECL(name)                                                                     \
    int32_t name(const bdta3_col* col, uint32_t first, uint32_t count, const vexa_type_desc* type, \
                 vexa_zone_info* ctx, int32_t* consumed, int64_t* written,                         \
                 const vexa_fill_info* fill, vexa_row_err_info* err)

/* Block row r as stored: through the slot's row selector when it has one. */
static inline uint32_t
vexa_d2c_phys_row(const bdta3_col* col, uint32_t r)
{
    return col->row_sel != NULL ? col->row_sel[r] : r;
}

extern const vexa_d2c_fn* const d2c_map;
extern const vexa_d2c_ex_fn* const d2c_map_ex;

/* 0 when row i already failed or the block row is NULL (indicator -1, or VEXA_E_INDICATOR
 * recorded without an indicator array); 1 when it has a value. */
int32_t vexa_check_data_valid(const bdta3_col* col, uint32_t row, vexa_row_err_info* err,
                              int64_t* ind, uint32_t i);
/* Records a converter result for call row i: an error (< 0) adds a diagnostic,
 * sets the row's flag, status 5; a warning (>= VEXA_W_EMPTY_STR_CAST) adds a diagnostic, status 6. */
void vexa_set_err_info_code(vexa_row_err_info* err, int32_t code, uint32_t i);
/* Records a public return code (0, 1, other) of a row that wrote its own diagnostic. */
void vexa_set_err_info_code_ex(vexa_row_err_info* err, int16_t rc, uint32_t i);

/* Class and array values into C BINARY: the class data envelope (descriptor of
 * type, then the value's bytes); no buffer reports the length with 70004. */
VEXA_D2C_DECL(vexa_dcls2cbin);
/* Character source into NCHAR (narrow, wide or unterminated by the context). */
int32_t vexa_dchr2cnchr(const void* src, int32_t src_len, const vexa_type_desc* type, void* dst,
                        int64_t dst_size, vexa_zone_info* ctx, int32_t* consumed, int64_t* written,
                        int64_t* full_len);

/* --------------------------------------- fill information and run records */

void vexa_set_fill_info(vexa_fill_info* fill, void* data, int64_t elem_size, int64_t* ind,
                        int64_t* oct_len, int64_t* written);
void vexa_init_err_info_phase1(vexa_row_err_info* err, struct vexa_diag* diag, int32_t lang,
                               int32_t code);
/* Starts a run of n rows at row_base: flags grown and zeroed, counts 0, column -1,
 * the IRD's status entries of the run (when it has a status array) zeroed. 0, or -1
 * out of memory (a VEXA_E_OUT_OF_MEMORY diagnostic). */
int32_t vexa_init_err_info_phase2(vexa_row_err_info* err, struct vhdesc_t* ird, int64_t row_base,
                                  uint64_t n);
void vexa_init_err_info_phase3(vexa_row_err_info* err, int16_t column);
void vexa_init_err_info_simple(vexa_row_err_info* err, struct vexa_diag* diag, uint8_t* flag,
                               uint64_t capacity, int32_t lang, int32_t code);
/* Grows the flags to n (zeroed); 0 or -1 out of memory. */
int32_t vexa_err_info_alloc(vexa_row_err_info* err, uint64_t n);
/* Frees the flags. REQUIRES: they came from vexa_err_info_alloc, not from the
 * caller of vexa_init_err_info_simple. */
void vexa_err_info_free(vexa_row_err_info* err);

XQ_EXTERN_C_END
#include "xq/xqtime.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

/* Text targets. */
VEXA_D2C_DECL(vexa_dchr2utf16);
/* As vexa_dchr2utf16 for a piece of a longer text: the source is converted as far
 * as dst holds and not counted beyond (*full_len -1). */
VEXA_D2C_DECL(vexa_dchr2utf16_piece);
VEXA_D2C_DECL(vexa_dbit2cnchr);
VEXA_D2C_DECL(vexa_dtint2cnchr);
VEXA_D2C_DECL(vexa_dsint2cnchr);
VEXA_D2C_DECL(vexa_dint2cnchr);
VEXA_D2C_DECL(vexa_dbint2cnchr);
VEXA_D2C_DECL(vexa_ddec2cnchr);
VEXA_D2C_DECL(vexa_dfloat2cnchr);
VEXA_D2C_DECL(vexa_ddoub2cnchr);
VEXA_D2C_DECL(vexa_dbool2cnchr);
VEXA_D2C_DECL(vexa_ddate2cnchr);
VEXA_D2C_DECL(vexa_dtm2cnchr);
VEXA_D2C_DECL(vexa_ddt2cnchr);
VEXA_D2C_DECL(vexa_dtmtz2cnchr);
VEXA_D2C_DECL(vexa_dtstz2cnchr);
VEXA_D2C_DECL(vexa_dbin2cnchr);
VEXA_D2C_DECL(vexa_divYM2cnchr);
VEXA_D2C_DECL(vexa_divDT2cnchr);
VEXA_D2C_DECL(vexa_drd2cnchr);
VEXA_D2C_DECL(vexa_dbfile2cnchr);
VEXA_D2C_EX_DECL(vexa_dchr2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dint2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dbint2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_ddec2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dfloat2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_ddoub2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_ddate2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dbin2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_divYM2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_divDT2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_drd2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dbfile2cnchr_ex);

/* Integer targets: single value by source and target. */
#define VEXA_D2C_INT_TARGETS_OF(DECL, S, EX)                                                       \
    DECL(vexa_d##S##2cssint##EX);                                                                  \
    DECL(vexa_d##S##2cusint##EX);                                                                  \
    DECL(vexa_d##S##2csint##EX);                                                                   \
    DECL(vexa_d##S##2cuint##EX);                                                                   \
    DECL(vexa_d##S##2cstint##EX);                                                                  \
    DECL(vexa_d##S##2cutint##EX);                                                                  \
    DECL(vexa_d##S##2csbint##EX);                                                                  \
    DECL(vexa_d##S##2cubint##EX)
#define VEXA_D2C_INT_TARGETS(S) VEXA_D2C_INT_TARGETS_OF(VEXA_D2C_DECL, S, )
VEXA_D2C_INT_TARGETS(chr);
VEXA_D2C_INT_TARGETS(bit);
VEXA_D2C_INT_TARGETS(tint);
VEXA_D2C_INT_TARGETS(sint);
VEXA_D2C_INT_TARGETS(int);
VEXA_D2C_INT_TARGETS(bint);
VEXA_D2C_INT_TARGETS(dec);
VEXA_D2C_INT_TARGETS(float);
VEXA_D2C_INT_TARGETS(doub);
VEXA_D2C_INT_TARGETS(ivYM);
VEXA_D2C_INT_TARGETS(ivDT);
VEXA_D2C_DECL(vexa_dbin2csbint);
VEXA_D2C_DECL(vexa_dbin2cubint);
VEXA_D2C_DECL(vexa_drd2csint);
VEXA_D2C_DECL(vexa_drd2cuint);
VEXA_D2C_DECL(vexa_drd2csbint);
VEXA_D2C_DECL(vexa_drd2cubint);

#define VEXA_D2C_INT_EX_TARGETS(S) VEXA_D2C_INT_TARGETS_OF(VEXA_D2C_EX_DECL, S, _ex)
VEXA_D2C_INT_EX_TARGETS(chr);
VEXA_D2C_INT_EX_TARGETS(int);
VEXA_D2C_INT_EX_TARGETS(bint);
VEXA_D2C_INT_EX_TARGETS(dec);
VEXA_D2C_INT_EX_TARGETS(float);
VEXA_D2C_INT_EX_TARGETS(doub);
VEXA_D2C_INT_EX_TARGETS(ivYM);
VEXA_D2C_INT_EX_TARGETS(ivDT);
VEXA_D2C_EX_DECL(vexa_dtint2cssint_ex);
VEXA_D2C_EX_DECL(vexa_dtint2cstint_ex);
VEXA_D2C_EX_DECL(vexa_dtint2cutint_ex);
VEXA_D2C_EX_DECL(vexa_dsint2cssint_ex);
VEXA_D2C_EX_DECL(vexa_dbin2csbint_ex);
VEXA_D2C_EX_DECL(vexa_dbin2cubint_ex);
VEXA_D2C_EX_DECL(vexa_drd2csint_ex);
VEXA_D2C_EX_DECL(vexa_drd2cuint_ex);
VEXA_D2C_EX_DECL(vexa_drd2csbint_ex);
VEXA_D2C_EX_DECL(vexa_drd2cubint_ex);

/* The interval qualifier (0-12): bits 8-15 of the descriptor's scale word. */
static inline int32_t
vexa_d2c_intv_qua(const vexa_type_desc* type)
{
    return (int32_t)(((uint32_t)type->scale >> 8) & 0xffu);
}

/* Conversion kind of character output for the application (0 none, 1 UTF-8 into
 * the local code page, 2 the server's code page into UTF-8, 4 GB18030 into GBK). */
int32_t vexa_d2c_cnvt_to_app(const vexa_zone_info* ctx);
/* The other vendor's client emulation cuts texts instead of refusing them. */
int32_t vexa_d2c_cuts_text(const vexa_zone_info* ctx);

/* The C type a read bound as VSQL_C_DEFAULT is delivered as, by the matrices'
 * DEFAULT cells: DEC as text (NCHAR), or DOUBLE under the dec2doub rule; the
 * interval and ROWID columns keep VSQL_C_DEFAULT, which they cannot be converted
 * into; every other column its default C type (vexa_dtype_ctype_mapping). */
int16_t vexa_d2c_default_ctype(const vexa_type_desc* type);

/* One value. Outputs are set to 0 before the converter runs and may not be null.
 * VEXA_E_NOT_CONVERTIBLE (C type 999, 1000, 1001, 1003, outside 0-34, BFILE column into another
 * type, empty cell), VEXA_E_LENGTH (negative dst_size), VEXA_E_ILLEGAL_CHARACTER (empty or blank text into a
 * C type other than NCHAR, BINARY or DEFAULT), else the converter's code. */
int32_t vexa_dtype2ctype(const vexa_type_desc* type, const void* src, int32_t src_len,
                         int16_t c_type, void* dst, int64_t dst_size, vexa_zone_info* ctx,
                         int32_t* consumed, int64_t* written, int64_t* full_len);
/* What vexa_dtype2ctype decides from the server type, the C type and the buffer
 * size alone, decided once for a column of a fetch (vexa_d2c_pick) so that each
 * value costs only its own checks (vexa_dtype2ctype_picked). The process-wide
 * DEC-as-DOUBLE setting is read when picking. */
typedef struct vexa_d2c_picked {
    vexa_d2c_fn fn; /* the converter; null with rc VEXA_E_NOT_CONVERTIBLE */
    int32_t rc; /* nonzero: every value answers this code before its own checks */
    uint8_t empty_check; /* an empty or blank text is VEXA_E_ILLEGAL_CHARACTER */
    uint8_t general; /* BFILE values go through vexa_dtype2ctype itself */
} vexa_d2c_picked;

void vexa_d2c_pick(const vexa_type_desc* type, int16_t c_type, int64_t dst_size,
                   vexa_d2c_picked* out);
/* vexa_dtype2ctype for a value of the column pick was made for: the same codes
 * and outputs. Inline: it runs once per value of a fetch. */
static inline int32_t
vexa_dtype2ctype_picked(const vexa_d2c_picked* pick, const vexa_type_desc* type, const void* src,
                        int32_t src_len, int16_t c_type, void* dst, int64_t dst_size,
                        vexa_zone_info* ctx, int32_t* consumed, int64_t* written, int64_t* full_len)
{
    *consumed = 0;
    *written = 0;
    *full_len = 0;
    if (pick->rc != 0) {
        return pick->rc;
    }
    if (src_len < 0 || (src == NULL && src_len > 0)) {
        return VEXA_D2C_BAD_LENGTH;
    }
    if (pick->general) {
        return vexa_dtype2ctype(type, src, src_len, c_type, dst, dst_size, ctx, consumed, written,
                                full_len);
    }
    if (pick->empty_check && (src_len == 0 || vexa_is_str_empty((const char*)src, src_len))) {
        return VEXA_CODE_ILLEGAL_CHAR;
    }
    if (pick->fn == NULL) {
        return VEXA_D2C_NOT_CONVERTIBLE;
    }
    return pick->fn(src, src_len, type, dst, dst_size, ctx, consumed, written, full_len);
}
/* Rows [first, first + count) of a block column into fill's arrays. REQUIRES:
 * fill->data is set and err->row_failed holds count flags; for a C type of fixed
 * width (vexa_get_d2c_val_len of the C type and server type above 0: the integer
 * types, FLOAT, DOUBLE, BIT, DATE, TIME, TIMESTAMP, NUMERIC, the intervals, and
 * DEFAULT of a source with a fixed form) fill->elem_size is at least that width,
 * since each row's element receives the whole structure. Only the date-time value
 * converters test the element size (VEXA_E_BUFFER_NOT_ENOUGH for the whole call); the others,
 * text sources among them, take the width as given. */
int32_t vexa_dtype2ctype_ex(const vexa_type_desc* type, const bdta3_col* col, uint32_t first,
                            uint32_t count, int16_t c_type, vexa_zone_info* ctx, int32_t* consumed,
                            int64_t* written, const vexa_fill_info* fill, vexa_row_err_info* err);

XQ_EXTERN_C_END

#ifdef __cplusplus
/* The one field of an interval that a single-field qualifier names (qualifiers
 * as vexa_d2c_intv_qua gives them): VEXA_W_SUCCESS with *v set, VEXA_E_NOT_CONVERTIBLE for a two-field
 * qualifier of the family, other for any other qualifier. */
template <typename V>
inline int32_t
vexa_d2c_ym_field(int32_t qua, const ivym& iv, V* v, int32_t other)
{
    switch (qua) {
    case 0:
        *v = iv.year;
        return VEXA_CODE_SUCCESS;
    case 2:
        *v = iv.month;
        return VEXA_CODE_SUCCESS;
    case 1:
        return VEXA_D2C_NOT_CONVERTIBLE;
    default:
        return other;
    }
}

template <typename V>
inline int32_t
vexa_d2c_dt_field(int32_t qua, const ivdt& iv, V* v, int32_t other)
{
    switch (qua) {
    case 3:
        *v = iv.day;
        return VEXA_CODE_SUCCESS;
    case 7:
        *v = iv.hour;
        return VEXA_CODE_SUCCESS;
    case 10:
        *v = iv.minute;
        return VEXA_CODE_SUCCESS;
    case 12:
        *v = iv.second;
        return VEXA_CODE_SUCCESS;
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 11:
        return VEXA_D2C_NOT_CONVERTIBLE;
    default:
        return other;
    }
}
#endif

#endif
