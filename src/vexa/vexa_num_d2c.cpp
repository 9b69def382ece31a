// Server values into the application's FLOAT, DOUBLE, BIT and NUMERIC buffers, one
// value at a time and column-wise.
//
// A source is read into one of four shapes (an integer, a double, a decimal or a
// text); each target converts from that shape, so the single-value and the
// column-wise members share their rules. The column-wise ones differ in where the
// value comes from, in their whole-call checks, and in two rules of their own:
// text into FLOAT and DOUBLE is read with the full stop as decimal character, and
// a DEC into BIT is 1 for any non-zero value, unrounded.
#include <cmath>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "vexa_d2c_int.h"
#include "xq/cpu.h"
#include "vexa_num_cvt_int.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

enum Src { kChr, kBit, kTint, kSint, kInt, kBint, kDec, kFloat, kDoub, kYm, kDt };
enum Tgt { kCFloat, kCDoub, kCBit, kCNum };

constexpr int64_t kWidth[] = {4, 8, 1, 19};

// Cells of the column-wise form.
constexpr size_t kIntCell = 4;
constexpr size_t kBintCell = 8;
constexpr size_t kDecCell = 30;
constexpr size_t kYmCell = 12;
constexpr size_t kDtCell = 24;
static_assert(sizeof(xdec) == kDecCell, "memory decimal cell");
static_assert(sizeof(ivym) == kYmCell && sizeof(ivdt) == kDtCell, "interval cells");

// Longest text a NUMERIC is read from, and the room numbers are printed into.
constexpr size_t kNumTextMax = 32767;
constexpr size_t kNumBuf = 512;

// The smallest normal and the largest finite single-precision values.
constexpr double kFltMin = 1.1754943508222875e-38;
constexpr double kFltMax = 3.4028234663852886e38;

// 10^0 .. 10^22, every one exact as a double.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The nearest double of a storage-form decimal of at most nine digit pairs whose
// digits make an integer up to 2^53 and whose power of ten lies within 10^-22 ..
// 10^22: both operands are exact, so one division or product rounds once, which is
// the nearest double, as xdec_get_double gives it. The record is checked as
// xdec_validate checks it. false for any other record (zero, longer or malformed
// ones included): the general reading then decides.
inline bool
small_dec_double(const uint8_t* p, int32_t len, double* out)
{
    if (len < 2 || len > 11) {
        return false;
    }
    const uint8_t e = p[0];
    uint64_t m = 0;
    int32_t n = 0;
    int32_t w = 0;
    bool neg = false;
    if (e > XDEC_SIGN_ZERO) {
        n = len - 1;
        if (n > 9 || p[1] == 1 || p[len - 1] == 1) {
            return false;
        }
        for (int32_t i = 1; i < len; i++) {
            const uint32_t b = p[i];
            if (b < 1 || b > 100) {
                return false;
            }
            m = m * 100 + (b - 1);
        }
        w = static_cast<int32_t>(e) - XDEC_SIGN_POS;
    } else {
        // A negative form of at most 11 bytes ends in its terminator.
        if (e == 0 || e == 127 || e == XDEC_SIGN_ZERO || p[len - 1] != XDEC_NEG_TERM) {
            return false;
        }
        n = len - 2;
        if (n < 1 || p[1] == 101 || p[len - 2] == 101) {
            return false;
        }
        for (int32_t i = 1; i <= n; i++) {
            const uint32_t b = p[i];
            if (b < 2 || b > 101) {
                return false;
            }
            m = m * 100 + (101 - b);
        }
        w = XDEC_SIGN_NEG - static_cast<int32_t>(e);
        neg = true;
    }
    const int32_t q = 2 * w + 2 - 2 * n;
    if (m > (static_cast<uint64_t>(1) << 53) || q < -22 || q > 22) {
        return false;
    }
    const double r =
        q < 0 ? static_cast<double>(m) / kExactPow10[-q] : static_cast<double>(m) * kExactPow10[q];
    *out = neg ? -r : r;
    return true;
}

// What a source reads as.
struct Val {
    enum Kind { kI, kD, kX, kT } kind;
    int64_t i;
    double d;
    xdec x;
    const char* p;
    int32_t n;
    int32_t num_prec;  // NUMERIC precision of an integer source
};

uint8_t
dec_char(const vexa_zone_info* ctx)
{
    return ctx->num_chars[0] != '\0' ? static_cast<uint8_t>(ctx->num_chars[0]) : '.';
}

int32_t
intv_qua(const vexa_type_desc* type)
{
    return static_cast<int32_t>((static_cast<uint32_t>(type->scale) >> 8) & 0xffu);
}

bool
qua_converts(Src s, int32_t qua)
{
    return s == kYm ? (qua == 0 || qua == 2) : (qua == 3 || qua == 7 || qua == 10 || qua == 12);
}

// NUMERIC precision of the integer types by server type code.
int32_t
int_num_prec(int32_t dtype)
{
    switch (dtype) {
    case 3:
        return 1;
    case 5:
    case 13:
        return 3;
    case 6:
        return 5;
    case 8:
        return 19;
    default:
        return 10;
    }
}

// ------------------------------------------------------------------ targets

bool
float_in_range(double d)
{
    double a = std::fabs(d);
    return !(a != 0.0 && (a < kFltMin || a > kFltMax));
}

// Where a value is converted: one at a time, or column-wise from a block.
enum Form { kSingle, kColumn };

// A text as a double; one beyond the double range is read as an infinity, as the
// loader's direct road reads it.
int32_t
text_double(const char* p, int32_t n, uint8_t dec, double* d)
{
    if (n <= 0) {
        return VEXA_D2C_CVT_STR;
    }
    int rc = xq_double_from_char_with_nls(p, static_cast<uint32_t>(n), d, 0, dec);
    return rc != 0 ? VEXA_D2C_CVT_STR : VEXA_CODE_SUCCESS;
}

// The decimal character of a text read into FLOAT or DOUBLE: the column-wise
// form reads the full stop whatever the context says.
uint8_t
float_text_dec(const vexa_zone_info* ctx, Form form)
{
    return form == kColumn ? '.' : dec_char(ctx);
}

int32_t
to_float(const Val& v, Src s, const vexa_zone_info* ctx, Form form, float* out)
{
    double d = 0;
    switch (v.kind) {
    case Val::kT: {
        int32_t rc = text_double(v.p, v.n, float_text_dec(ctx, form), &d);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        // Narrowed without the range test: a text too large gives an infinity.
        *out = static_cast<float>(d);
        return VEXA_CODE_SUCCESS;
    }
    case Val::kX: {
        int err = 0;
        d = xdec_get_double(nullptr, &v.x, &err, 0);
        if (err < 0) {
            return VEXA_CODE_CONVERT;
        }
        break;
    }
    case Val::kD:
        if (s == kFloat) {
            *out = static_cast<float>(v.d);
            return VEXA_CODE_SUCCESS;
        }
        d = v.d;
        break;
    default:
        d = static_cast<double>(v.i);
        break;
    }
    if (!float_in_range(d)) {
        return VEXA_CODE_OUT_OF_RANGE;
    }
    *out = static_cast<float>(d);
    return VEXA_CODE_SUCCESS;
}

int32_t
to_double(const Val& v, const vexa_zone_info* ctx, Form form, double* out)
{
    switch (v.kind) {
    case Val::kT:
        return text_double(v.p, v.n, float_text_dec(ctx, form), out);
    case Val::kX: {
        int err = 0;
        double d = xdec_get_double(nullptr, &v.x, &err, 0);
        if (err < 0) {
            return VEXA_CODE_CONVERT;
        }
        *out = d;
        return VEXA_CODE_SUCCESS;
    }
    case Val::kD:
        *out = v.d;
        return VEXA_CODE_SUCCESS;
    default:
        *out = static_cast<double>(v.i);
        return VEXA_CODE_SUCCESS;
    }
}

int32_t
to_bit(const Val& v, const vexa_zone_info* ctx, Form form, uint8_t* out)
{
    switch (v.kind) {
    case Val::kT: {
        int64_t x = 0;
        if (v.n <= 0 ||
            str2int64_with_blank(v.p, static_cast<uint32_t>(v.n), dec_char(ctx), &x) != 0) {
            return VEXA_D2C_CVT_STR;
        }
        *out = x != 0;
        return VEXA_CODE_SUCCESS;
    }
    case Val::kX: {
        if (form == kColumn) {
            // Column-wise any non-zero value is 1: 0.4 too, and a value beyond
            // 64 bits never fails its row.
            *out = v.x.value[0] != XDEC_SIGN_ZERO;
            return VEXA_CODE_SUCCESS;
        }
        // The single value is rounded as an integer: 0.4 is 0, 0.5 is 1.
        int64_t x = 0;
        if (xdec_get_int64(&v.x, &x) != 0) {
            return VEXA_CODE_CONVERT;
        }
        *out = x != 0;
        return VEXA_CODE_SUCCESS;
    }
    case Val::kD:
        *out = v.d != 0.0;
        return VEXA_CODE_SUCCESS;
    default:
        *out = v.i != 0;
        return VEXA_CODE_SUCCESS;
    }
}

// The structure at a chosen precision and scale from a text; built aside, so a
// failure leaves the application's bytes alone.
int32_t
numeric_from_text(const char* text, int32_t len, int32_t prec, int32_t scale, uint8_t sign,
                  vexa_numeric_struct* out)
{
    vexa_numeric_struct n{};
    n.precision = static_cast<uint8_t>(prec);
    n.scale = static_cast<int8_t>(scale);
    n.sign = sign;
    if (vexa_string_to_numeric(text, len, &n) != VEXA_CODE_SUCCESS) {
        return VEXA_CODE_CONVERT;
    }
    *out = n;
    return VEXA_CODE_SUCCESS;
}

// A floating value as the exact fixed-point text of its integer part: a short
// "%g" form would round to six digits or switch to an exponent.
int32_t
numeric_from_double(double d, vexa_numeric_struct* out)
{
    if (!std::isfinite(d)) {
        return VEXA_CODE_CONVERT;
    }
    char buf[kNumBuf];
    int n = snprintf(buf, sizeof buf, "%.0f", std::trunc(d));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) {
        return VEXA_CODE_CONVERT;
    }
    return numeric_from_text(buf, n, 38, 0, 1, out);
}

int32_t
to_numeric(const Val& v, vexa_numeric_struct* out)
{
    switch (v.kind) {
    case Val::kT: {
        // At most 32,767 bytes of the text are read.
        int32_t n =
            v.n > static_cast<int32_t>(kNumTextMax) ? static_cast<int32_t>(kNumTextMax) : v.n;
        if (n <= 0) {
            return VEXA_CODE_CONVERT;
        }
        return numeric_from_text(v.p, n, 38, 0, 1, out);
    }
    case Val::kX: {
        int32_t prec = v.x.ndigits, scale = v.x.rscale;
        if (prec == scale) {
            ++prec;
        }
        if (prec >= 39) {
            return VEXA_CODE_CONVERT;
        }
        char buf[kNumBuf];
        if (xdec_to_char2(&v.x, buf, sizeof buf, nullptr) < 0) {
            return VEXA_CODE_CONVERT;
        }
        uint8_t sign = v.x.value[0] > XDEC_SIGN_ZERO ? 1 : 0;
        return numeric_from_text(buf, VSQL_NTS, prec, scale, sign, out);
    }
    case Val::kD:
        return numeric_from_double(v.d, out);
    default: {
        char buf[24];
        int n = snprintf(buf, sizeof buf, "%" PRId64, v.i);
        return numeric_from_text(buf, n, v.num_prec, 0, 1, out);
    }
    }
}

// Converts and stores; nothing is stored on failure.
int32_t
deliver(Tgt t, Src s, const Val& v, const vexa_zone_info* ctx, Form form, void* dst)
{
    switch (t) {
    case kCFloat: {
        float f = 0;
        int32_t rc = to_float(v, s, ctx, form, &f);
        if (rc == VEXA_CODE_SUCCESS) {
            memcpy(dst, &f, sizeof f);
        }
        return rc;
    }
    case kCDoub: {
        double d = 0;
        int32_t rc = to_double(v, ctx, form, &d);
        if (rc == VEXA_CODE_SUCCESS) {
            memcpy(dst, &d, sizeof d);
        }
        return rc;
    }
    case kCBit: {
        uint8_t b = 0;
        int32_t rc = to_bit(v, ctx, form, &b);
        if (rc == VEXA_CODE_SUCCESS) {
            *static_cast<uint8_t*>(dst) = b;
        }
        return rc;
    }
    default: {
        vexa_numeric_struct n;
        int32_t rc = to_numeric(v, &n);
        if (rc == VEXA_CODE_SUCCESS) {
            memcpy(dst, &n, sizeof n);
        }
        return rc;
    }
    }
}

// ---------------------------------------------------------- single-value form

int32_t
read_single(Src s, const uint8_t* p, int32_t len, const vexa_type_desc* type, Val* v)
{
    static constexpr int32_t kNeed[] = {0, 1, 1, 2, 4, 8, 1, 4, 8, 12, 24};
    if (len < kNeed[s] || (p == nullptr && len > 0)) {
        return VEXA_CODE_CONVERT;
    }
    v->kind = Val::kI;
    v->num_prec = int_num_prec(type->dtype);
    switch (s) {
    case kChr:
        v->kind = Val::kT;
        v->p = reinterpret_cast<const char*>(p);
        v->n = len;
        return VEXA_CODE_SUCCESS;
    case kBit:
        v->i = p[0] != 0;
        v->num_prec = 1;
        return VEXA_CODE_SUCCESS;
    case kTint:
        v->i = static_cast<int8_t>(p[0]);
        v->num_prec = 3;
        return VEXA_CODE_SUCCESS;
    case kSint:
        v->i = static_cast<int16_t>(cpu_read_2bytes(p));
        v->num_prec = 5;
        return VEXA_CODE_SUCCESS;
    case kInt:
        v->i = static_cast<int32_t>(cpu_read_4bytes(p));
        v->num_prec = 10;
        return VEXA_CODE_SUCCESS;
    case kBint:
        v->i = static_cast<int64_t>(cpu_read_lint64(p));
        v->num_prec = 19;
        return VEXA_CODE_SUCCESS;
    case kDec:
        // A record outside 1 to 21 bytes is no decimal: refused rather than read as 0.
        if (len > XDEC_MAX_NREC_LEN || xdec_validate(p, static_cast<uint16_t>(len)) != 0 ||
            xdec_move_from_nrec(nullptr, &v->x, p, static_cast<uint16_t>(len)) != 0) {
            return VEXA_CODE_CONVERT;
        }
        v->kind = Val::kX;
        return VEXA_CODE_SUCCESS;
    case kFloat:
        v->kind = Val::kD;
        v->d = cpu_read_float(p);
        return VEXA_CODE_SUCCESS;
    case kDoub:
        v->kind = Val::kD;
        v->d = cpu_read_double(p);
        return VEXA_CODE_SUCCESS;
    case kYm:
        v->num_prec = 10;
        return vexa_d2c_ym_field(intv_qua(type), xq_interval_ym_read_from_rec(p), &v->i,
                                 VEXA_CODE_GENERAL);
    case kDt:
        v->num_prec = 10;
        return vexa_d2c_dt_field(intv_qua(type), xq_interval_dt_read_from_rec(p), &v->i,
                                 VEXA_CODE_GENERAL);
    }
    return VEXA_CODE_CONVERT;
}

int32_t
single(Src s, Tgt t, const void* src, int32_t src_len, const vexa_type_desc* type, void* dst,
       vexa_zone_info* ctx, int32_t* consumed, int64_t* written, int64_t* full_len)
{
    if (type == nullptr || ctx == nullptr || dst == nullptr) {
        return VEXA_D2C_BAD_LENGTH;
    }
    if (s == kDec && t == kCDoub) {
        // The double reads only the record bytes: the checks of the general reading,
        // without the precision and scale it would compute.
        const auto* p = static_cast<const uint8_t*>(src);
        if (src_len < 1 || p == nullptr || src_len > XDEC_MAX_NREC_LEN) {
            return VEXA_CODE_CONVERT;
        }
        double d = 0;
        if (small_dec_double(p, src_len, &d)) {
            memcpy(dst, &d, sizeof d);
            *consumed = src_len;
            *written = kWidth[t];
            *full_len = kWidth[t];
            return VEXA_CODE_SUCCESS;
        }
        if (xdec_validate(p, static_cast<uint16_t>(src_len)) != 0) {
            return VEXA_CODE_CONVERT;
        }
        xdec x;
        x.len = static_cast<uint8_t>(src_len);
        memcpy(x.value, p, static_cast<size_t>(src_len));
        memset(x.value + src_len, 0, sizeof(x.value) - static_cast<size_t>(src_len));
        int err = 0;
        d = xdec_get_double(nullptr, &x, &err, 0);
        if (err < 0) {
            return VEXA_CODE_CONVERT;
        }
        memcpy(dst, &d, sizeof d);
        *consumed = src_len;
        *written = kWidth[t];
        *full_len = kWidth[t];
        return VEXA_CODE_SUCCESS;
    }
    Val v{};
    int32_t rc = read_single(s, static_cast<const uint8_t*>(src), src_len, type, &v);
    if (rc == VEXA_CODE_SUCCESS) {
        rc = deliver(t, s, v, ctx, kSingle, dst);
    }
    if (rc != VEXA_CODE_SUCCESS) {
        return rc;
    }
    *consumed = src_len;
    *written = kWidth[t];
    *full_len = kWidth[t];
    return VEXA_CODE_SUCCESS;
}

// ----------------------------------------------------------- column-wise form

int32_t
read_cell(Src s, const bdta3_col* col, uint32_t r, const vexa_type_desc* type, int32_t qua, Val* v,
          int32_t* cons)
{
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    v->kind = Val::kI;
    v->num_prec = 10;
    switch (s) {
    case kChr: {
        bdta3_colstr cs;
        memcpy(&cs, base + static_cast<size_t>(r) * BDTA3_STR_CELL, sizeof cs);
        v->kind = Val::kT;
        v->p = cs.data;
        v->n = cs.len < 0 ? 0 : cs.len;
        *cons = v->n + (cs.n_blanks > 0 ? cs.n_blanks : 0);
        return VEXA_CODE_SUCCESS;
    }
    case kInt: {
        int32_t x;
        memcpy(&x, base + static_cast<size_t>(r) * kIntCell, sizeof x);
        v->i = type->dtype == 3 ? x != 0 : x;
        v->num_prec = int_num_prec(type->dtype);
        *cons = type->prec;
        return VEXA_CODE_SUCCESS;
    }
    case kBint:
        memcpy(&v->i, base + static_cast<size_t>(r) * kBintCell, sizeof v->i);
        v->num_prec = 19;
        *cons = 8;
        return VEXA_CODE_SUCCESS;
    case kDec:
        memcpy(&v->x, base + static_cast<size_t>(r) * kDecCell, sizeof v->x);
        v->kind = Val::kX;
        *cons = static_cast<int32_t>(kDecCell);
        return VEXA_CODE_SUCCESS;
    case kFloat: {
        float f;
        memcpy(&f, base + static_cast<size_t>(r) * sizeof f, sizeof f);
        v->kind = Val::kD;
        v->d = f;
        *cons = 4;
        return VEXA_CODE_SUCCESS;
    }
    case kDoub:
        memcpy(&v->d, base + static_cast<size_t>(r) * sizeof v->d, sizeof v->d);
        v->kind = Val::kD;
        *cons = 8;
        return VEXA_CODE_SUCCESS;
    case kYm: {
        ivym iv;
        memcpy(&iv, base + static_cast<size_t>(r) * kYmCell, sizeof iv);
        *cons = static_cast<int32_t>(kYmCell);
        return vexa_d2c_ym_field(qua, iv, &v->i, VEXA_CODE_GENERAL);
    }
    case kDt: {
        ivdt iv;
        memcpy(&iv, base + static_cast<size_t>(r) * kDtCell, sizeof iv);
        *cons = static_cast<int32_t>(kDtCell);
        return vexa_d2c_dt_field(qua, iv, &v->i, VEXA_CODE_GENERAL);
    }
    default:
        return VEXA_CODE_CONVERT;
    }
}

int32_t
column(Src s, Tgt t, const bdta3_col* col, uint32_t first, uint32_t count,
       const vexa_type_desc* type, vexa_zone_info* ctx, int32_t* consumed, int64_t* written,
       const vexa_fill_info* fill, vexa_row_err_info* err)
{
    if (col == nullptr || type == nullptr || ctx == nullptr || fill == nullptr || err == nullptr) {
        return VEXA_D2C_BAD_LENGTH;
    }
    // Whole-call checks, before any row is looked at.
    int32_t qua = 0;
    if (s == kYm || s == kDt) {
        qua = intv_qua(type);
        if (!qua_converts(s, qua)) {
            return VEXA_D2C_NOT_CONVERTIBLE;
        }
    }
    if (fill->data != nullptr && fill->elem_size < kWidth[t] &&
        (t == kCNum || fill->elem_size != 0)) {
        return VEXA_D2C_BUF_NOT_ENOUGH;
    }
    if (count != 0 && (col->data == nullptr || col->data->values == nullptr)) {
        return VEXA_CODE_CONVERT;
    }
    const int64_t width = kWidth[t];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        uint32_t phys = col->row_sel != nullptr ? col->row_sel[r] : r;
        Val v{};
        int32_t cons = 0;
        int32_t rc = read_cell(s, col, phys, type, qua, &v, &cons);
        if (rc == VEXA_CODE_SUCCESS) {
            char scratch[sizeof(vexa_numeric_struct)];
            void* dst =
                fill->data != nullptr
                    ? static_cast<void*>(static_cast<char*>(fill->data) + fill->elem_size * i)
                    : scratch;
            rc = deliver(t, s, v, ctx, kColumn, dst);
        }
        if (rc != VEXA_CODE_SUCCESS) {
            vexa_set_err_info_code(err, rc, i);
            continue;
        }
        vexa_set_ind_oct_len_ex(width, width, fill->ind, fill->oct_len, fill->written, i);
        if (written != nullptr) {
            written[i] = width;
        }
        if (consumed != nullptr) {
            consumed[i] = cons;
        }
    }
    return VEXA_CODE_SUCCESS;
}

constexpr Src kS_chr = kChr, kS_bit = kBit, kS_tint = kTint, kS_sint = kSint, kS_int = kInt,
              kS_bint = kBint, kS_dec = kDec, kS_float = kFloat, kS_doub = kDoub, kS_ivYM = kYm,
              kS_ivDT = kDt;
constexpr Tgt kT_cfloat = kCFloat, kT_cdoub = kCDoub, kT_cbit = kCBit, kT_cnum = kCNum;

}  // namespace

extern "C" {

#define VEXA_NUM_D2C_DEF(s, t)                                                                     \
    VEXA_NUM_D2C_DECL(vexa_d##s##2##t)                                                             \
    {                                                                                              \
        (void)dst_size;                                                                            \
        return single(kS_##s, kT_##t, src, src_len, type, dst, ctx, consumed, written, full_len);  \
    }
#define VEXA_NUM_D2C_EX_DEF(s, t)                                                                  \
    VEXA_NUM_D2C_EX_DECL(vexa_d##s##2##t##_ex)                                                     \
    {                                                                                              \
        return column(kS_##s, kT_##t, col, first, count, type, ctx, consumed, written, fill, err); \
    }
VEXA_NUM_D2C_TGT(VEXA_NUM_D2C_SRC, VEXA_NUM_D2C_DEF)
VEXA_NUM_D2C_TGT(VEXA_NUM_D2C_EX_SRC, VEXA_NUM_D2C_EX_DEF)
#undef VEXA_NUM_D2C_DEF
#undef VEXA_NUM_D2C_EX_DEF

}  // extern "C"
