/* Operand casts by target type: one cast function per target code in a 30-slot
 * table, the general entry that handles NULL-like states and same-type pairs, the
 * table-free integer and floating-point cast, and the big-endian integer bytes that
 * the batch casts to BINARY use. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <charconv>

#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/nbin.h"
#include "xq/nstr.h"
#include "xq/ntype.h"
#include "xq/os.h"
#include "xq/utl.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

constexpr int32_t kNoMem = -503;
constexpr int32_t kUnsupported = -2004;
constexpr int32_t kBadRowid = -2300;
constexpr int32_t kOverflow = -6102;
constexpr int32_t kMismatch = -6105;
constexpr int32_t kCastStr = -6111;
constexpr int32_t kBadType = -6119;
constexpr int32_t kForbidden = -6120;
constexpr int32_t kDims = -14300;
constexpr uint32_t kTextBuf = 330; /* number and date-time texts ("%lf" needs 330) */
constexpr uint32_t kNumText = 128; /* the longest text kept */
constexpr uint32_t kParseMax = 319; /* characters the DEC, REAL and DOUBLE casts read */
// 16383 bytes give 32766 hexadecimal digits, 32767 bytes with the terminator. dop_data_cast_str
// states the same limit as twice the length being below 32768.
constexpr uint32_t kHexMax = 16383; /* binary bytes turned into text */
constexpr uint32_t kBinRec = 4 + 32767;

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

// The code is signed here, so the lower bound is needed to keep negative codes out.
bool
is_char(int16_t t)
{
    return t >= 0 && t <= 2;
}

// Codes whose value is held in the 32-bit i.value. Code 3 is the BIT type, which several casts
// exclude with an extra st != 3.
bool
is_i32(int16_t t)
{
    return t == 3 || t == 5 || t == 6 || t == 7 || t == 13;
}

bool
is_int(int16_t t)
{
    return is_i32(t) || t == 8;
}

bool
is_bin(int16_t t)
{
    return t == 17 || t == 18;
}

// Code 8 has its own 64-bit member; the other integer codes are widened from 32 bits with their
// sign. The caller must have checked is_int, since any other code would read i.value as well.
int64_t
int_of(const dop_data* d, int16_t t)
{
    return t == 8 ? d->l.value : (int64_t)d->i.value;
}

const char*
bytes_of(const dop_data* d)
{
    return nstr_get_bytes(&d->s);
}

// A negative blank count is taken as no blanks, which keeps it from becoming a huge number in the
// unsigned length sums.
uint32_t
blanks_of(const dop_data* d)
{
    return d->s.n_blanks > 0 ? (uint32_t)d->s.n_blanks : 0;
}

bool
float_mode0(xqenv* env)
{
    return ini_get_value2(env, INI_PARA_FLOAT_MODE) == 0;
}

/* Text parsed by nstr_to_lint64; -2004 when it is no integer. */
int32_t
parse_int(xqenv* env, const dop_data* s, int64_t* out, bool push_parse, const char* func)
{
    // The parser takes a 16-bit length. Without this test a text of 65537 characters would be
    // parsed as if it had one.
    if (s->s.len > 0xFFFFu) {
        return kUnsupported;
    }
    int code = 0;
    int64_t v = nstr_to_lint64(env, bytes_of(s), (uint16_t)s->s.len, &code);
    if (code < 0) {
        // The parser's own code goes on the stack only if the caller wants it, while the return
        // value is -6119's sibling -2004 in both cases; out is left untouched.
        if (push_parse) {
            push(env, code, func);
        }
        return kUnsupported;
    }
    *out = v;
    return 0;
}

/* REAL or DOUBLE truncated toward zero into 32 bits; -6102 for NaN or out of range. */
int32_t
trunc_i32(double v, int64_t* out)
{
    // The lower bound is one below INT32_MIN because the fraction is cut off: -2147483648.9
    // becomes -2147483648 and is valid, while -2147483649.0 is not. The test must precede the
    // conversion, which is undefined for values that do not fit.
    if (isnan(v) || v <= -2147483649.0 || v >= 2147483648.0) {
        return kOverflow;
    }
    *out = (int64_t)(int32_t)v;
    return 0;
}

int32_t
trunc_i64(double v, int64_t* out)
{
    // Doubles of this size have no fraction, so the lower bound is INT64_MIN itself. The upper
    // bound is 2 to the power 63, excluded, because INT64_MAX cannot be represented exactly as a
    // double.
    if (isnan(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) {
        return kOverflow;
    }
    *out = (int64_t)v;
    return 0;
}

/* The number a source holds as a 64-bit integer, for the integer targets. */
int32_t
int_source(xqenv* env, int16_t st, const dop_data* s, bool wide, bool push_parse, const char* func,
           int64_t* v)
{
    if (is_char(st)) {
        return parse_int(env, s, v, push_parse, func);
    }
    if (is_int(st)) {
        *v = int_of(s, st);
        return 0;
    }
    if (st == 9) {
        // The wide branch reports any failure as -6102, the narrow one passes on the code of
        // xdec_get_int. Both are pushed here, unlike the plain range failures of the
        // floating-point sources.
        if (wide) {
            return xdec_get_int64(&s->dec.value, v) < 0 ? push(env, kOverflow, func) : 0;
        }
        int32_t x = 0;
        int rc = xdec_get_int(&s->dec.value, &x);
        if (rc < 0) {
            return push(env, rc, func);
        }
        *v = x;
        return 0;
    }
    if (st == 10) {
        return wide ? trunc_i64(s->f.value, v) : trunc_i32(s->f.value, v);
    }
    if (st == 11) {
        return wide ? trunc_i64(s->d.value, v) : trunc_i32(s->d.value, v);
    }
    return kBadType;
}

/* The text of a non-character source for the character and CLOB targets: into buf
 * (kTextBuf bytes) or, for binaries, into *big (os_malloc, the caller frees). */
int32_t
source_text(xqenv* env, int16_t st, const ntype* stt, const dop_data* s, char* buf, char** big,
            const char** text, uint32_t* n, const char* func)
{
    *big = nullptr;
    // Stays -1 unless a branch sets a width, which the test after the switch would then refuse.
    int w = -1;
    switch (st) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
    case 8: {
        /* The same digits as "%d" / "%lld", without the format machinery. */
        std::to_chars_result r = std::to_chars(buf, buf + kTextBuf - 1, int_of(s, st));
        *r.ptr = '\0';
        // The end pointer passed to to_chars leaves one byte free, so the terminator always has
        // its place.
        w = (int)(r.ptr - buf);
        break;
    }
    case 9: {
        uint32_t k = 0;
        /* Plain text with '.' as the decimal point. */
        int rc = xdec_to_char2(&s->dec.value, buf, kNumText, &k);
        if (rc < 0) {
            return push(env, rc, func);
        }
        w = (int)strlen(buf);
        break;
    }
    case 10:
        // Six decimals are printed for both floating-point types. The value 1e130 gives 131
        // digits, the point and 6 decimals, 138 characters, and is refused after the switch
        // although it fits buf.
        w = snprintf(buf, kTextBuf, "%f", (double)s->f.value);
        break;
    case 11:
        w = snprintf(buf, kTextBuf, "%lf", s->d.value);
        break;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        xqtime_to_char(env, &s->dt.value, st, stt->prec, buf);
        w = (int)strlen(buf);
        break;
    case 17:
    case 18: {
        uint32_t len = s->s.len;
        // Checked before the allocation, which needs two characters for each byte and a
        // terminator.
        if (len > kHexMax) {
            return kCastStr;
        }
        *big = (char*)os_malloc((size_t)len * 2 + 1);
        // This is the only failure after big is assigned, and big is null then. A caller that gets
        // a negative code therefore has nothing to free.
        if (*big == nullptr) {
            return push(env, kNoMem, func);
        }
        uint32_t k = nbin_to_char_ex((const uint8_t*)bytes_of(s), len, *big, 0);
        *text = *big;
        *n = k;
        return 0;
    }
    case 20:
        if (xq_interval_ym_to_char(&s->ym.value, buf, 0) == 0) {
            return kUnsupported;
        }
        w = (int)strlen(buf);
        break;
    case 21:
        if (xq_interval_dt_to_char(&s->ds.value, buf, 0) == 0) {
            return kUnsupported;
        }
        w = (int)strlen(buf);
        break;
    case 28:
        // Success is exactly 18 characters; the 19th byte of the size passed is for the terminator
        // set below.
        w = xqrd_base64_from_xqrd(&s->rd.value, buf, 19);
        if (w != 18) {
            return kBadRowid;
        }
        buf[18] = '\0';
        break;
    default:
        return kUnsupported;
    }
    /* A text longer than the 128 characters a value may take is refused. */
    if (w < 0 || (uint32_t)w > kNumText) {
        return kCastStr;
    }
    *text = buf;
    *n = (uint32_t)w;
    return 0;
}

/* Hexadecimal text of a character source into *rec (4-byte length, then bytes). */
int32_t
hex_source(xqenv* env, const dop_data* s, uint8_t** rec, const char* func)
{
    *rec = (uint8_t*)os_malloc(kBinRec);
    if (*rec == nullptr) {
        return push(env, kNoMem, func);
    }
    const char* t = bytes_of(s);
    uint32_t len = s->s.len;
    // Set to 1 when the text starts with 0x or 0X, and passed on so the parser knows of the
    // prefix. The length test comes first, so a text of one character is not read past its end.
    int32_t skip = len >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') ? 1 : 0;
    if (len > 0x7FFFFFFFu) {
        return push(env, kCastStr, func);
    }
    int32_t rc = nbin_from_char_ex(t, (int32_t)len, *rec, skip);
    if (rc < 0) {
        return push(env, rc, func);
    }
    // A positive result leaves no usable record, so its 4-byte length is zeroed and the callers
    // build an empty value. On every return, failures included, the record belongs to the caller.
    if (rc > 0) {
        memset(*rec, 0, 4);
    }
    return 0;
}

// Width in bytes of an integer source: the declared length if there is one, otherwise the natural
// size of the type, with 1 for codes 5 and 13.
uint32_t
int_width(int16_t st, const ntype* stt)
{
    if (stt->len != 0) {
        return stt->len;
    }
    switch (st) {
    case 6:
        return 2;
    case 7:
        return 4;
    case 8:
        return 8;
    default:
        return 1;
    }
}

// Makes the string empty and points it at its inline buffer. memobj is not touched;
// dop_data_cast_ex clears it right after.
void
reset_str(dop_data* d)
{
    d->s.len = 0;
    d->s.state = 0;
    d->s.n_blanks = 0;
    d->s.data = d->s.buf;
}

}  // namespace

extern "C" {

// Writes the lowest min(w, t) bytes of v in big-endian order. With v 0x1234, w 4 and t 2 the
// output is 12 34; with t 4 it is 00 00 12 34. A width of 9 or more is refused, as v has only 8
// bytes. Whether dropped bytes mattered is for the caller to decide, as dop_data_cast_binary does.
int32_t
bin_from_int_low(uint8_t* out, uint16_t w, uint16_t t, int64_t v)
{
    if (w >= 9) {
        return kOverflow;
    }
    uint32_t keep = t < w ? t : w;
    /* The low keep bytes of v, most significant first. */
    for (uint32_t k = 0; k < keep; k++) {
        out[k] = (uint8_t)((uint64_t)v >> (8 * (keep - 1 - k)));
    }
    return 0;
}

/* ---------------------------------------------------------------- the table's casts */

int32_t
dop_data_cast_str(xqenv* env, rt_memobj* m, const ntype* stt, const ntype* dtt, const dop_data* s,
                  dop_data* d)
{
    const char* me = "dop_data_cast_str";
    int16_t st = stt->type;
    uint32_t limit = dtt->len;
    if (is_char(st)) {
        // Trailing blanks count towards the target length even though they are kept as a number. A
        // text of 3 bytes with 4 blanks needs a limit of 7. The sum is made in 64 bits so it
        // cannot wrap.
        if ((uint64_t)s->s.len + blanks_of(s) > limit) {
            return kCastStr;
        }
        int32_t rc =
            nstr_assign_const_ex_fl(env, m, &d->s, s->s.len, bytes_of(s), __FILE__, __LINE__);
        if (rc < 0) {
            return push(env, rc, me);
        }
        d->s.n_blanks = s->s.n_blanks;
        d->state = s->state;
        return 0;
    }
    // The BLOB and CLOB codes have no direct cast to a character type.
    if (st == 12 || st == 19) {
        return kUnsupported;
    }
    if (is_bin(st) && (uint64_t)s->s.len * 2 >= 32768) {
        return kCastStr;
    }
    char buf[kTextBuf];
    char* big = nullptr;
    const char* text = nullptr;
    uint32_t n = 0;
    int32_t rc = source_text(env, st, stt, s, buf, &big, &text, &n, me);
    if (rc < 0) {
        return rc;
    }
    rc = nstr_assign_const_ex_fl(env, m, &d->s, n, text, __FILE__, __LINE__);
    // Freed only after the assignment, because text points into big for a binary source. For the
    // other sources big is null and text points into buf.
    os_free(big);
    if (rc < 0) {
        return push(env, rc, me);
    }
    d->state = s->state;
    // The length of a converted text is known only now, so the limit is tested after the
    // assignment. The blank count read here is the one dop_data_cast_ex reset before the call.
    if ((uint64_t)d->s.len + blanks_of(d) > limit) {
        return kCastStr;
    }
    return 0;
}

// Works like dop_data_cast_str but applies no target length, which is why the target type has no
// parameter name.
int32_t
dop_data_cast_clob(xqenv* env, rt_memobj* m, const ntype* stt, const ntype*, const dop_data* s,
                   dop_data* d)
{
    const char* me = "dop_data_cast_clob";
    int16_t st = stt->type;
    int32_t rc;
    if (is_char(st)) {
        // The blank count is handed over together with the text, since the large-object form is
        // built from both. The text of other sources has no blanks and uses the simpler call.
        rc = nblob_assign_const_with_blank_fl(env, m, &d->s, bytes_of(s), s->s.len, blanks_of(s),
                                              __FILE__, __LINE__);
    } else {
        if (st == 12 || st == 19) {
            return kUnsupported;
        }
        if (is_bin(st) && s->s.len > kHexMax) {
            return kCastStr;
        }
        char buf[kTextBuf];
        char* big = nullptr;
        const char* text = nullptr;
        uint32_t n = 0;
        rc = source_text(env, st, stt, s, buf, &big, &text, &n, me);
        if (rc < 0) {
            return rc;
        }
        rc = nblob_assign_const(env, m, &d->s, text, n);
        // Released before rc is tested, so the failure path does not lose it.
        os_free(big);
    }
    if (rc < 0) {
        return push(env, rc, me);
    }
    d->state = s->state;
    return 0;
}

// Three source families: character text is read as hexadecimal digits, integers give their
// big-endian bytes, binaries are copied. BIT and everything else ends in -6105.
int32_t
dop_data_cast_binary(xqenv* env, rt_memobj* m, const ntype* stt, const ntype* dtt,
                     const dop_data* s, dop_data* d)
{
    const char* me = "dop_data_cast_binary";
    int16_t st = stt->type;
    uint32_t limit = dtt->len;
    int32_t rc;
    if (is_char(st)) {
        uint8_t* rec = nullptr;
        rc = hex_source(env, s, &rec, me);
        // The record starts with a 4-byte length and its bytes follow at offset 4. It is freed
        // below whether or not the parse or the assignment worked.
        if (rc == 0) {
            rc = binary_assign_const_ex_fl(env, m, &d->s, cpu_read_4bytes(rec),
                                           (const char*)rec + 4, __FILE__, __LINE__);
        }
        os_free(rec);
        if (rc < 0) {
            // Only -503 gets an entry under this function's name at this point; other codes are
            // returned as they came.
            return rc == kNoMem ? push(env, rc, me) : rc;
        }
    } else if (is_int(st) && st != 3) {
        uint32_t w = int_width(st, stt);
        if (w >= 9) {
            return kOverflow;
        }
        int64_t v = int_of(s, st);
        // A target shorter than the integer keeps the low bytes, a longer one is not padded: INT
        // into BINARY(10) gives 4 bytes.
        uint32_t keep = limit < w ? limit : w;
        /* Bytes dropped from the front may only repeat the sign of those kept: any
         * other value would come out as a different number. */
        if (keep < w && keep != 0) {
            // The signed range of keep bytes. For BINARY(1) it is -128 to 127, so -1 gives FF
            // while 200 is refused, as C8 alone would read back as -56. A keep of 0 must skip
            // this, because the shift count would wrap.
            int64_t lo = -((int64_t)1 << (8 * keep - 1));
            int64_t hi = ((int64_t)1 << (8 * keep - 1)) - 1;
            if (v < lo || v > hi) {
                return kOverflow;
            }
        }
        uint8_t be[8];
        bin_from_int_low(be, (uint16_t)w, (uint16_t)limit, v);
        rc = binary_assign_const_ex_fl(env, m, &d->s, keep, (const char*)be, __FILE__, __LINE__);
        if (rc < 0) {
            return push(env, rc, me);
        }
    } else if (is_bin(st)) {
        if (s->s.len > limit) {
            return kCastStr;
        }
        rc = binary_assign_const_ex_fl(env, m, &d->s, s->s.len, bytes_of(s), __FILE__, __LINE__);
        if (rc < 0) {
            return push(env, rc, me);
        }
    } else {
        return kMismatch;
    }
    d->state = s->state;
    // Matters for character sources, whose byte count is known only after the digits were parsed.
    // The other two branches cannot exceed the limit by now.
    if (d->s.len > limit) {
        return kCastStr;
    }
    return 0;
}

int32_t
dop_data_cast_blob(xqenv* env, rt_memobj* m, const ntype* stt, const ntype* dtt, const dop_data* s,
                   dop_data* d)
{
    const char* me = "dop_data_cast_blob";
    int16_t st = stt->type;
    int32_t rc;
    // The low byte of prec equal to 21 marks a vector column, whose text goes through two
    // functions supplied by the host. This must be tested before the plain character branch, which
    // would read the text as hexadecimal digits.
    if (is_char(st) && (dtt->prec & 0xFFu) == 21) {
        auto from_text = (dta_hook_vec_from_text_fn)global_dta_hook[DTA_HOOK_VEC_FROM_TEXT];
        auto to_blob = (dta_hook_vec_to_blob_fn)global_dta_hook[DTA_HOOK_VEC_TO_BLOB];
        if (from_text == nullptr || to_blob == nullptr) {
            return push(env, kForbidden, me);
        }
        // prec is a packed field. With 0x1215 the low byte is 0x15, or 21, the next four bits give
        // format 2 and the four above them give 1. A format of 0 is replaced by 1.
        uint32_t fmt = (dtt->prec >> 8) & 0xFu;
        void* vec = nullptr;
        rc = from_text(env, m, bytes_of(s), s->s.len, 0, fmt == 0 ? 1 : fmt,
                       (dtt->prec >> 12) & 0xFu, &vec);
        if (rc < 0) {
            return push(env, rc, me);
        }
        // No vector without an error becomes a value of state 0, one of the states
        // dop_data_cast_ex treats as having nothing to convert.
        if (vec == nullptr) {
            d->state = 0;
            return 0;
        }
        uint16_t dims;
        // The dimension count is the first 2 bytes of the vector; memcpy reads it whatever the
        // alignment of the pointer.
        memcpy(&dims, vec, 2);
        // A declared count of 0 accepts any dimension; otherwise the two must be equal or -14300
        // is returned.
        if (dtt->char_len != 0 && dtt->char_len != dims) {
            return kDims;
        }
        rc = to_blob(env, m, vec, d, (dtt->prec >> 12) & 0xFu);
        if (rc < 0) {
            return push(env, rc, me);
        }
        return 0;
    }
    if (is_char(st)) {
        uint8_t* rec = nullptr;
        rc = hex_source(env, s, &rec, me);
        if (rc == 0) {
            rc = nblob_assign_const(env, m, &d->s, (const char*)rec + 4, cpu_read_4bytes(rec));
        }
        // Freed after the assignment has read from it, and before rc can end the function.
        os_free(rec);
        if (rc < 0) {
            return rc == kNoMem ? push(env, rc, me) : rc;
        }
    } else if (is_bin(st)) {
        rc = nblob_assign_const(env, m, &d->s, bytes_of(s), s->s.len);
        if (rc < 0) {
            return push(env, rc, me);
        }
    } else {
        return kMismatch;
    }
    d->state = s->state;
    return 0;
}

namespace {

/* The integer targets: value range lo..hi, the sources each accepts. */
int32_t
cast_int(xqenv* env, const ntype* stt, const dop_data* s, dop_data* d, int64_t lo, int64_t hi,
         bool wide, const char* me)
{
    int16_t st = stt->type;
    int64_t v = 0;
    // The fourth argument asks for 64-bit conversion, the fifth has a text parse error pushed. The
    // fifth is true just for the TINYINT and SMALLINT ranges, so INT and the 64-bit target return
    // -2004 without the parser's code on the stack.
    int32_t rc = int_source(env, st, s, wide, !wide && hi <= 32767, me, &v);
    if (rc < 0) {
        return rc;
    }
    // int_source bounds the value only to 32 or 64 bits, so the narrower limits are applied here.
    // d is written only after this test, and a refused value leaves it unchanged.
    if (v < lo || v > hi) {
        return kOverflow;
    }
    if (wide) {
        d->l.value = v;
    } else {
        d->i.value = (int32_t)v;
    }
    return 0;
}

}  // namespace

int32_t
dop_data_cast_tinyint(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                      dop_data* d)
{
    int16_t st = stt->type;
    // The accepted sources are listed because int_source takes more of them, BIT for example. Code
    // 5 is missing since same-type pairs are assigned by dop_data_cast_ex before the table is
    // used.
    if (!(is_char(st) || st == 6 || st == 7 || st == 8 || st == 9 || st == 10 || st == 11)) {
        return kBadType;
    }
    return cast_int(env, stt, s, d, -128, 127, false, "dop_data_cast_tinyint");
}

int32_t
dop_data_cast_smallint(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                       dop_data* d)
{
    int16_t st = stt->type;
    // Codes 5 and 13 are stored in the same 32-bit member and lie inside the SMALLINT range, so
    // the value is copied without a check.
    if (st == 5 || st == 13) {
        d->i.value = s->i.value;
        return 0;
    }
    if (!(is_char(st) || st == 7 || st == 8 || st == 9 || st == 10 || st == 11)) {
        return kBadType;
    }
    return cast_int(env, stt, s, d, -32768, 32767, false, "dop_data_cast_smallint");
}

int32_t
dop_data_cast_int(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                  dop_data* d)
{
    int16_t st = stt->type;
    // The narrower integers always fit, which leaves range checks to text, 64-bit, decimal and
    // floating-point sources.
    if (st == 5 || st == 6 || st == 13) {
        d->i.value = s->i.value;
        return 0;
    }
    if (!(is_char(st) || st == 8 || st == 9 || st == 10 || st == 11)) {
        return kBadType;
    }
    return cast_int(env, stt, s, d, INT32_MIN, INT32_MAX, false, "dop_data_cast_int");
}

int32_t
dop_data_cast_int64(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                    dop_data* d)
{
    int16_t st = stt->type;
    if (!(is_char(st) || st == 5 || st == 6 || st == 7 || st == 13 || st == 9 || st == 10 ||
          st == 11)) {
        return kBadType;
    }
    // With wide set, the value is stored in l.value and the range test in cast_int can never fail;
    // overflow is found earlier, in int_source.
    return cast_int(env, stt, s, d, INT64_MIN, INT64_MAX, true, "dop_data_cast_int64");
}

// Text and numbers follow different rules: text must parse to exactly 0 or 1, while any nonzero
// integer becomes 1. The text "5" gives -6102, the INT 5 gives 1. Decimal and floating-point
// sources are refused.
int32_t
dop_data_cast_bit(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                  dop_data* d)
{
    int16_t st = stt->type;
    if (is_char(st)) {
        int64_t v = 0;
        // The null function name is never used, because it is passed with push_parse false.
        if (parse_int(env, s, &v, false, nullptr) < 0) {
            return kUnsupported;
        }
        if (v != 0 && v != 1) {
            return kOverflow;
        }
        d->i.value = (int32_t)v;
        return 0;
    }
    if (st == 5 || st == 6 || st == 7 || st == 13 || st == 8) {
        d->i.value = int_of(s, st) != 0 ? 1 : 0;
        return 0;
    }
    return kBadType;
}

int32_t
dop_data_cast_boolean(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                      dop_data* d)
{
    int16_t st = stt->type;
    int64_t v = 0;
    if (is_char(st)) {
        // The words accepted as true or false depend on the compatibility mode, so the parsing is
        // left to the shared helper. Its result passes the same 0 or 1 test as the numbers.
        v = utl_string_to_bool((int32_t)dta_var_get_compatible_mode(env), bytes_of(s), s->s.len,
                               s->s.n_blanks, nullptr);
    } else if (st == 5 || st == 6 || st == 7 || st == 8 || st == 13 || st == 9 || st == 10 ||
               st == 11) {
        int32_t rc = int_source(env, st, s, false, false, "dop_data_cast_boolean", &v);
        if (rc < 0) {
            return rc;
        }
    } else {
        return kBadType;
    }
    if (v != 0 && v != 1) {
        return kOverflow;
    }
    d->i.value = (int32_t)v;
    return 0;
}

// Rounding and fitting to the declared size are done inside the xdec calls; this function only
// picks one by source type. A failure of any of them is pushed once at the end.
int32_t
dop_data_cast_xdec(xqenv* env, rt_memobj*, const ntype* stt, const ntype* dtt, const dop_data* s,
                   dop_data* d)
{
    const char* me = "dop_data_cast_xdec";
    int16_t st = stt->type;
    // For a decimal target the type's len holds the precision and its prec holds the scale. Both
    // are narrowed to 8 bits.
    uint8_t prec = (uint8_t)dtt->len;
    uint8_t scale = (uint8_t)dtt->prec;
    int rc;
    if (is_char(st)) {
        uint32_t n = s->s.len < kParseMax ? s->s.len : kParseMax;
        // The decimal character comes from the session, so the same text can be valid in one
        // session and refused in another. The REAL and DOUBLE casts do not ask for it.
        char dc = sess4_env_get_nls_decimal_char(env);
        rc = xdec_from_char_with_len_prec(env, bytes_of(s), n, prec, scale, (uint8_t)dc,
                                          &d->dec.value);
    } else if (is_int(st)) {
        rc = xdec_from_int64_with_len_prec(int_of(s, st), prec, scale, &d->dec.value);
    } else if (st == 10) {
        rc = xdec_from_float_with_len_prec(env, prec, scale, &d->dec.value, s->f.value);
    } else if (st == 11) {
        rc = xdec_from_double_with_len_prec(env, prec, scale, &d->dec.value, s->d.value);
    } else if (is_bin(st)) {
        // Bytes are first read as a 64-bit unsigned number and then taken as signed, so a number
        // of all one bits becomes -1.
        uint64_t u = 0;
        rc = nbin_to_lint64((const uint8_t*)bytes_of(s), s->s.len, &u);
        if (rc >= 0) {
            rc = xdec_from_int64_with_len_prec((int64_t)u, prec, scale, &d->dec.value);
        }
    } else {
        return kUnsupported;
    }
    return rc < 0 ? push(env, rc, me) : 0;
}

namespace {

/* The value of a REAL or DOUBLE cast; checked says whether FLOAT_MODE 0 applies. */
int32_t
float_source(xqenv* env, int16_t st, const dop_data* s, bool to_real, double* v, bool* checked,
             const char* me)
{
    *checked = true;
    if (is_char(st)) {
        // Text beyond 319 characters is ignored, not refused. The copy is needed because the
        // source text need not be terminated, and the buffer has one byte more for the terminator.
        uint32_t n = s->s.len < kParseMax ? s->s.len : kParseMax;
        char buf[kParseMax + 1];
        memcpy(buf, bytes_of(s), n);
        buf[n] = '\0';
        int rc = xq_double_from_char(buf, n, v, 0);
        if (rc < 0) {
            return push(env, rc, me);
        }
        return 0;
    }
    if (is_int(st)) {
        *checked = false;
        *v = (double)int_of(s, st);
        return 0;
    }
    if (st == 9) {
        // The conversion reports failure through err, not through its result, and is told whether
        // FLOAT_MODE is 0.
        int err = 0;
        *v = xdec_get_double(env, &s->dec.value, &err, float_mode0(env) ? 1 : 0);
        return err < 0 ? push(env, err, me) : 0;
    }
    // Goes through the same unsigned step and signed reading as the decimal cast, so a binary
    // value gives the same number for both targets.
    if (is_bin(st)) {
        uint64_t u = 0;
        int rc = nbin_to_lint64((const uint8_t*)bytes_of(s), s->s.len, &u);
        if (rc < 0) {
            return push(env, rc, me);
        }
        *v = (double)(int64_t)u;
        return 0;
    }
    if (to_real && st == 11) {
        *v = s->d.value;
        return 0;
    }
    if (!to_real && st == 10) {
        *checked = false;
        *v = s->f.value;
        return 0;
    }
    // The final code differs by target: an unsupported source gives -2004 for REAL and -6119 for
    // DOUBLE.
    return to_real ? kUnsupported : kBadType;
}

}  // namespace

int32_t
dop_data_cast_float(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                    dop_data* d)
{
    const char* me = "dop_data_cast_float";
    double v = 0;
    bool checked = true;
    int32_t rc = float_source(env, stt->type, s, true, &v, &checked, me);
    if (rc < 0) {
        return rc;
    }
    // The range test works on the double, before the narrowing below could lose the value. It is
    // skipped for integers, which always fit the REAL range, and whenever FLOAT_MODE is not 0.
    if (checked && float_mode0(env) && ntype_is_float_overflow(v) < 0) {
        return kOverflow;
    }
    d->f.value = (float)v;
    return 0;
}

// Shares float_source with the REAL cast but has no narrowing step, so the checked flag it
// receives is not consulted.
int32_t
dop_data_cast_double(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                     dop_data* d)
{
    double v = 0;
    bool checked = true;
    int32_t rc = float_source(env, stt->type, s, false, &v, &checked, "dop_data_cast_double");
    if (rc < 0) {
        return rc;
    }
    d->d.value = v;
    return 0;
}

namespace {

// One body for the date, time and datetime targets, chosen by code 14, 15 or 16. Sources are text
// and integers other than BIT; any other source returns -6119, date and time types included.
int32_t
cast_time(xqenv* env, const ntype* stt, const dop_data* s, dop_data* d, int16_t code,
          const char* me)
{
    int16_t st = stt->type;
    // The result is built in a local and copied at the end, so a failed parse leaves d as it was.
    xqtime v{};
    int rc;
    if (is_char(st)) {
        // The parser also reports a precision, which is not used further.
        int32_t prec = 0;
        rc = xqtime_from_char_ex2(env, bytes_of(s), s->s.len, code, &v, &prec);
    } else if (is_i32(st) && st != 3) {
        int64_t n = int_of(s, st);
        // Code 14 reads the integer as a date, 15 as a time, and what remains as a datetime, the
        // same choice as in the 64-bit branch below.
        rc = code == 14   ? date_from_long(env, n, &v)
             : code == 15 ? time_from_long(env, n, &v)
                          : datetime_from_long(env, n, &v);
    } else if (st == 8) {
        int64_t n = s->l.value;
        rc = code == 14   ? date_from_long(env, n, &v)
             : code == 15 ? time_from_long(env, n, &v)
                          : datetime_from_long(env, n, &v);
    } else {
        return kBadType;
    }
    if (rc < 0) {
        return push(env, rc, me);
    }
    d->dt.value = v;
    return 0;
}

}  // namespace

int32_t
dop_data_cast_date(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                   dop_data* d)
{
    return cast_time(env, stt, s, d, 14, "dop_data_cast_date");
}

int32_t
dop_data_cast_time(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                   dop_data* d)
{
    return cast_time(env, stt, s, d, 15, "dop_data_cast_time");
}

// Serves two slots of the table, 16 and 26. Code 16 is passed on for both, so the text is parsed
// alike for either target.
int32_t
dop_data_cast_datetime(xqenv* env, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                       dop_data* d)
{
    return cast_time(env, stt, s, d, 16, "dop_data_cast_datetime");
}

int32_t
dop_data_cast_datetime_tz(xqenv* env, rt_memobj* m, const ntype* stt, const ntype* dtt,
                          const dop_data* s, dop_data* d)
{
    // Read from the hook table on each call, so a hook that is set later takes effect without
    // rebuilding the cast table.
    auto slot = (dop_cast_fun)global_dta_hook[DTA_HOOK_CAST_TZ];
    /* Without the host's zone cast there is no cast into the zone types. */
    if (slot == nullptr) {
        return kForbidden;
    }
    return slot(env, m, stt, dtt, s, d);
}

// Errors are returned without a push; dop_data_cast_ex adds the stack entry.
int32_t
dop_data_cast_rowid(xqenv*, rt_memobj*, const ntype* stt, const ntype*, const dop_data* s,
                    dop_data* d)
{
    if (!is_char(stt->type)) {
        return kBadRowid;
    }
    if (xqrd_base64_is_valid(bytes_of(s), s->s.len, blanks_of(s)) == 0) {
        return kBadRowid;
    }
    xqrd r{};
    // The decoder returns the number of bytes it produced, and a full rowid is 12. The value is
    // stored only after that, so d never holds a partial rowid.
    if (xqrd_base64_to_xqrd(bytes_of(s), s->s.len, &r) != 12) {
        return kBadRowid;
    }
    d->rd.value = r;
    return 0;
}

// Indexed directly by the target type code, so the order is fixed and a new cast must go into the
// slot of its code. Slots 4, 20, 21, 24, 25 and 29 are empty, and every user has to test for null
// before calling.
const dop_cast_fun dop_data_cast_fun_arr[DOP_CAST_N_TARGETS] = {
    dop_data_cast_str,
    dop_data_cast_str,
    dop_data_cast_str,
    dop_data_cast_bit,
    nullptr,
    dop_data_cast_tinyint,
    dop_data_cast_smallint,
    dop_data_cast_int,
    dop_data_cast_int64,
    dop_data_cast_xdec,
    dop_data_cast_float,
    dop_data_cast_double,
    dop_data_cast_blob,
    dop_data_cast_boolean,
    dop_data_cast_date,
    dop_data_cast_time,
    dop_data_cast_datetime,
    dop_data_cast_binary,
    dop_data_cast_binary,
    dop_data_cast_clob,
    nullptr,
    nullptr,
    dop_data_cast_datetime_tz,
    dop_data_cast_datetime_tz,
    nullptr,
    nullptr,
    dop_data_cast_datetime,
    dop_data_cast_datetime_tz,
    dop_data_cast_rowid,
    nullptr,
};

/* ---------------------------------------------------------------- entry points */

int32_t
dop_data_can_cast(xqenv* env, const ntype* src, const ntype* dst)
{
    // Asked first, because a type with an empty slot can still be copied to itself.
    if (ntype_is_same(env, dst, src)) {
        return 1;
    }
    // Looks at the target alone. A result of 1 does not promise that the source is accepted: REAL
    // to BLOB passes here, yet dop_data_cast_blob returns -6105 for it.
    return dst->type >= 0 && dst->type < DOP_CAST_N_TARGETS &&
                   dop_data_cast_fun_arr[dst->type] != nullptr
               ? 1
               : 0;
}

// Runs in a fixed order: prepare a string target, copy the state, stop if there is no value,
// assign same-type pairs, then call the table. The single casts rely on these steps, for instance
// on the cleared blank count and on never seeing a source without a value.
int32_t
dop_data_cast_ex(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                 const dop_data* src, dop_data* dst)
{
    int16_t dt = dst_t->type;
    // String-like targets are emptied before anything can return, so a result without a value is
    // still a well-formed empty string. Old contents of dst are overwritten here and not freed, so
    // the caller must not leave memory there that it still needs to release.
    if (dt >= 0 && dt < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[dt]) {
        reset_str(dst);
        dst->s.memobj = nullptr;
    }
    dst->state = src->state;
    // These three states carry no value to convert, so copying the state finishes the cast
    // successfully for any target, even one with an empty slot.
    if (src->state == 0 || src->state == 8 || src->state == 3) {
        return 0;
    }
    // Taken before the table lookup, which lets interval values of codes 20 and 21 be copied
    // although they have no cast function.
    if (ntype_is_same_for_assign(env, dst_t, src_t)) {
        return dop_assign(env, m, src, dst, src_t);
    }
    /* Codes outside the table and its empty slots have no cast. */
    if (dt < 0 || dt >= DOP_CAST_N_TARGETS || dop_data_cast_fun_arr[dt] == nullptr) {
        return push(env, kForbidden, "dop_data_cast_ex");
    }
    int32_t rc = dop_data_cast_fun_arr[dt](env, m, src_t, dst_t, src, dst);
    if (rc < 0) {
        // Adds an entry for this level. A code that the cast function pushed itself therefore
        // appears twice, once under each name.
        return push(env, rc, "dop_data_cast_ex");
    }
    return 0;
}

// The direct route for integer and floating-point pairs, without the table, text parsing or
// memory. A source that a target's branch does not test gets only the state copied, and 0 is
// returned.
int32_t
dop_data_cast(xqenv* env, rt_memobj*, const ntype* src_t, const ntype* dst_t, const dop_data* src,
              dop_data* dst)
{
    dst->state = src->state;
    if (src->state == 0 || src->state == 8 || src->state == 3) {
        return 0;
    }
    int16_t st = src_t->type;
    // Checks the limits and stores into the 32-bit member; dst keeps its old value on overflow.
    // For TINYINT, 127 is stored and 128 returns -6102.
    auto range = [&](int64_t v, int64_t lo, int64_t hi) -> int32_t {
        if (v < lo || v > hi) {
            return push(env, kOverflow, "dop_data_cast");
        }
        dst->i.value = (int32_t)v;
        return 0;
    };
    switch (dst_t->type) {
    case 5:
    case 13:
        if (st == 6 || st == 7 || st == 8) {
            return range(int_of(src, st), -128, 127);
        }
        return 0;
    case 6:
        if (st == 5 || st == 13) {
            // Widening within the 32-bit member cannot overflow, so there is no range test.
            dst->i.value = src->i.value;
            return 0;
        }
        if (st == 7 || st == 8) {
            return range(int_of(src, st), -32768, 32767);
        }
        return 0;
    case 7:
        if (st == 5 || st == 6 || st == 13) {
            dst->i.value = src->i.value;
            return 0;
        }
        if (st == 8) {
            return range(src->l.value, INT32_MIN, INT32_MAX);
        }
        return 0;
    case 8:
        if (st == 5 || st == 6 || st == 7 || st == 13) {
            // Widened from 32 to 64 bits with the sign kept, into the separate 64-bit member.
            dst->l.value = src->i.value;
        }
        return 0;
    case 10:
        if (is_int(st) && st != 3) {
            dst->f.value = (float)int_of(src, st);
        } else if (st == 11) {
            // The overflow test applies whatever FLOAT_MODE says, while dop_data_cast_float
            // applies it only in mode 0.
            if (ntype_is_float_overflow(src->d.value) < 0) {
                return push(env, kOverflow, "dop_data_cast");
            }
            dst->f.value = (float)src->d.value;
        }
        return 0;
    case 11:
        if (is_int(st) && st != 3) {
            dst->d.value = (double)int_of(src, st);
        } else if (st == 10) {
            // Every REAL value is exact as a DOUBLE, so this direction needs no check.
            dst->d.value = src->f.value;
        }
        return 0;
    default:
        // Targets other than these integer and floating-point codes are refused here and belong to
        // dop_data_cast_ex.
        return push(env, kUnsupported, "dop_data_cast");
    }
}

}  // extern "C"
