// Ordering and equality of JSON values, over value trees and straight over binary
// JSON. The binary walkers check every element's extent and every nested header
// against the bytes they were given, and bound the nesting, so any byte string
// gives a result or -3105 and never a read outside the document.
#include <string.h>

#include "json_int.h"
#include "xq/cpu.h"
#include "xq/xdec.h"

namespace {

// Value classes shared by both families; int64 and decimal are one class, as are
// false and true.
enum Cls { C_OBJ, C_ARR, C_NUM, C_STR, C_BOOL, C_NULL, C_DT, C_BAD };

// Ranks the classes for dialect 1, where a higher rank sorts later. An empty top-level array gets
// 0, so a top-level [] sorts before null (1), while the same [] inside a container keeps 5 and
// sorts after every scalar.
int32_t
order_pg(int32_t cls, int32_t empty_top_array)
{
    switch (cls) {
    case C_OBJ:
        return 6;
    case C_ARR:
        return empty_top_array ? 0 : 5;
    case C_BOOL:
        return 4;
    case C_NUM:
        return 3;
    case C_STR:
        return 2;
    case C_NULL:
        return 1;
    default:
        return 0;
    }
}

// Ranks the classes for every dialect other than 1. JSON null has no case and takes the default 0,
// so it sorts below numbers.
int32_t
order_mysql(int32_t cls)
{
    switch (cls) {
    case C_OBJ:
        return 3;
    case C_ARR:
        return 4;
    case C_BOOL:
        return 5;
    case C_NUM:
        return 1;
    case C_STR:
        return 2;
    default:
        return 0;
    }
}

// Besides ranks, callers pass two opposite flags, (l > r, r > l). That gives 1, -1 or 0 for
// unsigned counts without a subtraction that could wrap.
int32_t
sign3(int32_t a, int32_t b)
{
    return a == b ? 0 : (a > b ? 1 : -1);
}

// Integers and decimals fold into C_NUM so that they compare by value. A kind not named here
// becomes C_DT, for which json_compare_same_type has no comparison and leaves the result at 2.
int32_t
tree_cls(const json_node* n)
{
    switch (n->kind) {
    case JSON_KIND_OBJECT:
        return C_OBJ;
    case JSON_KIND_ARRAY:
        return C_ARR;
    case JSON_KIND_INT64:
    case JSON_KIND_DECIMAL:
        return C_NUM;
    case JSON_KIND_STRING:
        return C_STR;
    case JSON_KIND_BOOL:
        return C_BOOL;
    case JSON_KIND_NULL:
        return C_NULL;
    default:
        return C_DT;
    }
}

const char*
str_text(const json_node* n)
{
    return n->v.str.text != nullptr ? n->v.str.text : "";
}

// ------------------------------------------------------------ binary values

// One binary JSON value: a container whose header is at pos and whose bytes are
// [pos, pos + len), or a scalar of the given entry kind with data [pos, pos + len).
struct BVal {
    // Borrowed from the caller: nothing here copies or frees it, so the document bytes must
    // outlive the value.
    const char* d;
    uint32_t pos;
    uint32_t len;
    uint32_t kind;  // entry kind bits; 0 for a container
    uint32_t ctype;  // container type bits (containers only)
    // For an object this counts pairs, so there are twice as many entry words.
    uint32_t count;
};

// A container must have been through bval_open first, because its class comes from ctype. Anything
// unrecognised becomes C_BAD, which bcompare turns into an error.
int32_t
bval_cls(const BVal& v)
{
    if (v.kind == 0) {
        return v.ctype == JSONB_HDR_OBJECT ? C_OBJ : (v.ctype == JSONB_HDR_ARRAY ? C_ARR : C_BAD);
    }
    switch (v.kind) {
    case 0x10000000u:
    case 0x20000000u:
        return C_NUM;
    case 0x30000000u:
        return C_STR;
    case 0x40000000u:
    case 0x50000000u:
        return C_BOOL;
    case 0x60000000u:
        return C_NULL;
    default:
        return C_BAD;
    }
}

// Completes a container value from its header (at least 4 bytes inside its extent,
// and the entry words too).
int32_t
bval_open(BVal* v)
{
    // A scalar has no header of its own; its extent was settled by whoever filled it in.
    if (v->kind != 0) {
        return 0;
    }
    if (v->len < 4) {
        return JSON_ERR_SYNTAX;
    }
    uint32_t w = cpu_read_4bytes(v->d + v->pos);
    v->ctype = w & JSONB_WORD_KIND;
    v->count = w & JSONB_WORD_LEN;
    // Only objects and arrays pass. A wrapper is accepted by bval_top alone, so one nested in a
    // container is an error.
    if ((w & JSONB_WORD_END) != 0 ||
        (v->ctype != JSONB_HDR_OBJECT && v->ctype != JSONB_HDR_ARRAY)) {
        return JSON_ERR_SYNTAX;
    }
    // The count comes from the document, so the product is taken in 64 bits to keep it from
    // wrapping. An object with 3 pairs needs 4 + 8 * 3 = 28 bytes, and an extent of 27 is refused.
    // This check is what lets biter_next read entry words without testing them again.
    uint64_t head = 4 + (uint64_t)(v->ctype == JSONB_HDR_OBJECT ? 8 : 4) * v->count;
    if (head > v->len) {
        return JSON_ERR_SYNTAX;
    }
    return 0;
}

// The top-level value of a whole binary JSON document.
int32_t
bval_top(const char* data, uint32_t length, BVal* v)
{
    int32_t ctype;
    uint32_t count;
    int32_t skind;
    uint32_t vlen;
    uint32_t voff;
    int32_t rc = jsonb_get_type(data, length, &ctype, &count, &skind, &vlen, &voff);
    if (rc != 0) {
        return rc;
    }
    v->d = data;
    // A wrapper holds a single top-level scalar, which is described directly from its offset and
    // length instead of going through bval_open.
    if ((uint32_t)ctype == JSONB_HDR_WRAPPER) {
        if ((uint64_t)voff + vlen > length) {
            return JSON_ERR_SYNTAX;
        }
        v->pos = voff;
        v->len = vlen;
        v->kind = (uint32_t)skind;
        v->ctype = JSONB_HDR_WRAPPER;
        v->count = 1;
        // bnumber_compare reads 8 bytes of an integer without looking at len, so a shorter one has
        // to be stopped here. Kind 0 is refused because the rest of the code would take it for a
        // container.
        bool short_int = v->kind == 0x10000000u && vlen < 8;
        return v->kind == 0 || short_int ? JSON_ERR_SYNTAX : 0;
    }
    // A top-level container starts right after the document header, and its extent runs to the end
    // of the document.
    v->pos = JSONB_HEADER_LEN;
    v->len = length - JSONB_HEADER_LEN;
    v->kind = 0;
    return bval_open(v);
}

// Walks the elements of an opened container: entries, then data in entry order.
struct BIter {
    // Borrowed; the container must stay alive and unchanged while the iterator is in use.
    const BVal* c;
    uint32_t per;  // entry words per element
    uint32_t next;  // next entry index
    // Data positions are found by adding up the extents so far, so elements can only be visited in
    // order.
    uint32_t dpos;  // running data position
};

// Expects a container completed by bval_open. For an object at position 8 with 3 pairs, data
// starts at 8 + 4 + 4 * 2 * 3 = 36.
void
biter_init(BIter* it, const BVal* c)
{
    it->c = c;
    it->per = c->ctype == JSONB_HDR_OBJECT ? 2 : 1;
    it->next = 0;
    it->dpos = c->pos + 4 + 4 * it->per * c->count;
}

// The next entry's value (for an object the key and value entries come one by one).
int32_t
biter_next(BIter* it, BVal* out)
{
    const BVal* c = it->c;
    // next is not tested against the count. The caller's loop must keep to it, with one call per
    // array element and two per object pair.
    uint32_t w = cpu_read_4bytes(c->d + c->pos + 4 + 4 * (uint64_t)it->next);
    uint32_t len;
    // The end passed in is the container's own, not the document's, so an element is held to its
    // parent's extent.
    int32_t rc = jsonb_entry_extent(w, c->pos, it->dpos, c->pos + c->len, &len);
    if (rc != 0) {
        return rc;
    }
    out->d = c->d;
    out->pos = it->dpos;
    out->len = len;
    out->kind = w & JSONB_WORD_KIND;
    out->ctype = 0;
    out->count = 0;
    // Moves on by the whole extent, whatever a nested container uses of it, so the next sibling's
    // position does not depend on walking this one.
    it->dpos += len;
    it->next++;
    // The same 8-byte minimum for integers that bval_top applies to a top-level scalar.
    if (out->kind == 0x10000000u && len < 8) {
        return JSON_ERR_SYNTAX;
    }
    return bval_open(out);
}

int32_t bcompare(const BVal& l, const BVal& r, int32_t dialect, uint32_t level, uint32_t depth,
                 int32_t* res);

// Tries the most exact form first: two integers directly, then both sides as decimals, then both
// as doubles.
int32_t
bnumber_compare(const BVal& l, const BVal& r, int32_t* res)
{
    const char* ld = l.d + l.pos;
    const char* rd = r.d + r.pos;
    bool li = l.kind == 0x10000000u;
    bool ri = r.kind == 0x10000000u;
    // Integers are never sent through double here, which would merge neighbours such as
    // 9007199254740992 and 9007199254740993.
    if (li && ri) {
        int64_t a = (int64_t)cpu_read_lint64(ld);
        int64_t b = (int64_t)cpu_read_lint64(rd);
        *res = a == b ? 0 : (a > b ? 1 : -1);
        return 0;
    }
    xdec xa;
    xdec xb;
    int32_t ra = li ? xdec_from_int64(&xa, (int64_t)cpu_read_lint64(ld), 255)
                    : xdec_from_char(&xa, ld, l.len);
    int32_t rb = ri ? xdec_from_int64(&xb, (int64_t)cpu_read_lint64(rd), 255)
                    : xdec_from_char(&xb, rd, r.len);
    // A negative code means the conversion failed; other codes are accepted. If either side
    // failed, both are converted again to double, so that the two operands always have the same
    // type.
    if (ra >= 0 && rb >= 0) {
        *res = xdec_cmp(&xa, &xb);
        return 0;
    }
    double da;
    double db;
    int32_t rc;
    // An integer side is a plain cast, so only a textual side can fail here, and its error code
    // goes back to the caller.
    if (li) {
        da = (double)(int64_t)cpu_read_lint64(ld);
    } else if ((rc = xq_double_from_char(ld, l.len, &da, 1)) < 0) {
        return rc;
    }
    if (ri) {
        db = (double)(int64_t)cpu_read_lint64(rd);
    } else if ((rc = xq_double_from_char(rd, r.len, &db, 1)) < 0) {
        return rc;
    }
    *res = da == db ? 0 : (da > db ? 1 : -1);
    return 0;
}

// Both values must be of the same class, since only the left one is looked at. *res has a meaning
// only when 0 is returned, because an error can leave the outcome of an earlier element in it.
int32_t
bcompare_same(const BVal& l, const BVal& r, int32_t dialect, uint32_t level, uint32_t depth,
              int32_t* res)
{
    int32_t cls = bval_cls(l);
    int32_t rc;
    switch (cls) {
    case C_OBJ: {
        // The pair count decides before any key is read, so {"z":1} sorts before {"a":1,"b":1}.
        if (l.count != r.count) {
            *res = l.count > r.count ? 1 : -1;
            return 0;
        }
        BIter a;
        BIter b;
        biter_init(&a, &l);
        biter_init(&b, &r);
        // Pairs are matched by position, so the result depends on the order in which each object
        // stores its keys. The key is compared first and the value only on equal keys: {"a":2}
        // against {"b":1} gives -1 from the key alone.
        for (uint32_t i = 0; i < l.count; i++) {
            BVal ka, kb, va, vb;
            if ((rc = biter_next(&a, &ka)) != 0 || (rc = biter_next(&b, &kb)) != 0) {
                return rc;
            }
            *res = json_string_compare(ka.d + ka.pos, ka.len, kb.d + kb.pos, kb.len);
            if (*res != 0) {
                return 0;
            }
            // Level 0 marks the values as nested, so an empty array among them keeps its normal
            // rank; depth + 1 feeds the nesting limit in bcompare.
            if ((rc = biter_next(&a, &va)) != 0 || (rc = biter_next(&b, &vb)) != 0 ||
                (rc = bcompare(va, vb, dialect, 0, depth + 1, res)) != 0) {
                return rc;
            }
            if (*res != 0) {
                return 0;
            }
        }
        *res = 0;
        return 0;
    }
    case C_ARR: {
        // In dialect 1 the longer array is greater whatever it holds, so [9] sorts before [1,1].
        // The other dialects go on to the elements, where 9 against 1 gives 1.
        if (dialect == 1 && l.count != r.count) {
            *res = l.count > r.count ? 1 : -1;
            return 0;
        }
        BIter a;
        BIter b;
        biter_init(&a, &l);
        biter_init(&b, &r);
        // Only the common prefix is compared. If it is equal the shorter array sorts first: [1,2]
        // against [1,2,0] gives -1.
        uint32_t n = l.count < r.count ? l.count : r.count;
        for (uint32_t i = 0; i < n; i++) {
            BVal va, vb;
            if ((rc = biter_next(&a, &va)) != 0 || (rc = biter_next(&b, &vb)) != 0 ||
                (rc = bcompare(va, vb, dialect, 0, depth + 1, res)) != 0) {
                return rc;
            }
            if (*res != 0) {
                return 0;
            }
        }
        *res = sign3((int32_t)(l.count > r.count), (int32_t)(r.count > l.count));
        return 0;
    }
    case C_NUM:
        return bnumber_compare(l, r, res);
    case C_STR:
        *res = json_string_compare(l.d + l.pos, l.len, r.d + r.pos, r.len);
        return 0;
    // Kind 0x50000000 sorts above 0x40000000.
    case C_BOOL:
        *res = sign3(l.kind == 0x50000000u, r.kind == 0x50000000u);
        return 0;
    case C_NULL:
        *res = 0;
        return 0;
    default:
        (void)level;
        return 0;
    }
}

int32_t
bcompare(const BVal& l, const BVal& r, int32_t dialect, uint32_t level, uint32_t depth,
         int32_t* res)
{
    *res = 2;
    // Recursion passes through here for each nested value, so this one test limits the stack used
    // by a deeply nested document.
    if (depth > JSONB_MAX_DEPTH) {
        return JSON_ERR_SYNTAX;
    }
    int32_t lc = bval_cls(l);
    int32_t rc = bval_cls(r);
    // Has to come before the ranking, because the order functions give an unknown class rank 0 and
    // would treat it as an ordinary low value.
    if (lc == C_BAD || rc == C_BAD) {
        return JSON_ERR_SYNTAX;
    }
    // Different classes are settled by rank alone. Level is 1 only for the pair passed in by
    // jsonb_compare: there [] against null gives -1, while one level down it gives 1.
    if (lc != rc) {
        if (dialect == 1) {
            *res = sign3(order_pg(lc, level == 1 && lc == C_ARR && l.count == 0),
                         order_pg(rc, level == 1 && rc == C_ARR && r.count == 0));
        } else {
            *res = sign3(order_mysql(lc), order_mysql(rc));
        }
        return 0;
    }
    return bcompare_same(l, r, dialect, level, depth, res);
}

// A tree walk carries no level, so a null parent marks the top-level array, as level 1 does in
// bcompare.
int32_t
tree_order(const json_node* n, int32_t dialect)
{
    int32_t cls = tree_cls(n);
    if (dialect == 1) {
        return order_pg(cls, cls == C_ARR && n->parent == nullptr && n->v.arr.count == 0);
    }
    return order_mysql(cls);
}

}  // namespace

extern "C" {

// Compares bytes as unsigned values and then lengths, so "ab" sorts before "abc" and "b" after
// both. Lengths bound the text, so a zero byte counts as data. When either side is empty, memcmp
// is skipped and neither pointer is read.
int32_t
json_string_compare(const char* a, uint32_t alen, const char* b, uint32_t blen)
{
    uint32_t n = alen < blen ? alen : blen;
    int c = n == 0 ? 0 : memcmp(a, b, n);
    if (c != 0) {
        return c > 0 ? 1 : -1;
    }
    return alen == blen ? 0 : (alen > blen ? 1 : -1);
}

int32_t
json_get_order_num_pg(const json_node* n)
{
    return tree_order(n, 1);
}

int32_t
json_get_order_num_mysql(const json_node* n)
{
    return tree_order(n, 2);
}

// The contents play no part: in dialect 1 the number 1 is greater than the string "9", because
// rank 3 beats rank 2.
int32_t
json_compare_diffrent_types(const json_node* l, const json_node* r, int32_t dialect,
                            int32_t* result)
{
    *result = sign3(tree_order(l, dialect), tree_order(r, dialect));
    return 0;
}

// The tree counterpart of bnumber_compare, with the same steps from integer to decimal to double.
// If the double conversion fails too, its code is returned and *result stays 2.
int32_t
json_number_compare(json_node* l, json_node* r, int32_t* result)
{
    *result = 2;
    if (l->kind == JSON_KIND_INT64 && r->kind == JSON_KIND_INT64) {
        *result = l->v.i64 == r->v.i64 ? 0 : (l->v.i64 > r->v.i64 ? 1 : -1);
        return 0;
    }
    xdec xa;
    xdec xb;
    // The decimals are used only if both sides convert; one failure sends both to double.
    if (json_get_number_value(l, 1, &xa, nullptr) == 0 &&
        json_get_number_value(r, 1, &xb, nullptr) == 0) {
        *result = xdec_cmp(&xa, &xb);
        return 0;
    }
    double da;
    double db;
    int32_t rc;
    if ((rc = json_get_number_value(l, 2, nullptr, &da)) != 0 ||
        (rc = json_get_number_value(r, 2, nullptr, &db)) != 0) {
        return rc;
    }
    *result = da == db ? 0 : (da > db ? 1 : -1);
    return 0;
}

int32_t json_object_compare(json_node* l, json_node* r, int32_t dialect, int32_t* result);
int32_t json_array_compare(json_node* l, json_node* r, int32_t dialect, int32_t* result);

// The caller must already know that the types match: the switch looks only at l and then reads the
// same union member of r. A C_DT pair returns 0 with *result still 2, so callers cannot take a 0
// return as proof of an ordering.
int32_t
json_compare_same_type(json_node* l, json_node* r, int32_t dialect, int32_t* result)
{
    *result = 2;
    switch (tree_cls(l)) {
    case C_OBJ:
        return json_object_compare(l, r, dialect, result);
    case C_ARR:
        return json_array_compare(l, r, dialect, result);
    case C_NUM:
        return json_number_compare(l, r, result);
    case C_STR:
        *result = json_string_compare(str_text(l), l->v.str.len, str_text(r), r->v.str.len);
        return 0;
    case C_BOOL:
        *result = sign3(l->v.b != 0, r->v.b != 0);
        return 0;
    case C_NULL:
        *result = 0;
        return 0;
    default:
        return 0;
    }
}

// Types that differ are ordered by rank, equal types by content. Objects and arrays come back here
// for each child, so one dialect holds for the whole tree.
int32_t
json_compare(json_node* l, json_node* r, int32_t dialect, int32_t* result)
{
    *result = 2;
    if (!json_type_is_same(l, r)) {
        return json_compare_diffrent_types(l, r, dialect, result);
    }
    return json_compare_same_type(l, r, dialect, result);
}

// Like the binary walk, it compares pair counts first and then pairs in list order, so
// {"a":1,"b":2} and {"b":2,"a":1} are equal only if both lists were put in the same key order
// beforehand.
int32_t
json_object_compare(json_node* l, json_node* r, int32_t dialect, int32_t* result)
{
    if (l->v.obj.count != r->v.obj.count) {
        *result = l->v.obj.count > r->v.obj.count ? 1 : -1;
        return 0;
    }
    json_keyval* a = l->v.obj.first;
    json_keyval* b = r->v.obj.first;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        *result = json_string_compare(a->key, a->key_len, b->key, b->key_len);
        if (*result != 0) {
            return 0;
        }
        int32_t rc = json_compare(a->value, b->value, dialect, result);
        if (rc != 0 || *result != 0) {
            return rc;
        }
    }
    *result = 0;
    return 0;
}

// Length decides first in dialect 1 only; otherwise the first unequal element decides, and length
// breaks a tie.
int32_t
json_array_compare(json_node* l, json_node* r, int32_t dialect, int32_t* result)
{
    uint32_t ln = l->v.arr.count;
    uint32_t rn = r->v.arr.count;
    if (dialect == 1 && ln != rn) {
        *result = ln > rn ? 1 : -1;
        return 0;
    }
    uint32_t n = ln < rn ? ln : rn;
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = json_compare(l->v.arr.items[i], r->v.arr.items[i], dialect, result);
        if (rc != 0 || *result != 0) {
            return rc;
        }
    }
    *result = sign3(ln > rn, rn > ln);
    return 0;
}

// Turns a three-way result into 0 or 1 for an operator code. An unknown code gives 2, which a
// caller must not read as true. A result of 2 fails every operator except 1016, which accepts
// anything but 0.
int32_t
json_compare_get_result(int32_t op, int32_t result)
{
    switch (op) {
    case 60:
        return result == -1;
    case 61:
        return result == 0;
    case 62:
        return result == 1;
    case 1013:
        return result == -1 || result == 0;
    case 1014:
        return result == 1 || result == 0;
    case 1016:
        return result != 0;
    default:
        return 2;
    }
}

// Equal counts are checked first, so the walk ends on both lists together. Mode 3 makes json_cmp
// test nested values for full equality instead of containment or overlap.
int32_t
jsonb_object_equal(json_node* l, json_node* r)
{
    if (l->v.obj.count != r->v.obj.count) {
        return 0;
    }
    json_keyval* a = l->v.obj.first;
    json_keyval* b = r->v.obj.first;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        if (json_string_compare(a->key, a->key_len, b->key, b->key_len) != 0 ||
            !json_cmp(a->value, b->value, 3)) {
            return 0;
        }
    }
    return 1;
}

// Answers yes or no instead of an order. Mode 1 asks whether l contains r, mode 2 whether they
// overlap, and other modes whether they are equal. Different types give 0 in each mode, and
// scalars are tested for equality whatever the mode.
int32_t
json_cmp(json_node* l, json_node* r, int32_t mode)
{
    if (!json_type_is_same(l, r)) {
        return 0;
    }
    int32_t res = 2;
    switch (tree_cls(l)) {
    case C_OBJ:
        if (mode == 1) {
            return json_contains_pg_object(l, r);
        }
        if (mode == 2) {
            return json_overlaps_mysql_object(l, r);
        }
        return jsonb_object_equal(l, r);
    case C_ARR:
        if (mode == 1) {
            return json_contains_pg_array(l, r);
        }
        if (mode == 2) {
            return json_overlaps_mysql_array(l, r);
        }
        // A length difference still shows as a nonzero result after an equal prefix, so [1] and
        // [1,2] are unequal. An error also counts as unequal.
        return json_array_compare(l, r, 2, &res) == 0 && res == 0;
    default:
        return json_compare_same_type(l, r, 2, &res) == 0 && res == 0;
    }
}

// Reorders the caller's array: a single pass of swaps carries the wanted element to the last slot.
// An empty array returns 0 with *out null, and *out borrows a node that the array still holds.
int32_t
json_array_get_max_min_elem(json_node* arr, int32_t greatest, json_node** out)
{
    *out = nullptr;
    uint32_t n = arr->v.arr.count;
    if (n == 0) {
        return 0;
    }
    json_node** it = arr->v.arr.items;
    // Writing the bound as i + 1 < n keeps it[i + 1] inside the array. For [3,1,2] with greatest
    // set, the pass gives [1,3,2] and then [1,2,3], so 3 is returned.
    for (uint32_t i = 0; i + 1 < n; i++) {
        int32_t res;
        int32_t rc = json_compare(it[i], it[i + 1], 1, &res);
        if (rc != 0) {
            return rc;
        }
        // Equal neighbours are not swapped, so among equal extremes the one that came last is
        // returned.
        if (res == (greatest ? 1 : -1)) {
            json_node* t = it[i];
            it[i] = it[i + 1];
            it[i + 1] = t;
        }
    }
    *out = it[n - 1];
    return 0;
}

// ------------------------------------------------------------ binary family

int32_t
jsonb_compare(const char* ldata, uint32_t llen, const char* rdata, uint32_t rlen, int32_t dialect,
              int32_t* result)
{
    *result = 2;
    BVal l;
    BVal r;
    int32_t rc;
    if ((rc = bval_top(ldata, llen, &l)) != 0 || (rc = bval_top(rdata, rlen, &r)) != 0) {
        return rc;
    }
    // Level 1 and depth 0 mark the outermost pair, the only place where an empty array gets its
    // special rank.
    return bcompare(l, r, dialect, 1, 0, result);
}

// Checks a binary document by a round trip: it is written out as text, parsed back to binary with
// a separate context, and must compare equal to the input in dialect 1. A failure at any step
// gives 0, the same answer as a mismatch.
int32_t
jsonb_result_check_valid(jlpca* ctx, rt_memobj* alloc, const char* data, uint32_t length)
{
    char* text = nullptr;
    uint32_t text_len = 0;
    if (jsonb_to_string(ctx->env, alloc, data, length, 0, 2, &text, &text_len) != 0) {
        return 0;
    }
    jlpca* fresh = (jlpca*)json_memobj_alloc(ctx->env, alloc, sizeof(jlpca));
    if (fresh == nullptr) {
        json_memobj_free(ctx->env, alloc, text);
        return 0;
    }
    jlpca_init_simple(ctx->env, fresh, ctx->heap, alloc, JSON_OUT_JSONB, ctx->json_mode, 0);
    fresh->unique_keys = 0;
    fresh->sorted_keys = 0;
    char* again = nullptr;
    uint32_t again_len = 0;
    int32_t res = 2;
    int32_t ok = 0;
    // The order of the tests matters: again is filled by the parse, so it may be compared only
    // after that succeeded.
    if (str_to_json_jsonb(fresh, text, text_len, 0, 0, &again, &again_len) == 0 &&
        jsonb_compare(data, length, again, again_len, 1, &res) == 0 && res == 0) {
        ok = 1;
    }
    // Both outcomes of the parse share this cleanup. The context is deinitialised before its own
    // memory is released.
    json_memobj_free(ctx->env, alloc, again);
    jlpca_deinit(fresh);
    json_memobj_free(ctx->env, alloc, fresh);
    json_memobj_free(ctx->env, alloc, text);
    return ok;
}

}  // extern "C"
