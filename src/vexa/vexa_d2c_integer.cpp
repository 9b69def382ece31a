// Server values into the eight C integer types, one value at a time and column-wise.
//
// Every reading yields a 128-bit value so that one range test per target covers
// every source; a value the target cannot represent is refused, never saturated.
#include <cmath>
#include <cstring>

#include "vexa_d2c_int.h"
#include "xq/cpu.h"
#include "xq/nbin.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

using i128 = __int128;

// The order is the index into kTargets, so a target added or moved here needs its bounds and width
// at the same position there.
enum Tgt { kSS, kUS, kSL, kUL, kST, kUT, kSB, kUB };

// Both bounds are inclusive, and width is the number of bytes store writes. The bounds are 128
// bits wide so that the signed and the unsigned 64-bit ranges fit one type.
struct Target {
    i128 lo;
    i128 hi;
    int32_t width;
};

// The shift is done in 128 bits because shifting a 64-bit value by 64 is undefined.
constexpr i128 kU64Max = (static_cast<i128>(1) << 64) - 1;
constexpr Target kTargets[8] = {
    {-32768, 32767, 2}, {0, 65535, 2}, {INT32_MIN, INT32_MAX, 4}, {0, UINT32_MAX, 4},
    {-128, 127, 1},     {0, 255, 1},   {INT64_MIN, INT64_MAX, 8}, {0, kU64Max, 8},
};

// Bytes of the cells of the column-wise form.
constexpr uint32_t kIntCell = 4;
constexpr uint32_t kBintCell = 8;
constexpr uint32_t kDecCell = 30;
constexpr uint32_t kYmCell = 12;
constexpr uint32_t kDtCell = 24;
// A row id takes 16 bytes as a column cell, while the record of the single-value form is asked for
// 12 bytes in kNeed.
constexpr uint32_t kRdCell = 16;
// read_cell steps from row to row by the constant but copies sizeof the struct, so the two must
// agree or a copy would run into the next cell or leave fields unset.
static_assert(sizeof(xdec) == kDecCell, "memory decimal cell");
static_assert(sizeof(xqrd) == kRdCell, "row id cell");

// Writes the low bytes of v without any range test; callers run in_range first or choose a
// low-bits Store on purpose. Narrowing through unsigned types keeps two's complement: -1 becomes
// 0xFF for a one-byte target and reads back as -1 when signed. memcpy is used because dst need not
// be aligned, for instance when the caller's elem_size is odd.
void
store(Tgt t, i128 v, void* dst)
{
    switch (kTargets[t].width) {
    case 1: {
        auto b = static_cast<uint8_t>(static_cast<uint64_t>(v));
        memcpy(dst, &b, 1);
        break;
    }
    case 2: {
        auto h = static_cast<uint16_t>(static_cast<uint64_t>(v));
        memcpy(dst, &h, 2);
        break;
    }
    case 4: {
        auto w = static_cast<uint32_t>(static_cast<uint64_t>(v));
        memcpy(dst, &w, 4);
        break;
    }
    default: {
        auto q = static_cast<uint64_t>(v);
        memcpy(dst, &q, 8);
        break;
    }
    }
}

// Both ends belong to the range: for kST 127 passes and 128 gives VEXA_CODE_OUT_OF_RANGE. The
// comparison needs the full 128-bit value, so it must come before store narrows it.
int32_t
in_range(Tgt t, i128 v)
{
    return v >= kTargets[t].lo && v <= kTargets[t].hi ? VEXA_CODE_SUCCESS : VEXA_CODE_OUT_OF_RANGE;
}

// Takes the first byte of num_chars as the decimal character and falls back to a point when that
// field is empty.
uint8_t
dec_char(const vexa_zone_info* ctx)
{
    return ctx->num_chars[0] != '\0' ? static_cast<uint8_t>(ctx->num_chars[0]) : '.';
}

// ------------------------------------------------------------------ readings

int32_t
read_text(const char* text, int32_t len, const vexa_zone_info* ctx, i128* v)
{
    // Text passes through a signed 64-bit value whatever the target, so even kUB receives at most
    // 9223372036854775807 from text. Negative values for unsigned targets are left for in_range to
    // refuse.
    int64_t x = 0;
    if (str2int64_with_blank(text, static_cast<uint32_t>(len), dec_char(ctx), &x) != 0) {
        return VEXA_D2C_CVT_STR;
    }
    *v = x;
    return VEXA_CODE_SUCCESS;
}

// Only kUB takes the unsigned reading, which lets it reach values above 2^63 - 1. The other
// targets share the signed 64-bit reading, and the narrower ones rely on the caller's in_range
// afterwards. On failure *v is not written.
int32_t
read_xdec(const xdec* x, Tgt t, i128* v)
{
    if (t == kUB) {
        uint64_t u = 0;
        if (xdec_get_ulint64(x, &u) != 0) {
            return VEXA_CODE_CONVERT;
        }
        *v = u;
        return VEXA_CODE_SUCCESS;
    }
    int64_t s = 0;
    if (xdec_get_int64(x, &s) != 0) {
        return VEXA_CODE_CONVERT;
    }
    *v = s;
    return VEXA_CODE_SUCCESS;
}

// Reads the bytes as one unsigned 64-bit number and then chooses its sign by target: all 64 bits
// set gives -1 for kSB.
int32_t
read_bin(const uint8_t* bytes, int32_t len, Tgt t, i128* v)
{
    uint64_t u = 0;
    // Without any bytes the conversion is skipped and the value is 0, not an error.
    if (len > 0 && nbin_to_lint64(bytes, static_cast<uint32_t>(len), &u) != 0) {
        return VEXA_CODE_CONVERT;
    }
    // For kUB a set top bit is refused here, although in_range would let the value pass: 2^63 fits
    // the unsigned target but is turned down.
    if (t == kUB && (u >> 63) != 0) {
        return VEXA_CODE_OUT_OF_RANGE;
    }
    *v = t == kSB ? static_cast<i128>(static_cast<int64_t>(u)) : static_cast<i128>(u);
    return VEXA_CODE_SUCCESS;
}

// With all 64 bits set the result is -1 for kSB and 2^64 - 1 for the other targets. The range test
// then accepts the latter for kUB and refuses it for the 32-bit targets.
i128
packed_rowid(uint64_t old, Tgt t)
{
    // SBIGINT takes the 64 bits as they are.
    return t == kSB ? static_cast<i128>(static_cast<int64_t>(old)) : static_cast<i128>(old);
}

// These four helpers map the numbered rowid parts of the connection's zone info to the arguments
// of the row id conversions. The numbers do not follow the argument order: the calls take parts 2,
// 3, 1 and 4.
uint16_t
rd_node_bits(const vexa_zone_info* ctx)
{
    return static_cast<uint16_t>(ctx->rowid_part2);
}
uint16_t
rd_row_bits(const vexa_zone_info* ctx)
{
    return static_cast<uint16_t>(ctx->rowid_part3);
}
uint32_t
rd_max_table(const vexa_zone_info* ctx)
{
    return static_cast<uint32_t>(ctx->rowid_part1);
}
// The cast keeps the low 16 bits before widening, so the result never exceeds 65535 even though
// the return type is 32 bits.
uint32_t
rd_max_node(const vexa_zone_info* ctx)
{
    return static_cast<uint16_t>(ctx->rowid_part4);
}

// Floating-point sources: the value is tested as a float against the target's
// bounds, then truncated toward zero. Bounds of 2^31, 2^32, 2^63 and 2^64 are
// exclusive, since the truncated value would not be representable.
int32_t
read_float(double d, Tgt t, bool is_real, bool tiny_after_trunc, i128* v)
{
    // NaN has no integer value and is refused before any bound is chosen. Infinities need no test
    // of their own, since they fail the comparison with lo or hi below.
    if (std::isnan(d)) {
        return VEXA_CODE_OUT_OF_RANGE;
    }
    double lo = 0;
    double hi = 0;
    bool hi_excl = false;
    switch (t) {
    case kSS:
        lo = -32768.0;
        hi = 32767.0;
        break;
    case kUS:
        lo = 0;
        hi = 65535.0;
        break;
    // A REAL has a 24-bit significand and cannot hold 2147483647, so its bound is 2^31, exclusive.
    // A DOUBLE holds it exactly and uses it inclusively, which refuses 2147483647.5 although it
    // would truncate into range.
    case kSL:
        lo = -2147483648.0;
        hi = is_real ? 2147483648.0 : 2147483647.0;
        hi_excl = is_real;
        break;
    case kUL:
        lo = 0;
        hi = is_real ? 4294967296.0 : 4294967295.0;
        hi_excl = is_real;
        break;
    case kST:
        lo = -128.0;
        hi = 127.0;
        break;
    case kUT:
        lo = 0;
        hi = 255.0;
        break;
    // No double equals 2^63 - 1; the nearest one is 2^63 itself, hence the exclusive bound. The
    // same holds for 2^64 in the next case.
    case kSB:
        lo = -9223372036854775808.0;
        hi = 9223372036854775808.0;
        hi_excl = true;
        break;
    case kUB:
        lo = 0;
        hi = 18446744073709551616.0;
        hi_excl = true;
        break;
    }
    // The one-byte targets can be tested after truncation, which widens what they take: 127.9
    // becomes 127 and passes, and -0.5 passes for kUT as 0. The single-value form asks for this,
    // the column-wise form does not and refuses both values.
    double x = (tiny_after_trunc && (t == kST || t == kUT)) ? std::trunc(d) : d;
    // The comparisons test the untruncated value for the other targets, so -0.5 is refused for
    // kUS, kUL and kUB although it would truncate to 0.
    if (!(x >= lo) || (hi_excl ? !(x < hi) : !(x <= hi))) {
        return VEXA_CODE_OUT_OF_RANGE;
    }
    double tr = std::trunc(d);
    // A double of 2^63 or more cannot be cast to int64_t without undefined behaviour, so kUB goes
    // through uint64_t. The bounds test above is what makes both casts defined.
    if (t == kUB) {
        *v = static_cast<i128>(static_cast<uint64_t>(tr));
    } else {
        *v = static_cast<i128>(static_cast<int64_t>(tr));
    }
    return VEXA_CODE_SUCCESS;
}

// ---------------------------------------------------------- single-value form

enum Src { kChr, kBit, kTint, kSint, kInt, kBint, kDec, kFloat, kDoub, kYm, kDt, kBin, kRd };

// Decodes one server record into v without the final range test, which single adds. Integers are
// read through the cpu helpers or as single bytes, and sign extension happens in the cast to the
// signed type of the record's width.
int32_t
read_single(Src s, Tgt t, const uint8_t* p, int32_t len, const vexa_type_desc* type,
            const vexa_zone_info* ctx, i128* v)
{
    // Least record length by Src, in the order of that enum. A 0 marks the sources of varying
    // length, kChr, kDec and kBin, which deal with their length themselves.
    static constexpr int32_t kNeed[] = {0, 1, 1, 2, 4, 8, 0, 4, 8, 12, 24, 0, 12};
    // Longer records are accepted and their extra bytes ignored for the fixed-width sources. A
    // null pointer is refused here just for sources that need at least one byte.
    if (len < kNeed[s] || (p == nullptr && kNeed[s] > 0)) {
        return VEXA_CODE_CONVERT;
    }
    switch (s) {
    case kChr:
        return read_text(reinterpret_cast<const char*>(p), len, ctx, v);
    case kBit:
        *v = p[0] != 0 ? 1 : 0;
        return VEXA_CODE_SUCCESS;
    case kTint:
        *v = static_cast<int8_t>(p[0]);
        return VEXA_CODE_SUCCESS;
    case kSint:
        *v = static_cast<int16_t>(cpu_read_2bytes(p));
        return VEXA_CODE_SUCCESS;
    case kInt: {
        auto x = static_cast<int32_t>(cpu_read_4bytes(p));
        // A negative INT for kUB fails as VEXA_CODE_CONVERT, ahead of the range test. The
        // column-wise form has no such step and reports the same value as VEXA_CODE_OUT_OF_RANGE.
        if (t == kUB && x < 0) {
            return VEXA_CODE_CONVERT;
        }
        *v = x;
        return VEXA_CODE_SUCCESS;
    }
    case kBint:
        *v = static_cast<int64_t>(cpu_read_lint64(p));
        return VEXA_CODE_SUCCESS;
    case kDec: {
        // A record outside 1 to 21 bytes is no decimal: refused rather than read as 0.
        if (len < 1 || len > XDEC_MAX_NREC_LEN) {
            return VEXA_CODE_CONVERT;
        }
        xdec x;
        // The length was bounded just above, so the cast to 16 bits loses nothing.
        if (xdec_move_from_nrec(vexa_mdl_get_env(), &x, p, static_cast<uint16_t>(len)) != 0) {
            return VEXA_CODE_CONVERT;
        }
        return read_xdec(&x, t, v);
    }
    case kFloat:
        return read_float(cpu_read_float(p), t, true, true, v);
    case kDoub:
        return read_float(cpu_read_double(p), t, false, true, v);
    case kYm: {
        // The qualifier comes from the type description, not from the record. The last argument is
        // the code the field helper is given for its refusal, and it differs from the column-wise
        // call.
        ivym iv = xq_interval_ym_read_from_rec(p);
        return vexa_d2c_ym_field(vexa_d2c_intv_qua(type), iv, v, VEXA_CODE_GENERAL);
    }
    case kDt: {
        ivdt iv = xq_interval_dt_read_from_rec(p);
        // The qualifier also picks the code handed to the helper: 3 to 12 gives
        // VEXA_D2C_NOT_CONVERTIBLE, any other value VEXA_CODE_GENERAL.
        int32_t qua = vexa_d2c_intv_qua(type);
        return vexa_d2c_dt_field(
            qua, iv, v, qua >= 3 && qua <= 12 ? VEXA_D2C_NOT_CONVERTIBLE : VEXA_CODE_GENERAL);
    }
    case kBin:
        return read_bin(p, len, t, v);
    case kRd: {
        uint64_t old = 0;
        if (xqrd_bin_to_old_rowid(rd_node_bits(ctx), rd_row_bits(ctx), rd_max_table(ctx),
                                  rd_max_node(ctx), p, &old) != 0) {
            return VEXA_CODE_OUT_OF_RANGE;
        }
        *v = packed_rowid(old, t);
        return VEXA_CODE_SUCCESS;
    }
    }
    // Every enumerator of Src returns inside the switch; this line answers for a value outside the
    // enum.
    return VEXA_CODE_CONVERT;
}

// Reads, tests and stores one value in that order, so a refused value leaves dst, consumed,
// written and full_len as they were.
int32_t
single(Src s, Tgt t, const void* src, int32_t src_len, const vexa_type_desc* type, void* dst,
       vexa_zone_info* ctx, int32_t* consumed, int64_t* written, int64_t* full_len)
{
    // A null dst is answered before the source is looked at: full_len gets the width of the
    // target, while consumed and written stay untouched.
    if (dst == nullptr) {
        // Only the length is asked for.
        *full_len = kTargets[t].width;
        return VEXA_CODE_STR_TRUNC;
    }
    i128 v = 0;
    int32_t rc = read_single(s, t, static_cast<const uint8_t*>(src), src_len, type, ctx, &v);
    if (rc < 0) {
        return rc;
    }
    rc = in_range(t, v);
    if (rc < 0) {
        return rc;
    }
    store(t, v, dst);
    *consumed = src_len;
    *written = kTargets[t].width;
    *full_len = kTargets[t].width;
    // Floating-point sources report VEXA_D2C_LOST_SCALE for every stored value, even a whole one
    // such as 3.0, because no check for a fraction is made.
    return s == kFloat || s == kDoub ? VEXA_D2C_LOST_SCALE : VEXA_CODE_SUCCESS;
}

// ----------------------------------------------------------- column-wise form

// How a column-wise member stores: with the range test, the low bits without a
// test, or the low bits after a test for a negative value.
enum Store { kTested, kLowBits, kLowBitsNonNeg };

// consumed[i] by member: a fixed figure, the type's precision, or the stored length.
enum Cons { kFixed, kPrec, kStrLen };

// Everything that tells one column-wise member from another. The D2C_COLUMN macro builds one
// constant per exported function, and column and read_cell branch on it.
struct ExSpec {
    Src src;
    Tgt tgt;
    Store store;
    Cons cons;
    int32_t cons_val;
};

// Decodes the cell at physical row r into v. cons works in both directions: on entry it carries
// the interval qualifier, which the kYm and kDt cases use, and the string cases replace it with
// the stored length.
int32_t
read_cell(const ExSpec& sp, const bdta3_col* col, uint32_t r, const vexa_zone_info* ctx, i128* v,
          int32_t* cons)
{
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    switch (sp.src) {
    case kChr:
    case kBin: {
        bdta3_colstr cs;
        memcpy(&cs, base + static_cast<size_t>(r) * BDTA3_STR_CELL, sizeof cs);
        // A negative length counts as 0. The stripped blanks are added to the consumed figure but
        // not to the bytes read: len 5 with n_blanks 3 reads 5 bytes and reports 8.
        int32_t len = cs.len < 0 ? 0 : cs.len;
        *cons = len + (cs.n_blanks > 0 ? cs.n_blanks : 0);
        if (sp.src == kChr) {
            return read_text(cs.data, len, ctx, v);
        }
        return read_bin(reinterpret_cast<const uint8_t*>(cs.data), len, sp.tgt, v);
    }
    case kInt: {
        int32_t x;
        memcpy(&x, base + static_cast<size_t>(r) * kIntCell, sizeof x);
        *v = x;
        return VEXA_CODE_SUCCESS;
    }
    case kBint: {
        int64_t x;
        memcpy(&x, base + static_cast<size_t>(r) * kBintCell, sizeof x);
        *v = x;
        return VEXA_CODE_SUCCESS;
    }
    case kDec: {
        xdec x;
        memcpy(&x, base + static_cast<size_t>(r) * kDecCell, sizeof x);
        return read_xdec(&x, sp.tgt, v);
    }
    case kFloat: {
        float f;
        memcpy(&f, base + static_cast<size_t>(r) * sizeof f, sizeof f);
        // The last flag is false here, so the one-byte targets are tested before truncation and
        // 127.9 is refused for kST.
        return read_float(f, sp.tgt, true, false, v);
    }
    case kDoub: {
        double d;
        memcpy(&d, base + static_cast<size_t>(r) * sizeof d, sizeof d);
        return read_float(d, sp.tgt, false, false, v);
    }
    case kYm: {
        ivym iv;
        memcpy(&iv, base + static_cast<size_t>(r) * kYmCell, sizeof iv);
        return vexa_d2c_ym_field(*cons, iv, v, VEXA_D2C_NOT_CONVERTIBLE);
    }
    case kDt: {
        ivdt iv;
        memcpy(&iv, base + static_cast<size_t>(r) * kDtCell, sizeof iv);
        return vexa_d2c_dt_field(*cons, iv, v, VEXA_D2C_NOT_CONVERTIBLE);
    }
    case kRd: {
        xqrd rd;
        memcpy(&rd, base + static_cast<size_t>(r) * kRdCell, sizeof rd);
        uint64_t old = 0;
        if (xqrd_to_old_rowid(rd_node_bits(ctx), rd_row_bits(ctx), rd_max_table(ctx),
                              rd_max_node(ctx), &rd, &old) != 0) {
            return VEXA_CODE_OUT_OF_RANGE;
        }
        *v = packed_rowid(old, sp.tgt);
        return VEXA_CODE_SUCCESS;
    }
    // kBit, kTint and kSint have no cell layout here; the members for narrow integer columns are
    // declared with kInt and read 4-byte cells.
    default:
        return VEXA_CODE_CONVERT;
    }
}

// Converts count rows from first on. A row that fails is recorded in err and the loop goes on, so
// success as a return value does not mean that every row was stored; the caller has to look at
// err. Output arrays are indexed by i, counted from 0, and the column by first + i.
int32_t
column(const ExSpec& sp, const bdta3_col* col, uint32_t first, uint32_t count,
       const vexa_type_desc* type, vexa_zone_info* ctx, int32_t* consumed, int64_t* written,
       const vexa_fill_info* fill, vexa_row_err_info* err)
{
    int32_t qua = 0;
    if (sp.src == kYm || sp.src == kDt) {
        // The qualifier decides for the whole column, before any row is looked at.
        qua = vexa_d2c_intv_qua(type);
        // Year-month columns go on with qualifier 0 or 2 alone, day-time columns with 3, 7, 10 or
        // 12. Any other one ends the call before an output or a row error is written.
        bool ok = sp.src == kYm ? (qua == 0 || qua == 2)
                                : (qua == 3 || qua == 7 || qua == 10 || qua == 12);
        if (!ok) {
            return VEXA_D2C_NOT_CONVERTIBLE;
        }
    }
    const int32_t width = kTargets[sp.tgt].width;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        // The check takes the row number r together with the output position i. A row it turns
        // down is skipped with no data, written or consumed entry set below.
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        i128 v = 0;
        // Seeded with the qualifier because read_cell reads it from here for intervals; for other
        // sources it is 0.
        int32_t cons = qua;
        // The row number is translated to the physical row just for the cell access; validity
        // above and errors below use the untranslated numbers.
        int32_t rc = read_cell(sp, col, vexa_d2c_phys_row(col, r), ctx, &v, &cons);
        if (rc >= 0) {
            // The test depends on the member: kTested covers both bounds, kLowBitsNonNeg refuses
            // just negative values, and kLowBits lets store cut the value without a check, which
            // would turn 70000 into 4464 for a two-byte target.
            if (sp.store == kTested) {
                rc = in_range(sp.tgt, v);
            } else if (sp.store == kLowBitsNonNeg && v < 0) {
                rc = VEXA_CODE_OUT_OF_RANGE;
            }
        }
        if (rc < 0) {
            vexa_set_err_info_code(err, rc, i);
            continue;
        }
        // Without a data buffer the value is still read and tested, and the lengths and indicators
        // below are still set.
        if (fill->data != nullptr) {
            store(sp.tgt, v, static_cast<char*>(fill->data) + fill->elem_size * i);
        }
        vexa_set_ind_oct_len_ex(width, width, fill->ind, fill->oct_len, fill->written, i);
        if (written != nullptr) {
            written[i] = width;
        }
        // The length reported follows the member: the string length from read_cell, the precision
        // in the type description, or the constant in the spec. type is therefore read for kPrec
        // members as soon as consumed is given.
        if (consumed != nullptr) {
            consumed[i] = sp.cons == kStrLen ? cons : sp.cons == kPrec ? type->prec : sp.cons_val;
        }
    }
    return VEXA_CODE_SUCCESS;
}

}  // namespace

// ------------------------------------------------------------ named members

#define D2C_SINGLE(name, S, T)                                                                     \
    extern "C" VEXA_D2C_DECL(name)                                                                 \
    {                                                                                              \
        (void)dst_size;                                                                            \
        return single(S, T, src, src_len, type, dst, ctx, consumed, written, full_len);            \
    }

// S is the part pasted into the function names and K the matching Src; S int with K kInt yields
// names such as vexa_dint2cutint. A mismatched pair would compile and decode the wrong record
// layout.
#define D2C_SINGLE_ALL(S, K)                                                                       \
    D2C_SINGLE(vexa_d##S##2cssint, K, kSS)                                                         \
    D2C_SINGLE(vexa_d##S##2cusint, K, kUS)                                                         \
    D2C_SINGLE(vexa_d##S##2csint, K, kSL)                                                          \
    D2C_SINGLE(vexa_d##S##2cuint, K, kUL)                                                          \
    D2C_SINGLE(vexa_d##S##2cstint, K, kST)                                                         \
    D2C_SINGLE(vexa_d##S##2cutint, K, kUT)                                                         \
    D2C_SINGLE(vexa_d##S##2csbint, K, kSB)                                                         \
    D2C_SINGLE(vexa_d##S##2cubint, K, kUB)

// Eleven sources get all eight targets. Binary values are offered for the 64-bit targets alone,
// and row ids for the 32-bit and 64-bit ones.
D2C_SINGLE_ALL(chr, kChr)
D2C_SINGLE_ALL(bit, kBit)
D2C_SINGLE_ALL(tint, kTint)
D2C_SINGLE_ALL(sint, kSint)
D2C_SINGLE_ALL(int, kInt)
D2C_SINGLE_ALL(bint, kBint)
D2C_SINGLE_ALL(dec, kDec)
D2C_SINGLE_ALL(float, kFloat)
D2C_SINGLE_ALL(doub, kDoub)
D2C_SINGLE_ALL(ivYM, kYm)
D2C_SINGLE_ALL(ivDT, kDt)
D2C_SINGLE(vexa_dbin2csbint, kBin, kSB)
D2C_SINGLE(vexa_dbin2cubint, kBin, kUB)
D2C_SINGLE(vexa_drd2csint, kRd, kSL)
D2C_SINGLE(vexa_drd2cuint, kRd, kUL)
D2C_SINGLE(vexa_drd2csbint, kRd, kSB)
D2C_SINGLE(vexa_drd2cubint, kRd, kUB)

#define D2C_COLUMN(name, S, T, ST, C, CV)                                                          \
    extern "C" VEXA_D2C_EX_DECL(name)                                                              \
    {                                                                                              \
        static constexpr ExSpec kSpec{S, T, ST, C, CV};                                            \
        return column(kSpec, col, first, count, type, ctx, consumed, written, fill, err);          \
    }

#define D2C_COLUMN_ALL(S, K, C, CV)                                                                \
    D2C_COLUMN(vexa_d##S##2cssint_ex, K, kSS, kTested, C, CV)                                      \
    D2C_COLUMN(vexa_d##S##2cusint_ex, K, kUS, kTested, C, CV)                                      \
    D2C_COLUMN(vexa_d##S##2csint_ex, K, kSL, kTested, C, CV)                                       \
    D2C_COLUMN(vexa_d##S##2cuint_ex, K, kUL, kTested, C, CV)                                       \
    D2C_COLUMN(vexa_d##S##2cstint_ex, K, kST, kTested, C, CV)                                      \
    D2C_COLUMN(vexa_d##S##2cutint_ex, K, kUT, kTested, C, CV)                                      \
    D2C_COLUMN(vexa_d##S##2csbint_ex, K, kSB, kTested, C, CV)                                      \
    D2C_COLUMN(vexa_d##S##2cubint_ex, K, kUB, kTested, C, CV)

D2C_COLUMN_ALL(chr, kChr, kStrLen, 0)
D2C_COLUMN_ALL(bint, kBint, kFixed, 8)
D2C_COLUMN_ALL(dec, kDec, kFixed, 30)
D2C_COLUMN_ALL(float, kFloat, kFixed, 4)
D2C_COLUMN_ALL(doub, kDoub, kFixed, 8)
D2C_COLUMN_ALL(ivYM, kYm, kFixed, 12)
D2C_COLUMN_ALL(ivDT, kDt, kFixed, 24)
// The INT members: some report the column's precision as consumed, others the cell.
D2C_COLUMN(vexa_dint2cssint_ex, kInt, kSS, kTested, kFixed, 4)
D2C_COLUMN(vexa_dint2cusint_ex, kInt, kUS, kTested, kFixed, 4)
D2C_COLUMN(vexa_dint2csint_ex, kInt, kSL, kTested, kPrec, 0)
D2C_COLUMN(vexa_dint2cuint_ex, kInt, kUL, kTested, kPrec, 0)
D2C_COLUMN(vexa_dint2cstint_ex, kInt, kST, kTested, kPrec, 0)
D2C_COLUMN(vexa_dint2cutint_ex, kInt, kUT, kTested, kFixed, 4)
D2C_COLUMN(vexa_dint2csbint_ex, kInt, kSB, kTested, kPrec, 0)
D2C_COLUMN(vexa_dint2cubint_ex, kInt, kUB, kTested, kPrec, 0)
// Narrow columns whose cells always fit keep their low bits.
D2C_COLUMN(vexa_dtint2cssint_ex, kInt, kSS, kLowBits, kPrec, 0)
D2C_COLUMN(vexa_dsint2cssint_ex, kInt, kSS, kLowBits, kPrec, 0)
D2C_COLUMN(vexa_dtint2cstint_ex, kInt, kST, kLowBits, kPrec, 0)
D2C_COLUMN(vexa_dtint2cutint_ex, kInt, kUT, kLowBitsNonNeg, kFixed, 1)
D2C_COLUMN(vexa_dbin2csbint_ex, kBin, kSB, kTested, kStrLen, 0)
D2C_COLUMN(vexa_dbin2cubint_ex, kBin, kUB, kTested, kStrLen, 0)
D2C_COLUMN(vexa_drd2csint_ex, kRd, kSL, kTested, kFixed, 16)
D2C_COLUMN(vexa_drd2cuint_ex, kRd, kUL, kTested, kFixed, 16)
D2C_COLUMN(vexa_drd2csbint_ex, kRd, kSB, kTested, kFixed, 16)
D2C_COLUMN(vexa_drd2cubint_ex, kRd, kUB, kTested, kFixed, 16)
