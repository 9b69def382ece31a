/* Shared helpers of the tuple sources: allocation through the caller's memory object,
 * slot sizes and empty string values. */
#ifndef XQ_TUPLE4_INT_H
#define XQ_TUPLE4_INT_H

#include <string.h>

#include "xq/tuple4.h"

namespace tuple4_int {

inline constexpr const char* kSrc = "dta/tuple4";
inline constexpr uint32_t kHeader = 32;
inline constexpr uint32_t kFillinfo = 56;
inline constexpr uint32_t kMaxInline = NSTR_INLINE_LEN;
inline constexpr int16_t kVarbinary = 18;
inline constexpr int16_t kBlob = 12;
inline constexpr int16_t kBigint = 8;
inline constexpr int16_t kRowid = 28;
inline constexpr int16_t kVarchar = 2;
inline constexpr int16_t kInteger = 7;

inline uint64_t
round8(uint64_t n)
{
    return (n + 7u) & ~(uint64_t)7u;
}

inline void*
alloc(xqenv* env, rt_memobj* m, size_t size, int32_t line)
{
    if (m == nullptr || m->alloc_fn == nullptr) {
        return nullptr;
    }
    return m->alloc_fn(env, m->ctx, size, kSrc, line);
}

/* Blocks of a memory object without a free operation go back with its heap. */
inline void
release(xqenv* env, rt_memobj* m, void* p)
{
    if (p != nullptr && m != nullptr && m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, p);
    }
}

inline bool
is_nstr_type(int32_t type)
{
    return type >= 0 && type < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[type] != 0;
}

/* An operand's room in a tuple or key; never below the state word's 8 bytes. */
inline uint32_t
slot_size(int32_t type)
{
    uint64_t n = round8(ntype_get_dop_length_by_plsql_type(type));
    return n < 8 ? 8u : (uint32_t)n;
}

inline tuple4_str_kind
str_kind(const ntype* t)
{
    if (t == nullptr || !is_nstr_type(t->type)) {
        return 0;
    }
    return t->len <= kMaxInline ? 1 : 2;
}

inline void
empty_str(dop_data* d, int32_t state)
{
    nstr* s = &d->s;
    memset(s, 0, sizeof *s);
    s->state = state;
    s->data = s->buf;
}

inline bool
has_pseudo(const ndct_table* d)
{
    return d->row_info == 1 && d->cluster != 0;
}

}  // namespace tuple4_int

/* The operand comparers of the not-null key items, in the comparer call form. */
extern "C" {
/* 1 when the record's length word covers its header and the trailer of d's kind, so
 * that field and trailer readers stay inside it. */
bool tuple4_rec_len_ok(const uint8_t* rec, const ndct_table* d);
int32_t tuple4_key_nstr_cmp(xqenv* env, const void* l, const void* r, uint16_t flags);
int32_t tuple4_key_nstr_cmp_with_blank(xqenv* env, const void* l, const void* r, uint16_t flags);
int32_t tuple4_key_nbin_cmp(xqenv* env, const void* l, const void* r, uint16_t flags);
int32_t tuple4_key_nbin_cmp_fe(xqenv* env, const void* l, const void* r, uint16_t flags);
}

#endif
