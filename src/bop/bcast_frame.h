/* The row loop shared by every batch cast (see xq/bcast.h for the protocol) and the
 * macros that spell out entry points which only forward to another. */
#ifndef XQ_BOP_BCAST_FRAME_H
#define XQ_BOP_BCAST_FRAME_H

#include <stdint.h>
#include <string.h>

#include "xq/bcast.h"
#include "xq/err.h"

/* A converter result that makes the row NULL as its value (not a failure). */
#define BCAST_ROW_NULL INT32_MAX

/* A converter result that ends the whole call at once with code (a negative code of
 * at most 16 bits), the row NULL; the code is neither pushed nor entered in the error
 * array. The interval casts end so when their string store fails. */
static inline int32_t
bcast_end_call(int32_t code)
{
    return INT32_MIN + (-code);
}

static inline bool
bcast_is_end_call(int32_t c)
{
    return c < INT32_MIN + 65536;
}

#define BCAST_ERR_OOM (-503)
#define BCAST_ERR_OVERFLOW (-6102)
#define BCAST_ERR_STR_TRUNC (-6108)
#define BCAST_ERR_CAST_STR (-6111)
#define BCAST_ERR_INVALID_DT (-6118)
#define BCAST_ERR_INVALID_NUM (-6128)
#define BCAST_ERR_DATA_LOSE (-6149)
#define BCAST_ERR_FORBIDDEN (-6120)
#define BCAST_ERR_IV_OVERFLOW (-6117)

/* When the target's all_not_null takes the source's. */
enum bcast_flag_when {
    BCAST_FLAG_BEFORE, /* at the start of the call */
    BCAST_FLAG_AFTER, /* when the walk reached the last row */
};

/* Fast path: with the source's all_not_null set, every target state becomes 1 at
 * once and the source's state bytes are not read. */
enum bcast_states {
    BCAST_STATES_COPY,
    BCAST_STATES_FAST,
};

struct bcast_walk {
    xqenv* env;
    const char* name; /* pushed on failure without an error array */
    const bdta3_col* src;
    bdta3_col* dst;
    uint16_t n;
    int32_t* err_arr;
    int16_t* err_cnt;
    bcast_flag_when flag_when;
    bcast_states states;
};

/* Records one failing row; returns true when the walk must stop. */
static inline bool
bcast_row_failed(const bcast_walk& w, uint32_t i, int32_t code, int32_t* rc)
{
    w.dst->data->states[i] = 0;
    *rc = code;
    if (w.err_arr == nullptr) {
        xqerr_stk_push(w.env, code, w.name, XQ_SRC_TAG);
        return true;
    }
    w.err_arr[i] = code;
    if (w.err_cnt != nullptr) {
        *w.err_cnt = (int16_t)(uint16_t)((uint16_t)*w.err_cnt + 1u);
    }
    return false;
}

template <bool kSel, bool kFast, class Conv>
static inline int32_t
bcast_walk_rows(const bcast_walk& w, Conv& conv, bool* ended)
{
    const uint8_t* ss = w.src->data->states;
    uint8_t* ds = w.dst->data->states;
    const uint16_t* sel = w.src->row_sel;
    int32_t rc = 0;
    for (uint32_t i = 0; i < w.n; i++) {
        uint32_t sr = kSel ? sel[i] : i;
        if (!kFast) {
            uint8_t s = ss[sr];
            ds[i] = s;
            if (s == 0) {
                continue;
            }
        }
        int32_t c = conv(sr, i);
        if (bcast_is_end_call(c)) {
            ds[i] = 0;
            *ended = true;
            return -(c - INT32_MIN);
        }
        if (c >= 0) {
            if (c == BCAST_ROW_NULL) {
                ds[i] = 0;
                w.dst->all_not_null = 0;
            }
            continue;
        }
        if (bcast_row_failed(w, i, c, &rc)) {
            return rc;
        }
    }
    return rc;
}

/* conv(source row, output row) -> 0 or a positive warning (value written),
 * BCAST_ROW_NULL, or a negative code (row failed). */
template <class Conv>
static inline int32_t
bcast_run(const bcast_walk& w, Conv conv)
{
    uint32_t src_flag = w.src->all_not_null;
    if (w.flag_when == BCAST_FLAG_BEFORE) {
        w.dst->all_not_null = src_flag;
    }
    bool fast = w.states == BCAST_STATES_FAST && src_flag != 0;
    if (fast && w.n != 0) {
        memset(w.dst->data->states, 1, w.n);
    }
    int32_t rc;
    bool sel = w.src->row_sel != nullptr;
    bool ended = false;
    if (sel) {
        rc = fast ? bcast_walk_rows<true, true>(w, conv, &ended)
                  : bcast_walk_rows<true, false>(w, conv, &ended);
    } else {
        rc = fast ? bcast_walk_rows<false, true>(w, conv, &ended)
                  : bcast_walk_rows<false, false>(w, conv, &ended);
    }
    if (ended) {
        w.dst->all_not_null = 0;
        return rc;
    }
    if (w.flag_when == BCAST_FLAG_AFTER && (rc >= 0 || w.err_arr != nullptr)) {
        w.dst->all_not_null = src_flag;
    }
    return rc;
}

/* The NULL casts: the first n target states 0 and the flag cleared, nothing read. */
static inline int32_t
bcast_null_rows(bdta3_col* dst, uint16_t n)
{
    if (n != 0) {
        memset(dst->data->states, 0, n);
    }
    dst->all_not_null = 0;
    return 0;
}

/* Typed views of a column's value array. */
template <class T>
static inline T*
bcast_vals(const bdta3_col* c)
{
    return (T*)c->data->values;
}

static inline bdta3_colstr*
bcast_cells(const bdta3_col* c)
{
    return (bdta3_colstr*)c->data->values;
}

/* The session's decimal character as the readers take it. */
static inline uint8_t
bcast_dec_char(xqenv* env)
{
    return (uint8_t)sess4_env_get_nls_decimal_char(env);
}

/* An entry point that is another under a second name (VARCHAR2 beside CHAR,
 * SMALLINT beside INT): BCAST_ALIAS for the casts taking the target's length word,
 * BCAST_ALIAS_NOLEN for those without one. */
#define BCAST_ALIAS(name, target)                                                                  \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,           \
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)        \
    {                                                                                              \
        return target(env, m, src, len, dst, n, err_arr, err_cnt);                                 \
    }
#define BCAST_ALIAS_NOLEN(name, target)                                                            \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        return target(env, m, src, dst, n, err_arr, err_cnt);                                      \
    }

/* BCAST_ALIAS for the casts to and from intervals. */
#define BCAST_TYPE_ALIAS(name, target)                                                             \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)                 \
    {                                                                                              \
        return target(env, m, src, dst, n, src_len, src_prec, dst_len, dst_prec, err_arr,          \
                      err_cnt);                                                                    \
    }

/* BCAST_ALIAS for the full form, the source and target types spelled out. */
#define BCAST_FINAL_ALIAS(name, target)                                                            \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec,    \
                            uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec,                \
                            int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag,            \
                            uint32_t reserved)                                                     \
    {                                                                                              \
        return target(env, m, src, dst, n, src_type, src_len, src_prec, dst_type, dst_len,         \
                      dst_prec, err_arr, err_cnt, explicit_flag, reserved);                        \
    }

/* An entry point over worker(name, the same arguments), the name being the one pushed
 * with a failure. */
#define BCAST_NAMED(name, worker)                                                                  \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,           \
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)        \
    {                                                                                              \
        return worker(#name, env, m, src, len, dst, n, err_arr, err_cnt);                          \
    }
#define BCAST_NAMED_NOLEN(name, worker)                                                            \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        return worker(#name, env, m, src, dst, n, err_arr, err_cnt);                               \
    }

/* The full VARCHAR form over worker(name, env, m, src, dst, n, dst_len, dst_prec,
 * err_arr, err_cnt, extra...), for sources whose text owes nothing to the declared
 * types or the explicit flag. */
#define BCAST_FINAL_TO_VARCHAR(name, worker, ...)                                                  \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec,    \
                            uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec,                \
                            int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag,            \
                            uint32_t reserved)                                                     \
    {                                                                                              \
        (void)src_type, (void)src_len, (void)src_prec, (void)dst_type, (void)explicit_flag,        \
            (void)reserved;                                                                        \
        return worker(#name, env, m, src, dst, n, dst_len, dst_prec, err_arr,                      \
                      err_cnt __VA_OPT__(, ) __VA_ARGS__);                                         \
    }

/* The short VARCHAR form over the full one: source type st of width sw, the target's
 * length in the low half of the length word. */
#define BCAST_TO_VARCHAR(name, worker, st, sw)                                                     \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,           \
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)        \
    {                                                                                              \
        return worker(env, m, src, dst, n, st, sw, 0, 2, (uint16_t)((uint32_t)len & 0xFFFFu), 0,   \
                      err_arr, err_cnt, 0, 0);                                                     \
    }

/* Stores the first len bytes of text with blanks counted but not stored, in the
 * direct form (space from the column's string space, no empty-value rule). */
extern "C" int32_t bcast_store_direct(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t row,
                                      const char* bytes, int32_t len, int32_t blanks);

#endif
