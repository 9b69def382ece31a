/* Casts into and out of the NULL type, which only mark target rows NULL, and the
 * same-type copies of TEXT and BLOB columns. */
#include <string.h>

#include "bcast_frame.h"

namespace {

// Marks rows 0 to n-1 of the target NULL by writing state byte 0 for each. The value cells are
// left as they were, so the states must be consulted before a value is read. It cannot fail, which
// is why the casts built on it leave err_arr and err_cnt untouched.
int32_t
mark_null(bdta3_col* dst, uint16_t n)
{
    // An empty batch skips the write, so dst->data is not even dereferenced when n is 0.
    if (n != 0) {
        memset(dst->data->states, 0, n);
    }
    // The flag has to fall together with the states: a reader that trusts all_not_null would skip
    // the state bytes and take stale cells for values.
    dst->all_not_null = 0;
    return 0;
}

// Copies the whole batch with one call of the column's copy function instead of walking row by
// row. A failure is therefore one code for the batch, with no row recorded.
int32_t
lob_copy(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n)
{
    // The source's own function table is preferred. Both the table and its cpy entry may be null,
    // and either case falls back to the string copy.
    bdta3_cpy_fn cpy = src->data->funs != nullptr && src->data->funs->cpy != nullptr
                           ? src->data->funs->cpy
                           : bdta3_cpy_str;
    // Both start positions are 0, so the n source rows land on target rows 0 to n-1.
    int32_t rc = cpy(env, m, src, 0, dst, 0, nullptr, n);
    // A failed copy returns before the flag below is touched, so all_not_null then still holds its
    // earlier value.
    if (rc < 0) {
        return rc;
    }
    // The copy has the same NULL rows as its source, so the source's flag holds for the target
    // too. It is set only once the copy has succeeded.
    dst->all_not_null = src->all_not_null;
    return 0;
}

}  // namespace

// Stamps out a cast without a length argument. The parameters stay in the signature so that it has
// the same shape as the casts that do use them; only dst and n reach mark_null.
#define BCAST_NULL_FUN(name)                                                                       \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)env, (void)m, (void)src, (void)err_arr, (void)err_cnt;                               \
        return mark_null(dst, n);                                                                  \
    }
// Casts into NULL and out of NULL share one body, because in both directions the result is n NULL
// rows and the source values play no part.
BCAST_NULL_FUN(bcast_bit_to_null)
BCAST_NULL_FUN(bcast_binary_to_null)
BCAST_NULL_FUN(bcast_varbinary_to_null)
BCAST_NULL_FUN(bcast_text_to_null)
BCAST_NULL_FUN(bcast_blob_to_null)
BCAST_NULL_FUN(bcast_boolean_to_null)
BCAST_NULL_FUN(bcast_rowid_to_null)
BCAST_NULL_FUN(bcast_null_to_null)
BCAST_NULL_FUN(bcast_null_to_int)
BCAST_NULL_FUN(bcast_null_to_bit)
BCAST_NULL_FUN(bcast_null_to_int64)
BCAST_NULL_FUN(bcast_null_to_float)
BCAST_NULL_FUN(bcast_null_to_double)
BCAST_NULL_FUN(bcast_null_to_boolean)
BCAST_NULL_FUN(bcast_null_to_date)
#undef BCAST_NULL_FUN

BCAST_ALIAS_NOLEN(bcast_null_to_tinyint, bcast_null_to_int)
BCAST_ALIAS_NOLEN(bcast_null_to_smallint, bcast_null_to_int)
BCAST_ALIAS_NOLEN(bcast_null_to_time, bcast_null_to_date)
BCAST_ALIAS_NOLEN(bcast_null_to_time_tz, bcast_null_to_date)
BCAST_ALIAS_NOLEN(bcast_null_to_datetime, bcast_null_to_date)
BCAST_ALIAS_NOLEN(bcast_null_to_datetime_tz, bcast_null_to_date)

#define BCAST_NULL_LEN(name)                                                                       \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,           \
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)        \
    {                                                                                              \
        (void)env, (void)m, (void)src, (void)len, (void)err_arr, (void)err_cnt;                    \
        return mark_null(dst, n);                                                                  \
    }
BCAST_NULL_LEN(bcast_null_to_char)
BCAST_NULL_LEN(bcast_null_to_dec)
#undef BCAST_NULL_LEN

BCAST_ALIAS(bcast_null_to_varchar, bcast_null_to_char)
BCAST_ALIAS(bcast_null_to_varchar2, bcast_null_to_char)
BCAST_ALIAS(bcast_null_to_binary, bcast_null_to_char)
BCAST_ALIAS(bcast_null_to_varbinary, bcast_null_to_char)
BCAST_ALIAS(bcast_null_to_blob, bcast_null_to_char)
BCAST_ALIAS(bcast_null_to_text, bcast_null_to_char)

extern "C" int32_t
bcast_final_null_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                            uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec,
                            uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec,
                            int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag,
                            uint32_t reserved)
{
    (void)src_type, (void)src_len, (void)src_prec, (void)dst_type, (void)dst_len, (void)dst_prec,
        (void)err_arr, (void)err_cnt, (void)explicit_flag, (void)reserved;
    // The length 0 and the two null error pointers are harmless here, because bcast_null_to_char
    // discards all three and only marks rows.
    return bcast_null_to_char(env, m, src, 0, dst, n, nullptr, nullptr);
}

// This form carries length and precision words for source and target. A NULL has neither, so all
// four are dropped.
#define BCAST_NULL_TYPE(name)                                                                      \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)                 \
    {                                                                                              \
        (void)env, (void)m, (void)src, (void)src_len, (void)src_prec, (void)dst_len,               \
            (void)dst_prec, (void)err_arr, (void)err_cnt;                                          \
        return mark_null(dst, n);                                                                  \
    }
BCAST_NULL_TYPE(bcast_null_to_ivym)
BCAST_NULL_TYPE(bcast_null_to_ivdt)
#undef BCAST_NULL_TYPE

extern "C" int32_t
bcast_text_to_text(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   int32_t* err_arr, int16_t* err_cnt)
{
    (void)err_arr, (void)err_cnt;
    // Errors come back only as the return code, since lob_copy reports nothing per row.
    return lob_copy(env, m, src, dst, n);
}

// BLOB can share the TEXT body because lob_copy takes the copy function from the source column and
// never looks at the content.
BCAST_ALIAS_NOLEN(bcast_blob_to_blob, bcast_text_to_text)
