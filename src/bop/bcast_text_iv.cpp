/* Casts from character text into year-month and day-time intervals of the target
 * column's qualifier. */
#include <string.h>

#include <memory>
#include <new>

#include "bcast_frame.h"
#include "xq/xqtime.h"

namespace {

// Returned for a text too long for the scratch buffer; errors found in shorter texts are the
// parser's own codes.
#define BCAST_ERR_IV_INVALID (-6115)

/* The longest character value and its closing zero byte. */
constexpr int32_t kIvTextMax = 32767;

// A fixed set, independent of the locale, that includes the bell character but neither vertical
// tab nor form feed, so it does not match isspace.
bool
iv_is_space(char c)
{
    return c == ' ' || c == 0x07 || c == '\t' || c == '\r' || c == '\n';
}

// The value type and its parser are template arguments, so both interval kinds share one row loop.
// V must match the slot width of the target column, because out is indexed by it.
template <class V, int (*Parse)(xqenv*, const char*, V*, uint32_t)>
int32_t
text_to_iv_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
               uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_FAST};
    // One buffer of 32768 bytes serves all rows of the call, each row overwriting the last. The
    // nothrow form turns a failed allocation into an error code, and the unique_ptr frees the
    // buffer on every return.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kIvTextMax + 1]);
    if (buf == nullptr) {
        xqerr_stk_push(env, BCAST_ERR_OOM, name, XQ_SRC_TAG);
        return BCAST_ERR_OOM;
    }
    const bdta3_colstr* sc = bcast_cells(src);
    V* out = bcast_vals<V>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const bdta3_colstr* c = &sc[sr];
        const int32_t k = c->len > 0 ? c->len : 0;
        if (k == 0) {
            return BCAST_ROW_NULL;
        }
        // This bounds the copy below: at k = 32767 the closing zero lands on the last byte of the
        // buffer.
        if (k > kIvTextMax) {
            return BCAST_ERR_IV_INVALID;
        }
        // The scan only finds out whether the text is all blanks. Three spaces are parsed as "0"
        // and give a zero interval, while a text of length 0 was already NULL. Otherwise the whole
        // text is copied, leading blanks included.
        int32_t j = 0;
        while (j < k && iv_is_space(c->data[j])) {
            j++;
        }
        const char* text = "0";
        if (j < k) {
            memcpy(buf.get(), c->data, (size_t)k);
            buf[k] = '\0';
            text = buf.get();
        }
        V v;
        int rc = Parse(env, text, &v, dst_prec);
        if (rc < 0) {
            return rc;
        }
        out[i] = v;
        return 0;
    });
}

}  // namespace

// Only the target's qualifier reaches the parser; the source length and precision and the target
// length have no effect on the result.
extern "C" int32_t
bcast_char_to_ivym(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   uint16_t src_len, uint16_t src_prec, uint16_t dst_len, uint16_t dst_prec,
                   int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)src_len, (void)src_prec, (void)dst_len;
    return text_to_iv_low<ivym, xq_interval_ym_from_char>("bcast_char_to_ivym", env, src, dst, n,
                                                          dst_prec, err_arr, err_cnt);
}

extern "C" int32_t
bcast_char_to_ivdt(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   uint16_t src_len, uint16_t src_prec, uint16_t dst_len, uint16_t dst_prec,
                   int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)src_len, (void)src_prec, (void)dst_len;
    return text_to_iv_low<ivdt, xq_interval_dt_from_char>("bcast_char_to_ivdt", env, src, dst, n,
                                                          dst_prec, err_arr, err_cnt);
}

// The VARCHAR and VARCHAR2 names lead back to the CHAR casts, so a change to those applies to all
// three source types.
BCAST_TYPE_ALIAS(bcast_varchar_to_ivym, bcast_char_to_ivym)
BCAST_TYPE_ALIAS(bcast_varchar_to_ivdt, bcast_char_to_ivdt)
BCAST_TYPE_ALIAS(bcast_varchar2_to_ivym, bcast_varchar_to_ivym)
BCAST_TYPE_ALIAS(bcast_varchar2_to_ivdt, bcast_varchar_to_ivdt)
