/* Pieces shared by the lenient and the exact sameness tests. */
#ifndef XQ_NTYPE_SAME_PRIV_H
#define XQ_NTYPE_SAME_PRIV_H

#include "xq/ntype.h"

/* Two collection classes compare their parts the same way in both tests; only the
 * element and index-type tests differ, and the caller gives them. */
template <class ElemSame, class IndexSame>
int32_t
ntype_cltn_parts_same(const ntype_cls_desc* a, const ntype_cls_desc* b, ElemSame elem_same,
                      IndexSame index_same)
{
    auto* pa = static_cast<const ntype_cltn_part*>(a->cltn_part);
    auto* pb = static_cast<const ntype_cltn_part*>(b->cltn_part);
    if (pa == nullptr || pb == nullptr) {
        return pa == pb;
    }
    if (pa->elem_type == nullptr || pb->elem_type == nullptr ||
        !elem_same(pa->elem_type, pb->elem_type)) {
        return 0;
    }
    if (pa->kind != pb->kind || (pa->kind == 1 && pa->limit != pb->limit)) {
        return 0;
    }
    if (pa->kind == 3) {
        if (pa->index_type == nullptr || pb->index_type == nullptr) {
            return pa->index_type == pb->index_type;
        }
        return index_same(pa->index_type, pb->index_type) ? 1 : 0;
    }
    return 1;
}

/* Two array types are the same when they share a descriptor, or both have one, the
 * same length and elements the caller's test finds the same. */
template <class ElemSame>
int32_t
ntype_arr_parts_same(const ntype* a, const ntype* b, ElemSame elem_same)
{
    if (a->complex == b->complex) {
        return 1;
    }
    auto* da = static_cast<const ntype_arr_desc*>(a->complex);
    auto* db = static_cast<const ntype_arr_desc*>(b->complex);
    return da != nullptr && db != nullptr && a->len == b->len && elem_same(&da->elem, &db->elem);
}

/* Two field lists are the same when they pair off to their ends under the caller's
 * field test; a missing list matches only another missing one. */
template <class FieldSame>
int32_t
ntype_field_lists_same(const ntype_field* a, const ntype_field* b, FieldSame field_same)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        if (!field_same(a, b)) {
            return 0;
        }
    }
    return a == nullptr && b == nullptr;
}

#endif
