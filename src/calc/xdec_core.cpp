// Decimal storage and memory forms: module limits, constants, validity checks,
// the doors between records and memory, and the dumps for the event log.
#include <stdio.h>
#include <string.h>

#include "xdec_priv.h"

// Until the calc settings are initialised the widest limits apply, so that no
// value read before start-up is cut.
int g_xdec_calcing_len = 21;
// Process-wide, as is the calc length above it; xdec_sys_init sets both together.
int g_xdec_max_len = 40;
// The currency sign takes two or three bytes, so the fourth byte keeps the text zero-terminated.
char local_currency[4] = {0, 0, 0, 0};

// The only valid form of zero: one value byte holding the zero marker, so the length is 1, not 0.
// Code that sees a length of 0 treats the record as damaged.
const xdec xdec_zero = {XDEC_SIGN_ZERO, 0, 0, 0, 0, 1, {XDEC_SIGN_ZERO}};
const uint8_t xdec_min_int64_val[12] = {53, 92, 79, 68, 29, 98, 33, 47, 24, 43, 93, 102};
const uint8_t xdec_max_ulint64_val[11] = {202, 19, 45, 68, 45, 8, 38, 10, 56, 17, 16};

extern "C" void
xdec_init_rmb_flag(void)
{
    // Clearing first leaves a terminator after either length, and drops the third byte when a
    // later call picks a two-byte sign.
    memset(local_currency, 0, sizeof(local_currency));
    switch (xdec_env_global_charset()) {
    case 0:  // GB18030
        local_currency[0] = (char)0xA3;
        local_currency[1] = (char)0xA4;
        break;
    case 1:  // UTF-8
        local_currency[0] = (char)0xEF;
        local_currency[1] = (char)0xBF;
        local_currency[2] = (char)0xA5;
        break;
    default:
        local_currency[0] = (char)0xA3;
        local_currency[1] = (char)0xDC;
        break;
    }
}

// Writes globals, so the latest call decides the limits for the whole process, whichever env it
// was given.
extern "C" void
xdec_sys_init(xqenv* env)
{
    xdec_init_rmb_flag();
    if (xdec_env_xdec_enhanced(env) != 0) {
        g_xdec_calcing_len = 21;
        g_xdec_max_len = 40;
    } else {
        g_xdec_calcing_len = 20;
        g_xdec_max_len = 38;
    }
}

extern "C" xdec*
xdec_fill_zero(xdec* x)
{
    *x = xdec_zero;
    return x;
}

// Builds a positive one-digit number. The byte is the digit plus one, the way positive forms store
// digits, so 2 means the value 1. With ndigits fixed at 1, only values 1 to 9 fit.
static xdec*
xdec_fill_small(xdec* x, uint8_t byte)
{
    // Also sets weight and rscale to 0: the first digit counts units and there is no fraction.
    memset(x, 0, sizeof(*x));
    x->sign = XDEC_SIGN_POS;
    x->ndigits = 1;
    x->len = 2;
    x->value[0] = XDEC_SIGN_POS;
    x->value[1] = byte;
    return x;
}

extern "C" xdec*
xdec_fill_one(xdec* x)
{
    return xdec_fill_small(x, 2);
}

extern "C" xdec*
xdec_fill_two(xdec* x)
{
    return xdec_fill_small(x, 3);
}

// Builds the largest value that prec digits with scale decimals can hold. For (6, 3) the integer
// part gives the pairs 9 and 99, the fraction 99 and 90, and the weight is 1: 999.999.
extern "C" void
xdec_fill_max_with_len_prec(xdec* x, int prec, int scale)
{
    if (prec > 40) {
        prec = 40;
    }
    // A scale out of range makes all digits decimals, so the result is below 1.
    if (scale < 0 || scale > prec) {
        scale = prec;
    }
    if (prec <= 0) {
        xdec_fill_zero(x);
        return;
    }
    xdec_mag m;
    int idig = prec - scale;
    // The first digit's power of 100. Three integer digits give 1; none gives -1, the weight of
    // the first pair after the point.
    m.w = (idig + 1) / 2 - 1;
    int lead_odd = idig % 2;
    int pos = 0;
    if (idig > 0) {
        int pairs = (idig + 1) / 2;
        for (int i = 0; i < pairs; i++) {
            m.d[pos++] = (i == 0 && lead_odd) ? 9 : 99;
        }
    }
    int fpairs = (scale + 1) / 2;
    for (int i = 0; i < fpairs; i++) {
        // An odd scale leaves the last pair half used: its one digit is the tens digit, hence 90
        // and not 9.
        m.d[pos++] = (i == fpairs - 1 && scale % 2) ? 90 : 99;
    }
    // Forty digits with an odd integer count would need a 21st digit byte, which
    // no storage form holds: the value stops at 20.
    m.n = pos > XDEC_MAX_NREC_LEN - 1 ? XDEC_MAX_NREC_LEN - 1 : pos;
    xdec_mag_store(&m, 0, x);
}

// Digits of a storage form: count, first and last digit. Works on the bytes only,
// so damaged records give bounded numbers.
static int
xdec_form_digits(const xdec* x, int* neg, int* d1, int* dn)
{
    // A damaged length must not drive the reads below past the end of the value bytes.
    int len = x->len;
    if (len > XDEC_MAX_NREC_LEN + 1) {
        len = XDEC_MAX_NREC_LEN + 1;
    }
    uint8_t e = x->value[0];
    // The outputs stay untouched when 0 is returned, so callers set them beforehand.
    if (len <= 1 || e == XDEC_SIGN_ZERO) {
        return 0;
    }
    int n = len - 1;
    // Positive digits are stored plus one, negative ones as 101 minus the digit: 45 becomes 46 or
    // 56. A larger negative magnitude thus has smaller bytes.
    if (e > XDEC_SIGN_ZERO) {
        *neg = 0;
        *d1 = x->value[1] - 1;
        *dn = x->value[n] - 1;
    } else {
        *neg = 1;
        // The terminator is no digit. A negative form made of nothing else counts as having no
        // digits.
        if (x->value[n] == XDEC_NEG_TERM) {
            n--;
        }
        if (n == 0) {
            return 0;
        }
        *d1 = 101 - x->value[1];
        *dn = 101 - x->value[n];
    }
    return n;
}

// Power of 100 of the first digit, from the exponent byte. The scale is mirrored for negatives: a
// smaller byte means a larger weight.
static int
xdec_weight_of(uint8_t e)
{
    if (e == XDEC_SIGN_ZERO) {
        return 0;
    }
    return e > XDEC_SIGN_ZERO ? (int)e - XDEC_SIGN_POS : XDEC_SIGN_NEG - (int)e;
}

// Recomputes ndigits and rscale from the value bytes. The weight comes from the exponent byte and
// not from x->weight, so only value and len must be set before the call.
extern "C" void
xdec_set_len_prec(xdec* x)
{
    int neg = 0, d1 = 0, dn = 0;
    int n = xdec_form_digits(x, &neg, &d1, &dn);
    if (n == 0) {
        x->ndigits = 0;
        x->rscale = 0;
        return;
    }
    xdec_len_prec_of(xdec_weight_of(x->value[0]), n, d1, dn, x);
}

extern "C" void
xdec_abs_set_len_prec(xdec* x)
{
    // Digits are read without their sign, so the same computation serves absolute values.
    xdec_set_len_prec(x);
}

// Rewrites the record from its normalised magnitude.
extern "C" void
xdec_remove_zero_innr(xdec* x)
{
    xdec_mag m;
    int neg = xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    // A magnitude that the storage form cannot hold leaves the record as it was; only an empty one
    // is replaced, by the standard zero.
    if (m.n == 0 || m.w < -64 || m.w > (neg ? 61 : 62) || m.n > 20) {
        if (m.n == 0) {
            xdec_fill_zero(x);
        }
        return;
    }
    xdec_mag_store(&m, neg, x);
}

extern "C" void
xdec_remove_zero(xdec* x)
{
    xdec_remove_zero_innr(x);
}

extern "C" int
xdec_validate(const uint8_t* bytes, uint16_t len)
{
    if (bytes == NULL || len < 1 || len > XDEC_MAX_NREC_LEN) {
        return XDEC_ERR_INVALID;
    }
    uint8_t e = bytes[0];
    // Zero has one spelling, so trailing bytes after its marker are refused.
    if (e == XDEC_SIGN_ZERO) {
        return len == 1 ? 0 : XDEC_ERR_INVALID;
    }
    if (len < 2 || e == 0 || e == 127) {
        return XDEC_ERR_INVALID;
    }
    if (e > XDEC_SIGN_ZERO) {
        // Byte 1 is the digit 0 here. It may stand inside a number but not at either end, so each
        // value has just one form.
        if (bytes[1] == 1 || bytes[len - 1] == 1) {
            return XDEC_ERR_INVALID;
        }
        for (int i = 1; i < len; i++) {
            if (bytes[i] < 1 || bytes[i] > 100) {
                return XDEC_ERR_INVALID;
            }
        }
        return 0;
    }
    // A negative form ends in the terminator unless it fills all 21 bytes.
    int last = len - 1;
    if (bytes[last] == XDEC_NEG_TERM) {
        last--;
    } else if (len != XDEC_MAX_NREC_LEN) {
        return XDEC_ERR_INVALID;
    }
    // For negatives the digit 0 is byte 101, and at least one digit must remain once the
    // terminator is taken off.
    if (last < 1 || bytes[1] == 101 || bytes[last] == 101) {
        return XDEC_ERR_INVALID;
    }
    for (int i = 1; i <= last; i++) {
        if (bytes[i] < 2 || bytes[i] > 101) {
            return XDEC_ERR_INVALID;
        }
    }
    return 0;
}

extern "C" int
xdec_is_overflow(uint8_t sign, int16_t weight)
{
    if (sign == XDEC_SIGN_ZERO) {
        return 0;
    }
    // Negative numbers reach one weight less at the top. xdec_remove_zero_innr repeats these
    // bounds, so change both together.
    int hi = sign == XDEC_SIGN_POS ? 62 : 61;
    return (weight < -64 || weight > hi) ? 1 : 0;
}

// Signed codes are given only for a too large value in direct mode. A weight of 0 or less, which
// means a too small value, gets the general code.
extern "C" int
xdec_overflow_get_code(uint8_t sign, int16_t weight, int mode)
{
    if (weight > 0 && mode == XDEC_PARSE_DIRECT) {
        return sign == XDEC_SIGN_POS ? XDEC_ERR_OVERFLOW_POS : XDEC_ERR_OVERFLOW_NEG;
    }
    return XDEC_ERR_OVERFLOW;
}

// Looks at the length alone, not at the digits. With the setting at 0 a bad record is left as it
// is; otherwise it is logged and set to zero, with a halt first when the setting is 2.
extern "C" void
xdec_validate_for_calc(xqenv* env, xdec* x, const char* func_name)
{
    if (x->len != 0 && x->len <= XDEC_MAX_NREC_LEN) {
        return;
    }
    int dv = xdec_env_data_validate(env);
    if (dv == 0) {
        return;
    }
    char dump[XDEC_DUMP_SIZE];
    xdec_env_log_error(func_name ? func_name : "", xdec_dump(x, dump, sizeof(dump)));
    if (dv == 2) {
        xdec_env_halt(func_name ? func_name : "xdec_validate_for_calc");
    }
    xdec_fill_zero(x);
}

// Returns 1 when the significant digits fit a binary precision. The limit is p + 1 decimal digits:
// 10 bits give p = 3, so 1.234 passes and 1.2345 does not.
extern "C" int
xdec_check_float_format(const xdec* x, uint32_t binprec)
{
    int neg = 0, d1 = 0, dn = 0;
    int n = xdec_form_digits(x, &neg, &d1, &dn);
    if (n == 0) {
        return 1;
    }
    // 0.30103 is log10(2), which turns bits into decimal digits; the fraction is cut.
    int p = (int)(binprec * 0.30103);
    int k = n - 1;
    int two = (d1 >= 10) ? 1 : 0;
    int low = (two && d1 % 10 != 0) ? 1 : 0;
    // One digit is allowed: 90 passes as its units digit is zero, 95 fails.
    if (p == 0) {
        if (two && low) {
            return 0;
        }
        return k > 0 ? 0 : 1;
    }
    if (k == 0) {
        return 1;
    }
    // A two-digit first pair has used one more digit, leaving fewer for the k pairs that follow.
    if (two) {
        p--;
    }
    int q = (p + 1) / 2;
    if (k > q) {
        return 0;
    }
    if (k < q) {
        return 1;
    }
    // An even p fills whole pairs. An odd one ends in half a pair, so the last pair must end in 0,
    // as 40 does in 1.234.
    if (p % 2 == 0) {
        return 1;
    }
    return (dn % 10 == 0) ? 1 : 0;
}

extern "C" int
xdec_check_format(xqenv* env, xdec* x, uint32_t prec, uint32_t scale, int* err)
{
    xdec_validate_for_calc(env, x, "xdec_check_format");
    *err = 0;
    // Zero fits every format, and prec and scale both 0 mean no limit.
    if (x->value[0] == XDEC_SIGN_ZERO || (prec == 0 && scale == 0)) {
        return 1;
    }
    // With this marker prec counts binary digits, not decimal ones.
    if (scale == XDEC_FLOAT_SCALE) {
        return xdec_check_float_format(x, prec);
    }
    if (prec == 0) {
        return x->rscale <= scale ? 1 : 0;
    }
    // Digits before the point: ndigits 5 and rscale 2 give 3, too many for (5, 3). Only this
    // failure sets *err; too many decimals just return 0.
    uint32_t idig = (uint32_t)(x->ndigits - x->rscale);
    if (idig > prec - scale) {
        *err = XDEC_ERR_OVERFLOW;
        return 0;
    }
    return x->rscale <= scale ? 1 : 0;
}

extern "C" int
xdec_move_from_nrec(xqenv* env, xdec* x, const uint8_t* bytes, uint16_t len)
{
    // After a bad length x still becomes a usable zero, but the error is both pushed and returned.
    if (len == 0 || len > XDEC_MAX_NREC_LEN || bytes == NULL) {
        char dump[XDEC_VALUE_DUMP_SIZE];
        xdec_env_log_error("xdec_move_from_nrec",
                           xdec_value_dump(bytes, bytes ? len : 0, dump, sizeof(dump)));
        if (xdec_env_data_validate(env) == 2) {
            xdec_env_halt("xdec_move_from_nrec error");
        }
        xdec_fill_zero(x);
        xdec_env_push(env, XDEC_ERR_PREC_LEN, __func__);
        return XDEC_ERR_PREC_LEN;
    }
    memcpy(x->value, bytes, len);
    // No bytes of an earlier, longer value may remain behind the new one.
    memset(x->value + len, 0, sizeof(x->value) - len);
    x->reserved = 0;
    uint8_t e = bytes[0];
    if (e == XDEC_SIGN_ZERO) {
        x->sign = XDEC_SIGN_ZERO;
    } else {
        x->sign = e > XDEC_SIGN_ZERO ? XDEC_SIGN_POS : XDEC_SIGN_NEG;
    }
    x->weight = (int16_t)xdec_weight_of(e);
    x->len = (uint8_t)len;
    // Must come last, since it reads value and len.
    xdec_set_len_prec(x);
    return 0;
}

// dst needs room for XDEC_MAX_NREC_LEN bytes. A record of bad length is written as a one-byte zero
// and still returns 0; out_len may be null.
extern "C" int
xdec_write_to_rec(xqenv* env, const xdec* x, uint8_t* dst, uint16_t* out_len)
{
    if (x->len == 0 || x->len > XDEC_MAX_NREC_LEN) {
        char dump[XDEC_DUMP_SIZE];
        xdec_env_log_error("xdec_write_to_rec", xdec_dump(x, dump, sizeof(dump)));
        if (xdec_env_data_validate(env) == 2) {
            xdec_env_halt("xdec_write_to_rec error");
        }
        dst[0] = XDEC_SIGN_ZERO;
        if (out_len) {
            *out_len = 1;
        }
        return 0;
    }
    memcpy(dst, x->value, x->len);
    if (out_len) {
        *out_len = x->len;
    }
    return 0;
}

extern "C" int
xdec_compress(const uint8_t* src, uint16_t len, uint8_t* dst, uint16_t* out_len)
{
    // memmove lets src and dst overlap. The bytes are stored unchanged, which is why
    // xdec_decompress can call this too.
    memmove(dst, src, len);
    *out_len = len;
    return 0;
}

extern "C" int
xdec_decompress(uint8_t flag, void* ctx, const uint8_t* src, uint16_t len, uint8_t* dst,
                uint16_t* out_len)
{
    (void)flag;
    (void)ctx;
    return xdec_compress(src, len, dst, out_len);
}

// Appends formatted text while it fits; the dump is cut, never overrun.
static void
xdec_dump_append(char* buf, size_t size, size_t* pos, int v)
{
    if (*pos + 1 >= size) {
        return;
    }
    // snprintf returns the length it wanted, not what it wrote, so the position is held at the
    // terminator when the text is cut.
    int w = snprintf(buf + *pos, size - *pos, "%d, ", v);
    if (w < 0) {
        return;
    }
    *pos += (size_t)w < size - *pos ? (size_t)w : size - *pos - 1;
}

static void
xdec_dump_bytes(char* buf, size_t size, size_t* pos, const uint8_t* bytes, int len, int as_signed)
{
    int shown = len < XDEC_MAX_NREC_LEN ? len : XDEC_MAX_NREC_LEN;
    for (int i = 0; bytes && i < shown; i++) {
        // Signed output shows byte 200 as -56.
        int v = as_signed ? (int)(int8_t)bytes[i] : (int)bytes[i];
        xdec_dump_append(buf, size, pos, v);
    }
    if (*pos + 1 < size) {
        // The closing 0 only completes the list after the last comma and is not a data byte; the
        // dots mark bytes left out.
        const char* tail = len > XDEC_MAX_NREC_LEN ? "...}" : "0}";
        int w = snprintf(buf + *pos, size - *pos, "%s", tail);
        if (w > 0) {
            *pos += (size_t)w < size - *pos ? (size_t)w : size - *pos - 1;
        }
    }
}

// Returns buf so that the call can stand directly as a log argument.
extern "C" char*
xdec_dump(const xdec* x, char* buf, size_t buf_size)
{
    if (buf == NULL || buf_size == 0) {
        return buf;
    }
    int w = snprintf(buf, buf_size, "sign:%d, ndigits:%d, rscale:%d, weight:%d, len:%d, value:{",
                     x->sign, x->ndigits, x->rscale, x->weight, x->len);
    size_t pos = w < 0 ? 0 : ((size_t)w < buf_size ? (size_t)w : buf_size - 1);
    xdec_dump_bytes(buf, buf_size, &pos, x->value, x->len, 0);
    return buf;
}

extern "C" char*
xdec_value_dump(const uint8_t* bytes, int len, char* buf, size_t buf_size)
{
    if (buf == NULL || buf_size == 0) {
        return buf;
    }
    int w = snprintf(buf, buf_size, "len:%d, value:{", len);
    size_t pos = w < 0 ? 0 : ((size_t)w < buf_size ? (size_t)w : buf_size - 1);
    xdec_dump_bytes(buf, buf_size, &pos, bytes, len, 1);
    return buf;
}
