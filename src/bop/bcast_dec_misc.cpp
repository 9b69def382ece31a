/* Casts from DEC columns into BINARY and VARBINARY (the decimal's storage bytes),
 * single-field intervals, booleans, bits and NULL. */
#include <string.h>

#include "bcast_frame.h"
#include "xq/ntype.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Fails a row in both interval casts when the high byte of dst_prec is none of the single fields
// that cast handles.
#define BCAST_ERR_TYPE_MISMATCH (-6105)

// Shared body of the two binary casts: each row yields its k stored bytes, and pad decides whether
// the cell is filled up to the target length t. With t = 10 and k = 4, BINARY gets the 4 bytes and
// then 6 zero bytes, VARBINARY the 4 bytes alone. A decimal with more than t bytes fails its row;
// it is never cut to fit.
int32_t
dec_to_bin_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
               bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt, bool pad)
{
    // Only the low 16 bits of len count as the target length.
    const uint32_t t = (uint32_t)len & 0xFFFFu;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const xdec* in = bcast_vals<xdec>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const uint32_t k = in[sr].len;
        // The second test bounds the read: k comes from the row itself, and both copies below take
        // k bytes out of value.
        if (k > t || k > sizeof in[sr].value) {
            return BCAST_ERR_STR_TRUNC;
        }
        // A value that already has t bytes needs no padding, so BINARY shares the plain copy in
        // that case.
        if (!pad || k == t) {
            return bdta3_col_assign_bin(env, m, dst, i, (const char*)in[sr].value, k);
        }
        /* The padding is written in the target cell, so any T fits. */
        char* p = bdta3_colstr_assign_without_value(env, m, dst->data, i, (int32_t)t, 0);
        if (p == nullptr) {
            return BCAST_ERR_OOM;
        }
        // k is below t here, so the two writes together fill exactly the t bytes of the cell.
        memcpy(p, in[sr].value, k);
        memset(p + k, 0, t - k);
        return 0;
    });
}

/* The decimal rounded to a 32-bit integer (the year-month value, and the day-time
 * range test). */
int32_t
dec_int32(const xdec* x, int64_t* v)
{
    // A failed conversion and a result outside 32 bits give the same overflow code; *v may be used
    // only when 0 comes back.
    if (xdec_get_int64(x, v) < 0 || ntype_is_lint_overflow(*v) != 0) {
        return BCAST_ERR_OVERFLOW;
    }
    return 0;
}

/* x times 10^places truncated toward zero, exactly: the decimal is cut at its
 * places-th fractional digit first, so the scaled value has nothing left to round.
 * REQUIRES: x's integer part fits 32 bits (dec_int32 said so). */
int32_t
dec_trunc_scaled(const xdec* x, int places, int64_t* out)
{
    xdec cut;
    // With places = 6, 1.2345678 is cut to 1.234567 and returned as 1234567; with places = 0,
    // 2.999 gives 2. A 32-bit integer part times 10^6 is about 2.1e15 at most, far inside int64_t.
    if (xdec_trunc_scale_with_pos(x, places, &cut) < 0 ||
        xdec_get_dec_int64(&cut, 38, (uint32_t)places, out) < 0) {
        return BCAST_ERR_OVERFLOW;
    }
    return 0;
}

}  // namespace

extern "C" int32_t
bcast_dec_to_binary(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                    uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return dec_to_bin_low("bcast_dec_to_binary", env, m, src, len, dst, n, err_arr, err_cnt, true);
}

extern "C" int32_t
bcast_dec_to_varbinary(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                       uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return dec_to_bin_low("bcast_dec_to_varbinary", env, m, src, len, dst, n, err_arr, err_cnt,
                          false);
}

// The value is built in a local and stored only after every check has passed, so a row that fails
// leaves its output cell as it was.
extern "C" int32_t
bcast_dec_to_ivdt(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                  uint16_t src_len, uint16_t src_prec, uint16_t dst_len, uint16_t dst_prec,
                  int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)src_len, (void)src_prec, (void)dst_len;
    bcast_walk w{env,
                 "bcast_dec_to_ivdt",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_AFTER,
                 BCAST_STATES_COPY};
    const xdec* in = bcast_vals<xdec>(src);
    ivdt* out = bcast_vals<ivdt>(dst);
    const uint32_t kind = (uint32_t)dst_prec >> 8;
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // The double is thrown away; the call is made for err, and a negative err fails the row
        // before the other checks run.
        int err = 0;
        (void)xdec_get_double(env, &in[sr], &err, 1);
        if (err < 0) {
            return err;
        }
        int64_t r = 0;
        // r is only a range test here, the field itself comes from t. The test must stay ahead of
        // the switch: dec_trunc_scaled requires it, and the casts of t to 32 bits rely on it.
        int32_t rc = dec_int32(&in[sr], &r);
        if (rc < 0) {
            return rc;
        }
        ivdt v;
        // v starts uninitialised and the switch sets only the fields of one kind, so the rest must
        // be cleared first; qua follows so that the clearing cannot undo it.
        xqdt_clear_interval_dt_info(&v);
        v.qua = dst_prec;
        /* The field is the decimal itself truncated toward zero, never its binary
         * double: 1.001 s through a double loses a microsecond, and
         * 2.99999999999999999 days became 3. */
        int64_t t = 0;
        switch (kind) {
        case IV_DAY:
        case IV_HOUR:
        case IV_MINUTE:
            rc = dec_trunc_scaled(&in[sr], 0, &t);
            if (rc < 0) {
                return rc;
            }
            if (kind == IV_DAY) {
                v.day = (int32_t)t;
            } else if (kind == IV_HOUR) {
                v.hour = (int32_t)t;
            } else {
                v.minute = (int32_t)t;
            }
            break;
        case IV_SECOND:
            /* Microseconds; the fraction keeps the sign. */
            rc = dec_trunc_scaled(&in[sr], 6, &t);
            if (rc < 0) {
                return rc;
            }
            // Division and remainder both truncate toward zero: -1.5 s gives t = -1500000, so
            // second is -1 and fraction is -500000.
            v.second = (int32_t)(t / 1000000);
            v.fraction = (int32_t)(t % 1000000);
            break;
        default:
            return BCAST_ERR_TYPE_MISMATCH;
        }
        rc = interval_dt_validate(&v, dst_prec);
        if (rc < 0) {
            return rc;
        }
        out[i] = v;
        return 0;
    });
}

// Unlike the day-time cast, the field is the result of dec_int32 itself, with no separate
// truncating step. Year and month are the two kinds accepted.
extern "C" int32_t
bcast_dec_to_ivym(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                  uint16_t src_len, uint16_t src_prec, uint16_t dst_len, uint16_t dst_prec,
                  int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)src_len, (void)src_prec, (void)dst_len;
    bcast_walk w{env,
                 "bcast_dec_to_ivym",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_AFTER,
                 BCAST_STATES_COPY};
    const xdec* in = bcast_vals<xdec>(src);
    ivym* out = bcast_vals<ivym>(dst);
    const uint32_t kind = (uint32_t)dst_prec >> 8;
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int64_t r = 0;
        int32_t rc = dec_int32(&in[sr], &r);
        if (rc < 0) {
            return rc;
        }
        ivym v;
        xqdt_clear_interval_ym_info(&v);
        v.qua = dst_prec;
        if (kind == IV_YEAR) {
            v.year = (int32_t)r;
        } else if (kind == IV_MONTH) {
            v.month = (int32_t)r;
        } else {
            return BCAST_ERR_TYPE_MISMATCH;
        }
        // The check against dst_prec comes before the store, so a rejected value never reaches the
        // column.
        rc = interval_ym_validate(&v, dst_prec);
        if (rc < 0) {
            return rc;
        }
        out[i] = v;
        return 0;
    });
}

// No row can fail here, so the walk gets an empty name and no error arrays.
extern "C" int32_t
bcast_dec_to_boolean(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                     int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)err_arr, (void)err_cnt;
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, BCAST_FLAG_BEFORE, BCAST_STATES_FAST};
    const xdec* in = bcast_vals<xdec>(src);
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // Truth is read from the digit count alone; the sign plays no part.
        out[i] = in[sr].ndigits != 0 ? 1 : 0;
        return 0;
    });
}

extern "C" int32_t
bcast_dec_to_bit(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                 int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)err_arr, (void)err_cnt;
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const xdec* in = bcast_vals<xdec>(src);
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // Here the sign field decides: positive and negative values both give 1.
        out[i] = in[sr].sign != XDEC_SIGN_ZERO ? 1 : 0;
        return 0;
    });
}

// The source column is not looked at, neither its values nor its states; n rows of dst are set.
extern "C" int32_t
bcast_dec_to_null(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                  int32_t* err_arr, int16_t* err_cnt)
{
    (void)env, (void)m, (void)src, (void)err_arr, (void)err_cnt;
    return bcast_null_rows(dst, n);
}
