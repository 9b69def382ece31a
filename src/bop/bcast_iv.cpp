/* Casts from year-month and day-time interval columns: literal text into CHAR,
 * varchar2 and VARCHAR, intervals of another qualifier, booleans and NULL. The casts
 * to numbers are refused. */
#include <string.h>

#include "bcast_frame.h"
#include "xq/ntype.h"
#include "xq/xqtime.h"

namespace {

/* The literal text of the value under qualifier word qua (0: the value's own). */
int32_t
iv_text(const ivym* v, uint16_t qua, char* buf)
{
    xq_interval_ym_to_char(v, buf, qua);
    return (int32_t)strlen(buf);
}

int32_t
iv_text(const ivdt* v, uint16_t qua, char* buf)
{
    xq_interval_dt_to_char(v, buf, qua);
    return (int32_t)strlen(buf);
}

/* CHAR pads the text to len; VARCHAR only with precision word 8. */
template <class V>
int32_t
iv_to_text_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
               uint16_t n, uint16_t src_prec, uint16_t len, bool pad, int32_t* err_arr,
               int16_t* err_cnt)
{
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const V* in = bcast_vals<V>(src);
    const int32_t lim = len;
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[XQ_INTERVAL_TEXT_MAX];
        int32_t tl = iv_text(&in[sr], src_prec, buf);
        if (lim != 0 && tl > lim) {
            if (mode != 3 && mode != 4)
                return BCAST_ERR_DATA_LOSE;
            tl = lim;
        }
        int32_t blanks = pad && lim != 0 && tl < lim ? lim - tl : 0;
        return bdta3_col_assign_str(env, m, dst, i, buf, tl, blanks);
    });
}

int
iv_cast(ivym* out, const ivym* in)
{
    return cast_interval_ym(out, in, 1);
}

int
iv_cast(ivdt* out, const ivdt* in)
{
    return cast_interval_dt(out, in, 1);
}

template <class V>
int32_t
iv_to_iv_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
             uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const V* in = bcast_vals<V>(src);
    V* out = bcast_vals<V>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        V v{};
        v.qua = dst_prec;
        int r = iv_cast(&v, &in[sr]);
        if (r < 0)
            return r;
        out[i] = v;
        return 0;
    });
}

int32_t
iv_to_bool_low(xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n)
{
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, BCAST_FLAG_BEFORE, BCAST_STATES_FAST};
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t, uint32_t i) -> int32_t {
        out[i] = 1;
        return 0;
    });
}

/* An interval names no number: every value row is refused. */
int32_t
iv_to_number_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                 int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    return bcast_run(w, [](uint32_t, uint32_t) -> int32_t { return BCAST_ERR_FORBIDDEN; });
}

} // namespace

#define BCAST_IV_TO_CHAR(name, V)                                                            \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,  \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len, \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)            \
    {                                                                                         \
        (void)src_len, (void)dst_prec;                                                        \
        return iv_to_text_low<V>(#name, env, m, src, dst, n, src_prec, dst_len, true, err_arr, \
                                 err_cnt);                                                    \
    }
BCAST_IV_TO_CHAR(bcast_iv_ym_to_char, ivym)
BCAST_IV_TO_CHAR(bcast_iv_dt_to_char, ivdt)
#undef BCAST_IV_TO_CHAR

BCAST_TYPE_ALIAS(bcast_iv_ym_to_varchar2, bcast_iv_ym_to_char)
BCAST_TYPE_ALIAS(bcast_iv_dt_to_varchar2, bcast_iv_dt_to_char)

#define BCAST_IV_FINAL(name, V)                                                              \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,  \
                            uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec, \
                            uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec,           \
                            int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag,       \
                            uint32_t reserved)                                                \
    {                                                                                         \
        (void)src_type, (void)src_len, (void)dst_type, (void)explicit_flag, (void)reserved;   \
        return iv_to_text_low<V>(#name, env, m, src, dst, n, src_prec, dst_len,               \
                                 dst_prec == NTYPE_PREC_FIX_CLEN, err_arr, err_cnt);          \
    }
BCAST_IV_FINAL(bcast_final_iv_ym_to_varchar, ivym)
BCAST_IV_FINAL(bcast_final_iv_dt_to_varchar, ivdt)
#undef BCAST_IV_FINAL

#define BCAST_IV_TO_VARCHAR(name, worker, st, sw)                                            \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,  \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len, \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)            \
    {                                                                                         \
        (void)src_len;                                                                        \
        return worker(env, m, src, dst, n, st, sw, src_prec, 2, dst_len, dst_prec, err_arr,   \
                      err_cnt, 0, 0);                                                         \
    }
BCAST_IV_TO_VARCHAR(bcast_iv_ym_to_varchar, bcast_final_iv_ym_to_varchar, 20, 12)
BCAST_IV_TO_VARCHAR(bcast_iv_dt_to_varchar, bcast_final_iv_dt_to_varchar, 21, 24)
#undef BCAST_IV_TO_VARCHAR

#define BCAST_IV_TO_IV(name, V)                                                              \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,  \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len, \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)            \
    {                                                                                         \
        (void)m, (void)src_len, (void)src_prec, (void)dst_len;                                \
        return iv_to_iv_low<V>(#name, env, src, dst, n, dst_prec, err_arr, err_cnt);          \
    }
BCAST_IV_TO_IV(bcast_iv_ym_to_ym, ivym)
BCAST_IV_TO_IV(bcast_iv_dt_to_dt, ivdt)
#undef BCAST_IV_TO_IV

#define BCAST_IV_OTHER(name, body)                                                           \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,  \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len, \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)            \
    {                                                                                         \
        (void)env, (void)m, (void)src, (void)src_len, (void)src_prec, (void)dst_len,          \
            (void)dst_prec, (void)err_arr, (void)err_cnt;                                     \
        return body;                                                                          \
    }
BCAST_IV_OTHER(bcast_iv_ym_to_boolean, iv_to_bool_low(env, src, dst, n))
BCAST_IV_OTHER(bcast_iv_dt_to_boolean, iv_to_bool_low(env, src, dst, n))
BCAST_IV_OTHER(bcast_iv_ym_to_null, bcast_null_rows(dst, n))
BCAST_IV_OTHER(bcast_iv_dt_to_null, bcast_null_rows(dst, n))
#define BCAST_IV_NUM(name) \
    BCAST_IV_OTHER(name, iv_to_number_low(#name, env, src, dst, n, err_arr, err_cnt))
BCAST_IV_NUM(bcast_iv_ym_to_dec)
BCAST_IV_NUM(bcast_iv_ym_to_tinyint)
BCAST_IV_NUM(bcast_iv_ym_to_smallint)
BCAST_IV_NUM(bcast_iv_ym_to_int)
BCAST_IV_NUM(bcast_iv_ym_to_int64)
BCAST_IV_NUM(bcast_iv_dt_to_dec)
BCAST_IV_NUM(bcast_iv_dt_to_tinyint)
BCAST_IV_NUM(bcast_iv_dt_to_smallint)
BCAST_IV_NUM(bcast_iv_dt_to_int)
BCAST_IV_NUM(bcast_iv_dt_to_int64)
#undef BCAST_IV_NUM
#undef BCAST_IV_OTHER
