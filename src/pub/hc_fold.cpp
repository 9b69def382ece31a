/* Hash folds of data operands: strings and binaries, the classic folds of the
 * fixed-size types and the fnv1 folds, which lay a value out as bytes. Some differ
 * from the block-column folds on purpose (fraction bits, field order, trimming);
 * the server folds operands exactly this way. */
#include <string.h>

#include "xq/bfd.h"
#include "xq/cpu.h"
#include "xq/hc.h"
#include "xq/xqtime.h"

namespace {

// Two states mean NULL, and both must fold alike. Folds that test only this leave key-range
// markers to the check in hc_calc_fold_value.
inline bool
is_null(const dop_data* op)
{
    return op->state == DOP_STATE_NULL || op->state == DOP_STATE_NULL2;
}

/* NULL of either kind or a key-range marker. */
inline bool
no_value(const dop_data* op)
{
    return is_null(op) || op->state == DOP_STATE_LOW || op->state == DOP_STATE_HIGH;
}

inline const uint8_t*
str_bytes(const dop_data* op)
{
    return (const uint8_t*)nstr_get_bytes(&op->s);
}

// The fraction is not stored in one piece: its low 24 bits are in bytes 7 to 9 and its top byte is
// in byte 12. Bytes 7 = 1 and 8 = 2 with the others zero give 513.
inline uint32_t
xqt_frac(const xqtime* v)
{
    return (uint32_t)v->b[7] | ((uint32_t)v->b[8] << 8) | ((uint32_t)v->b[9] << 16) |
           ((uint32_t)v->b[12] << 24);
}

inline uint32_t
trimmed_fnv(const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_cs_for_xqhash2(b, len);
}

// The stored length is capped, so the fold takes at most XDEC_VALUE_SIZE bytes whatever len says.
inline uint32_t
dec_storage_len(const xdec* d)
{
    return d->len < XDEC_VALUE_SIZE ? d->len : XDEC_VALUE_SIZE;
}

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- strings */

uint32_t
hc_get_varlen_cs_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    // NULL is a normal result, not an error: the folds of one operand leave code at 0 in each
    // case, and the classic and string folds give 0 for NULL.
    if (is_null(op)) {
        return 0;
    }
    return bfd_varlen_low_cs(str_bytes(op), op->s.len);
}

uint32_t
hc_get_varlen_ncs_fold(xqenv* env, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    return bfd_varlen_low_ncs(env, str_bytes(op), op->s.len);
}

uint32_t
hc_get_varlen_cs_fold_fnv1a(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    return hc_get_varlen_cs_fold_fnv1a_low(str_bytes(op), op->s.len);
}

uint32_t
hc_get_varlen_ncs_fold_fnv1a(xqenv* env, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    return bfd_varlen_low_ncs_fnv1a(env, str_bytes(op), op->s.len);
}

uint32_t
hc_get_binary_fold_in_sqlserver_mode(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    return bfd_get_binary_fold_low_in_sqlserver_mode(str_bytes(op), op->s.len);
}

/* ---------------------------------------------------------------- classic */

uint32_t
hc_get_l4_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    return no_value(op) ? 0u : (uint32_t)op->i.value;
}

uint32_t
hc_get_int_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (no_value(op)) {
        return 0;
    }
    /* REAL folds by its bit pattern, so +0.0 and -0.0 differ here. */
    uint32_t w;
    // The 32 bits are copied, not converted, because the same member may hold an integer or a REAL
    // pattern.
    memcpy(&w, &op->i.value, sizeof w);
    return w;
}

uint32_t
hc_get_int64_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    // Just the low 32 bits count, so 5 and 0x100000005 both fold to 5.
    return no_value(op) ? 0u : (uint32_t)(uint64_t)op->l.value;
}

uint32_t
hc_get_double_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    // -0.0 compares equal to 0.0, so both zeros fold to 0 here.
    if (is_null(op) || op->d.value == 0.0) {
        return 0;
    }
    uint64_t bits;
    memcpy(&bits, &op->d.value, sizeof bits);
    // Both halves are needed, since many doubles differ in the upper one alone: 1.0 is
    // 0x3FF0000000000000 and folds to 0x3FF00000.
    return (uint32_t)bits + (uint32_t)(bits >> 32);
}

uint32_t
hc_get_dec_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    return no_value(op) ? 0u : bfd_calc_dec_fold_single(&op->dec.value);
}

uint32_t
hc_get_datetime_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (no_value(op)) {
        return 0;
    }
    const uint8_t* c = op->dt.value.b;
    uint32_t day = c[3];
    uint32_t year = (uint32_t)(int32_t)(int16_t)cpu_read_2bytes(c);
    // The fields are ORed and may overlap, so the shifts and the day's double use must stay as
    // they are. Of the year and the fraction the low 3 bits enter. Year 2024, byte 2 = 3, day 5
    // and a zero time give 5 | 5 << 17 | 3 << 22 = 13238277, because 2024 & 7 is 0.
    return ((uint32_t)c[6] + day) | (uint32_t)c[5] << 6 | (uint32_t)c[4] << 12 | day << 17 |
           (uint32_t)c[2] << 22 | (year & 7u) << 26 | (xqt_frac(&op->dt.value) & 7u) << 29;
}

uint32_t
hc_get_time_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    const uint8_t* c = op->dt.value.b;
    // Bytes 0 to 3 play no part, so two values with the same time and different dates fold alike.
    // Bytes 4, 5, 6 = 1, 2, 3 with a zero fraction give 0x00030201.
    return (uint32_t)c[4] | (uint32_t)c[5] << 8 | (uint32_t)c[6] << 16 |
           (xqt_frac(&op->dt.value) & 255u) << 24;
}

uint32_t
hc_get_time_with_tz_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    return is_null(op) ? 0u : xqtime_time_tz_get_hash_fold(&op->dt.value);
}

uint32_t
hc_get_datetime_with_tz_fold(xqenv* env, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    return xqtime_datetime_tz_get_hash_fold(&op->dt.value,
                                            (int32_t)dta_var_get_compatible_mode(env));
}

uint32_t
hc_get_ivym_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    // The month takes the low bits and the year starts at bit 4: year 2, month 3 gives 3 | 32 =
    // 35.
    return (uint32_t)op->ym.value.month | (uint32_t)op->ym.value.year << 4;
}

uint32_t
hc_get_ivdt_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    const ivdt& v = op->ds.value;
    // The fraction is left out, so intervals that differ in it alone share a fold. One day, 2
    // hours, 3 minutes, 4 seconds gives 4 | 192 | 8192 | 262144 = 270532.
    return (uint32_t)v.second | (uint32_t)v.minute << 6 | (uint32_t)v.hour << 12 |
           (uint32_t)v.day << 18;
}

uint32_t
hc_get_rowid_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    // The node and the table id do not count here, unlike in the fnv1 fold of the same type.
    return is_null(op) ? 0u : (uint32_t)op->rd.value.row;
}

/* ---------------------------------------------------------------- fnv1 */

uint32_t
hc_get_int_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (no_value(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    uint8_t b[4];
    uint32_t w;
    memcpy(&w, &op->i.value, sizeof w);
    cpu_write_4bytes(b, w);
    return trimmed_fnv(b, 4);
}

uint32_t
hc_get_int64_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (no_value(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    uint8_t b[8];
    cpu_write_lint64(b, (uint64_t)op->l.value);
    return trimmed_fnv(b, 8);
}

uint32_t
hc_get_double_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    uint8_t b[8];
    double d = op->d.value;
    // The two zeros are equal values with different sign bits, so -0.0 is written as 0.0 before
    // its bytes are folded.
    cpu_write_double(b, d == 0.0 ? 0.0 : d);
    return trimmed_fnv(b, 8);
}

uint32_t
hc_get_dec_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (no_value(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    return trimmed_fnv(op->dec.value.value, dec_storage_len(&op->dec.value));
}

uint32_t
hc_get_datetime_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (no_value(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    /* The nanosecond fraction's low 24 bits as stored, not microseconds. */
    return trimmed_fnv(op->dt.value.b, 10);
}

uint32_t
hc_get_time_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    // Bytes 4 to 9, which are the last six of the ten that the datetime fold takes; the fraction's
    // top byte in byte 12 stays out of both.
    return trimmed_fnv(op->dt.value.b + 4, 6);
}

uint32_t
hc_get_time_with_tz_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    return is_null(op) ? BFD_NULL_FOLD_FNV : xqtime_time_tz_get_hash_fold_fnv1a(&op->dt.value);
}

uint32_t
hc_get_datetime_with_tz_fnv1_fold(xqenv* env, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    return xqtime_datetime_tz_get_hash_fold_fnv1a(&op->dt.value,
                                                  (int32_t)dta_var_get_compatible_mode(env));
}

uint32_t
hc_get_ivym_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    /* Month first: the server's layout, not the value's field order. */
    uint8_t b[12];
    cpu_write_4bytes(b, (uint32_t)op->ym.value.month);
    // qua is part of the bytes, so equal months and years with a different qua fold differently.
    cpu_write_4bytes(b + 4, (uint32_t)op->ym.value.qua);
    cpu_write_4bytes(b + 8, (uint32_t)op->ym.value.year);
    return trimmed_fnv(b, 12);
}

uint32_t
hc_get_ivdt_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    const ivdt& v = op->ds.value;
    uint8_t b[24];
    // Each field takes four bytes, so none overlap, and the fraction and qua count here although
    // the classic fold drops them.
    cpu_write_4bytes(b, (uint32_t)v.day);
    cpu_write_4bytes(b + 4, (uint32_t)v.hour);
    cpu_write_4bytes(b + 8, (uint32_t)v.minute);
    cpu_write_4bytes(b + 12, (uint32_t)v.second);
    cpu_write_4bytes(b + 16, (uint32_t)v.fraction);
    cpu_write_4bytes(b + 20, (uint32_t)v.qua);
    return trimmed_fnv(b, 24);
}

uint32_t
hc_get_rowid_fnv1_fold(xqenv*, const dop_data* op, int32_t* code)
{
    *code = 0;
    if (is_null(op)) {
        return BFD_NULL_FOLD_FNV;
    }
    const xqrd& r = op->rd.value;
    uint8_t b[12];
    // Big-endian parts of 2, 4 and 6 bytes fill the 12 exactly. The row number is masked to 48
    // bits to fit its six, and the bytes go to the plain FNV loop, not to trimmed_fnv.
    cpu_write_2bytes_bEndian(b, r.node);
    cpu_write_4bytes_bEndian(b + 2, r.table_id);
    cpu_write_rowid_bEndian(b + 6, r.row & 0xFFFFFFFFFFFFull);
    return hc_get_varlen_fold_cs_low_fnv1a(b, 12);
}

/* ---------------------------------------------------------------- combination */

uint32_t
hc_calc_fold_value(xqenv* env, uint16_t count, const dop_data* const* ops, const hc_fold_fun* folds,
                   int32_t* code)
{
    *code = 0;
    uint32_t f = 0;
    for (uint16_t i = 0; i < count; i++) {
        const dop_data* op = ops[i];
        // Checked before the fold is called, because several folds would quietly turn a key-range
        // marker into their NULL value.
        if (op->state == DOP_STATE_LOW || op->state == DOP_STATE_HIGH) {
            *code = -2731;
            return 0;
        }
        // Earlier operands weigh more, so the order matters: folds 5 and 7 give 5 * 4 + 7 = 27,
        // and 7 and 5 give 33. No operands give 0.
        f = folds[i](env, op, code) + f * 4u;
        if (*code < 0) {
            return 0;
        }
    }
    return f;
}

/* ---------------------------------------------------------------- aggregation copies */

void
hc_put_int(void*, dop_data* dst, const dop_data* src)
{
    // This copy and the four typed ones below take the whole member without looking at the state,
    // and dst and src must not overlap.
    memcpy(&dst->i, &src->i, sizeof dst->i);
}

void
hc_put_float(void*, dop_data* dst, const dop_data* src)
{
    memcpy(&dst->f, &src->f, sizeof dst->f);
}

void
hc_put_int64(void*, dop_data* dst, const dop_data* src)
{
    memcpy(&dst->l, &src->l, sizeof dst->l);
}

void
hc_put_double(void*, dop_data* dst, const dop_data* src)
{
    memcpy(&dst->d, &src->d, sizeof dst->d);
}

void
hc_put_rowid(void*, dop_data* dst, const dop_data* src)
{
    memcpy(&dst->rd, &src->rd, sizeof dst->rd);
}

void
hc_put_dec(void*, dop_data* dst, const dop_data* src)
{
    memcpy(&dst->dec, &src->dec, sizeof dst->dec);
}

void
hc_int_put_int64(void*, dop_data* dst, const dop_data* src)
{
    // The state is set, not copied, so the source has to hold a value; the widening keeps the
    // sign.
    dst->l.state = DOP_STATE_VALUE;
    dst->l.value = (int64_t)src->i.value;
}

}  // extern "C"
