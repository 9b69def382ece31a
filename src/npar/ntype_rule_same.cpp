/* Sameness and assignment compatibility of types, super classes and the pseudo-column
 * types of object tables. */
#include <math.h>

#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/ntype.h"
#include "ntype_same_priv.h"
#include "xq/utl.h"

namespace {

// Decides whether two type descriptions count as the same, whether one can be assigned to the
// other, and whether one class stands above another. ntype_is_same_low is the centre: differing
// codes go to same_codes_differ, equal codes are compared by the parts that matter for that type,
// and nested types lead back into ntype_is_same, its lenient form. ntype_is_same_complete is
// stricter, settling what it can by length and precision before it falls back on ntype_is_same.
// ntype_is_same_for_assign starts from lenient sameness and then checks that the target can hold
// the source. Class questions that a descriptor cannot answer go through hooks in global_dta_hook,
// and a missing hook leads to a negative answer.
bool
is_char(int32_t code)
{
    return code >= NTYPE_CHAR && code <= NTYPE_VARCHAR;
}

bool
is_small_int(int32_t code)
{
    return code == NTYPE_BIT || (code >= NTYPE_TINYINT && code <= NTYPE_INT);
}

bool
is_fix_clen_prec(const ntype* t)
{
    return is_char(t->type) && t->prec == NTYPE_PREC_FIX_CLEN;
}

uint32_t
class_word(const ntype* t)
{
    return (uint32_t)(t->cls_word & 0xFFFFFFFFu);
}

const ntype_cls_desc*
cls_of(const ntype* t)
{
    return static_cast<const ntype_cls_desc*>(t->complex);
}

dta_hook_class_attr_fn
class_attr_hook()
{
    return reinterpret_cast<dta_hook_class_attr_fn>(global_dta_hook[DTA_HOOK_CLASS_ATTR]);
}

// The cursor class is recognised by its descriptor's address, not by its id. Without the hook no
// class is taken for a cursor.
bool
is_cursor_class(const ntype_cls_desc* c)
{
    auto hook = reinterpret_cast<dta_hook_cursor_class_fn>(global_dta_hook[DTA_HOOK_CURSOR_CLASS]);
    return hook != nullptr && c != nullptr && hook() == c;
}

constexpr int32_t ATTR_CLTN = 4;
constexpr int32_t ATTR_6 = 6;

bool
vector_same(const ntype* a, const ntype* b)
{
    // The kind sits in bits 8 to 11 of prec, and 0 in either kind or char_len matches everything.
    // Sameness is therefore not transitive: lengths 3 and 0 match, 0 and 4 match, but 3 and 4 do
    // not.
    const uint32_t kind_a = (a->prec >> 8) & 0xF, kind_b = (b->prec >> 8) & 0xF;
    return (a->char_len == b->char_len || a->char_len == 0 || b->char_len == 0) &&
           (kind_a == kind_b || kind_a == 0 || kind_b == 0);
}

int32_t
blob_same(const ntype* a, const ntype* b)
{
    // Vectors that agree in the bits of prec above 11 leave here, so a difference in the lower
    // bits does not reach the plain comparison of prec below.
    if (ntype_is_vector(a) && ntype_is_vector(b) && (a->prec >> 12) == (b->prec >> 12)) {
        return vector_same(a, b);
    }
    if (a->prec != b->prec) {
        return 0;
    }
    // The two prec values are equal from here on, so testing one side is enough.
    if (a->prec != NTYPE_PREC_CLASS_BLOB) {
        return 1;
    }
    const uint32_t wa = class_word(a), wb = class_word(b);
    dta_hook_class_attr_fn hook = class_attr_hook();
    if (wa == wb) {
        // Equal class words settle the matter except for the collection id, where the descriptors
        // must be compared as well.
        if (wa != NTYPE_CLSID_COLLECTION) {
            return 1;
        }
        if (a->complex == nullptr || b->complex == nullptr) {
            return 0;
        }
        if (a->complex == b->complex) {
            return 1;
        }
        if (hook == nullptr) {
            return 0;
        }
        // Two collections with different descriptors match when the hook reports the same
        // attribute for both. A -1 on both sides is equal too, but is not accepted as a match.
        int32_t x = hook(a->complex, ATTR_CLTN), y = hook(b->complex, ATTR_CLTN);
        return x == y && x != -1;
    }
    if (hook == nullptr) {
        return 0;
    }
    // One side carries the collection id and the other a different class word, so the attribute of
    // the collection is compared with that word. The words differ here, so at most one of the two
    // branches can apply.
    if (wa == NTYPE_CLSID_COLLECTION && a->complex != nullptr) {
        return (uint32_t)hook(a->complex, ATTR_CLTN) == wb;
    }
    if (wb == NTYPE_CLSID_COLLECTION && b->complex != nullptr) {
        return (uint32_t)hook(b->complex, ATTR_CLTN) == wa;
    }
    return 0;
}

int32_t
same_codes_differ(xqenv* session, const ntype* a, const ntype* b, int32_t lenient)
{
    const int32_t ca = a->type, cb = b->type;
    if (is_char(ca) && is_char(cb)) {
        // Stands before the lenient answer, so a BFILE does not match a character type of another
        // code even in lenient mode.
        if (ntype_is_bfile(a) || ntype_is_bfile(b)) {
            return 0;
        }
        // A fixed character type and one whose length is fixed in characters match whatever the
        // lenient flag and the blank comparison settings say.
        if ((ntype_is_fix_charactor(ca) && is_fix_clen_prec(b)) ||
            (ntype_is_fix_charactor(cb) && is_fix_clen_prec(a))) {
            return 1;
        }
        return lenient || ntype_char_is_same(session, ca, cb);
    }
    if (ntype_is_binary(ca) && ntype_is_binary(cb)) {
        return 1;
    }
    if (is_small_int(ca) && is_small_int(cb)) {
        return 1;
    }
    if (ntype_is_dec(ca) && ntype_is_dec(cb)) {
        return 1;
    }
    // Date-time types with different codes match in lenient mode only. The types with a time zone
    // form a group of their own below.
    if (ntype_is_define_datetime(ca) && ntype_is_define_datetime(cb)) {
        return lenient != 0;
    }
    if (ntype_is_define_datetime_tz(ca) && ntype_is_define_datetime_tz(cb)) {
        return lenient != 0;
    }
    return 0;
}

// ntype_get_oid_or_rowinfo_tp picks these rows by index and hands out their addresses, so their
// order must not change and they must live as long as the program.
const ntype kPseudo[4] = {
    {NTYPE_VARBINARY, 16, 0, 0, nullptr, nullptr, 0},
    {NTYPE_VARBINARY, 1024, 0, 0, nullptr, nullptr, 0},
    {NTYPE_BLOB, 32768, 0, 0, nullptr, nullptr, 0},
    {NTYPE_ROWID, 12, 0, 0, nullptr, nullptr, 0},
};

}  // namespace

extern "C" {

int32_t
ntype_char_is_same(xqenv* session, int32_t code_a, int32_t code_b)
{
    // Unless one of the two settings is 1, trailing blanks do not separate the character types and
    // they all match. Otherwise VARCHAR matches VARCHAR alone, while CHAR and CHAR_VAR still match
    // each other.
    if (global_dta_var.blank_cmp_flag != 1 && dta_var_get_space_compare_mode(session) != 1) {
        return 1;
    }
    return (code_a == NTYPE_VARCHAR) == (code_b == NTYPE_VARCHAR);
}

// Works from the codes alone. Two equal array codes give 0, because the codes say nothing about
// the elements; other equal codes give 1.
int32_t
ntype_is_same_ex(int32_t a, int32_t b)
{
    if (a == NTYPE_UNKNOWN || b == NTYPE_UNKNOWN) {
        return 1;
    }
    if (a == b) {
        return a != NTYPE_ARR && a != NTYPE_SARR;
    }
    return (is_char(a) && is_char(b)) || (ntype_is_binary(a) && ntype_is_binary(b)) ||
           (is_small_int(a) && is_small_int(b)) || (ntype_is_dec(a) && ntype_is_dec(b)) ||
           (ntype_is_define_datetime(a) && ntype_is_define_datetime(b)) ||
           (ntype_is_define_datetime_tz(a) && ntype_is_define_datetime_tz(b));
}

int32_t
ntype_is_same_low(xqenv* session, const ntype* a, const ntype* b, int32_t lenient)
{
    // An unknown type on either side matches everything. Callers that cannot accept this have to
    // exclude it themselves, as ntype_is_same_for_pln_param does.
    if (a->type == NTYPE_UNKNOWN || b->type == NTYPE_UNKNOWN) {
        return 1;
    }
    if (a->type != b->type) {
        return same_codes_differ(session, a, b, lenient);
    }
    switch (a->type) {
    case NTYPE_VARCHAR:
        if (a->prec == b->prec) {
            return 1;
        }
        // A prec of 0 on one side matches either character-length marking on the other, even in
        // strict mode. The two markings do not match each other here and fall through to the
        // lenient answer.
        if ((a->prec == 0 && (b->prec == NTYPE_PREC_CLEN || b->prec == NTYPE_PREC_VARCHAR_CHAR)) ||
            (b->prec == 0 && (a->prec == NTYPE_PREC_CLEN || a->prec == NTYPE_PREC_VARCHAR_CHAR))) {
            return 1;
        }
        if (ntype_is_bfile(a) || ntype_is_bfile(b)) {
            return 0;
        }
        return lenient != 0;
    case NTYPE_BLOB:
        return blob_same(a, b);
    case NTYPE_INTERVAL_YM:
    case NTYPE_INTERVAL_DT:
        return a->prec == b->prec;
    case NTYPE_ARR:
        // The lenient flag is not handed down: elements are compared leniently even when the outer
        // call is strict.
        return ntype_arr_parts_same(a, b, [session](const ntype* x, const ntype* y) {
            return ntype_is_same(session, x, y) != 0;
        });
    case NTYPE_CLASS: {
        const ntype_cls_desc *ca = cls_of(a), *cb = cls_of(b);
        if (ca == nullptr || cb == nullptr) {
            return ca == cb;
        }
        if (ca->cls_id != cb->cls_id) {
            return 0;
        }
        // Cursors are taken out before the plain answer for equal ids, because their row layout
        // hangs on the type itself and not on the class descriptor.
        if (is_cursor_class(ca)) {
            return ntype_csr_is_same(session, a, b);
        }
        if (ca->cls_id == NTYPE_CLSID_COLLECTION) {
            return ntype_cltn_is_same(session, ca, cb);
        }
        return 1;
    }
    case NTYPE_RECORD: {
        // A shared descriptor needs no walk through the fields. This also makes two records
        // without a descriptor the same, while a single missing one gives 0 below.
        if (a->complex == b->complex) {
            return 1;
        }
        auto* ra = static_cast<const ntype_rec_desc*>(a->complex);
        auto* rb = static_cast<const ntype_rec_desc*>(b->complex);
        if (ra == nullptr || rb == nullptr) {
            return 0;
        }
        return ntype_fields_is_same(session, static_cast<const ntype_field*>(ra->first_field),
                                    static_cast<const ntype_field*>(rb->first_field));
    }
    case NTYPE_SARR: {
        if (a->complex == b->complex) {
            return 1;
        }
        auto* da = static_cast<const ntype_arr_desc*>(a->complex);
        auto* db = static_cast<const ntype_arr_desc*>(b->complex);
        // The element count comes from the descriptor here, whereas NTYPE_ARR compares the len of
        // the type.
        return da != nullptr && db != nullptr && da->count == db->count &&
               ntype_is_same(session, &da->elem, &db->elem);
    }
    default:
        return 1;
    }
}

int32_t
ntype_is_same(xqenv* session, const ntype* a, const ntype* b)
{
    return ntype_is_same_low(session, a, b, 1);
}

// A return of 0 means that result already holds the final answer; 1 means that the caller must
// still compare the types in depth. The codes must be equal beforehand, since the switch looks at
// a alone. For example, decimals with len 10 and prec 2 against len 10 and prec 3 return 0 with
// result 0.
int32_t
ntype_check_if_neccessary(const ntype* a, const ntype* b, int32_t* result)
{
    *result = 1;
    switch (a->type) {
    case NTYPE_CHAR:
    case NTYPE_CHAR_VAR:
    case NTYPE_BINARY:
    case NTYPE_VARBINARY:
    case NTYPE_TEXT:
        if (a->len != b->len) {
            *result = 0;
        }
        return 0;
    case NTYPE_BIT:
    case NTYPE_TINYINT:
    case NTYPE_SMALLINT:
    case NTYPE_INT:
    case NTYPE_BIGINT:
    case NTYPE_REAL:
    case NTYPE_DOUBLE:
    case NTYPE_BOOL:
    case NTYPE_DATE:
    case NTYPE_ROWID:
        return 0;
    case NTYPE_VARCHAR:
        // Equal lengths do not finish a VARCHAR, because its prec may still differ in ways that
        // ntype_is_same_low has to judge.
        if (a->len == b->len) {
            return 1;
        }
        *result = 0;
        return 0;
    case NTYPE_DEC:
    case NTYPE_DEC4:
    case NTYPE_DEC8:
        if (a->len != b->len || a->prec != b->prec) {
            *result = 0;
        }
        return 0;
    case NTYPE_TIME:
    case NTYPE_TIMESTAMP:
    case NTYPE_INTERVAL_YM:
    case NTYPE_INTERVAL_DT:
    case NTYPE_TIME_TZ:
    case NTYPE_DATETIME_TZ:
    case NTYPE_TIMESTAMP2:
    case NTYPE_DATETIME2_TZ:
        if (a->prec != b->prec) {
            *result = 0;
        }
        return 0;
    case NTYPE_BLOB:
        if (a->len == b->len && a->prec == b->prec) {
            // Blobs with equal len and prec are finished unless they are class blobs, whose class
            // words remain to be compared.
            return a->prec == NTYPE_PREC_CLASS_BLOB;
        }
        *result = 0;
        return 0;
    case NTYPE_ARR:
    case NTYPE_CLASS:
    case NTYPE_RECORD:
    case NTYPE_SARR:
        return 1;
    default:
        if (a->len != b->len || a->prec != b->prec) {
            *result = 0;
            return 0;
        }
        return 1;
    }
}

int32_t
ntype_is_same_complete(xqenv* session, const ntype* a, const ntype* b)
{
    // Codes must be identical here, so neither the family matches nor the wildcard role of the
    // unknown type from ntype_is_same apply at this level.
    if (a->type != b->type) {
        return 0;
    }
    int32_t result = 1;
    if (!ntype_check_if_neccessary(a, b, &result)) {
        return result;
    }
    return ntype_is_same(session, b, a);
}

int32_t
ntype_fields_is_same(xqenv* session, const ntype_field* a, const ntype_field* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    // The setting is read once for the whole list. Non-zero also compares the lengths and
    // precisions of the fields, while 0 accepts fields that match leniently.
    const bool complete = ini_get_value2(session, INI_PARA_RECORD_COMPARE_MODE) != 0;
    return ntype_field_lists_same(
        a, b, [session, complete](const ntype_field* x, const ntype_field* y) {
            return (complete ? ntype_is_same_complete(session, &x->type, &y->type)
                             : ntype_is_same(session, &x->type, &y->type)) != 0;
        });
}

int32_t
ntype_csr_is_same(xqenv* session, const ntype* a, const ntype* b)
{
    auto* ra = static_cast<const ntype_rec_desc*>(a->cursor);
    auto* rb = static_cast<const ntype_rec_desc*>(b->cursor);
    // A cursor without a row description matches every cursor, unlike a record, where one missing
    // descriptor means a mismatch.
    if (ra == nullptr || rb == nullptr) {
        return 1;
    }
    if (ra->n_fields != rb->n_fields) {
        return 0;
    }
    return ntype_fields_is_same(session, static_cast<const ntype_field*>(ra->first_field),
                                static_cast<const ntype_field*>(rb->first_field));
}

int32_t
ntype_cltn_is_same(xqenv* session, const ntype_cls_desc* a, const ntype_cls_desc* b)
{
    /* an element type of the unknown type matches every element type */
    auto elem = [session](const ntype* x, const ntype* y) {
        return x->type == NTYPE_UNKNOWN || y->type == NTYPE_UNKNOWN ||
               ntype_is_same_complete(session, x, y) != 0;
    };
    // Index types are compared leniently, while element types must match in length and precision
    // too.
    auto index = [session](const ntype* x, const ntype* y) {
        return ntype_is_same(session, x, y) != 0;
    };
    return ntype_cltn_parts_same(a, b, elem, index);
}

int32_t
ntype_is_same_for_assign(xqenv* session, const ntype* t, const ntype* s)
{
    // Sameness comes first, so the cases below mostly compare sizes within one family. It also
    // lets an unknown source through, which is why several cases test the source's code again.
    if (!ntype_is_same(session, s, t)) {
        return 0;
    }
    switch (t->type) {
    case NTYPE_CHAR:
    case NTYPE_CHAR_VAR:
    case NTYPE_BINARY:
        // Fixed-length targets want the same code and the same length. Sameness alone would have
        // let a CHAR pair with a VARCHAR.
        return s->type == t->type && s->len == t->len;
    case NTYPE_VARCHAR:
    case NTYPE_VARBINARY:
        if (is_fix_clen_prec(t)) {
            return is_fix_clen_prec(s) && s->char_len == t->char_len;
        }
        if (t->prec == NTYPE_PREC_CLEN && is_char(t->type)) {
            // A target counted in characters compares character counts when the source is counted
            // so too, and otherwise the source's byte length. A character takes at least one byte,
            // so a source of 10 bytes fits 10 characters, while one of 12 bytes is refused even
            // though it might hold fewer characters.
            return s->prec == NTYPE_PREC_CLEN && is_char(s->type) ? t->char_len >= s->char_len
                                                                  : t->char_len >= s->len;
        }
        return t->len >= s->len;
    case NTYPE_BIT:
    case NTYPE_TINYINT:
    case NTYPE_SMALLINT:
    case NTYPE_INT: {
        // Ranks order the small integers by code, with BIT as 0 and TINYINT as 1. An INT target
        // takes a TINYINT source, but not the reverse.
        const int rank_t = t->type == NTYPE_BIT ? 0 : t->type - NTYPE_TINYINT + 1;
        const int rank_s = s->type == NTYPE_BIT ? 0 : s->type - NTYPE_TINYINT + 1;
        return is_small_int(s->type) && rank_s <= rank_t;
    }
    case NTYPE_DEC:
    case NTYPE_DEC4:
    case NTYPE_DEC8: {
        const bool ft = t->prec == NTYPE_PREC_FLOAT, fs = s->prec == NTYPE_PREC_FLOAT;
        if (ft || fs) {
            // 0.30103 is the decimal logarithm of 2 and turns binary digits into whole decimal
            // ones. Lengths 50 and 53 both give 15 and match, while 54 gives 16. A float decimal
            // does not pair with a non-float one.
            return ft && fs && (int)floor(t->len * 0.30103) == (int)floor(s->len * 0.30103);
        }
        // The order of these tests matters. An unconstrained target takes every non-float source,
        // and only after that is an unconstrained source refused, because a constrained target may
        // be too small for it.
        if (t->len == 0 && t->prec == 0) {
            return 1;
        }
        if (s->len == 0 && s->prec == 0) {
            return 0;
        }
        if (t->len == 0) {
            return 1;
        }
        // Both the fraction digits and the integer digits must fit. A target of (10,2) takes
        // (8,1), since 8 integer digits cover 7, but refuses (10,1), which needs 9. The casts keep
        // the differences signed when prec exceeds len.
        return t->prec >= s->prec && (int)t->len - (int)t->prec >= (int)s->len - (int)s->prec;
    }
    case NTYPE_BLOB:
        if (ntype_is_vector(t) && ntype_is_vector(s)) {
            // Assignment wants equal vector lengths, so the 0 that vector_same accepts as a
            // wildcard fits only another 0 here.
            return t->char_len == s->char_len;
        }
        return 1;
    case NTYPE_BOOL:
        return s->type == NTYPE_BOOL;
    case NTYPE_TIME:
    case NTYPE_TIMESTAMP:
    case NTYPE_TIME_TZ:
    case NTYPE_DATETIME_TZ:
    case NTYPE_TIMESTAMP2:
    case NTYPE_DATETIME2_TZ:
        // The comparison covers the low 12 bits of prec; the bits above them have no say in it.
        return (t->prec & 0xFFF) >= (s->prec & 0xFFF);
    default:
        return 1;
    }
}

int32_t
ntype_is_same_for_pln_param(xqenv* session, const ntype* t, const ntype* s)
{
    if (t == nullptr || s == nullptr) {
        return 0;
    }
    // Parameters are stricter than assignment: character types must have the same code, so a CHAR
    // source does not fit a VARCHAR parameter even when it is short enough.
    if (is_char(t->type) && is_char(s->type) && t->type != s->type) {
        return 0;
    }
    if (t->type == NTYPE_UNKNOWN || s->type == NTYPE_UNKNOWN) {
        return 0;
    }
    return ntype_is_same_for_assign(session, t, s);
}

int32_t
ntype_is_same_class_blob(const ntype* cls, const ntype* blob)
{
    // The null test has to precede the read of cls_id. The class is matched by id, not by
    // descriptor address.
    return cls->type == NTYPE_CLASS && cls_of(cls) != nullptr && ntype_is_class_blob(blob) &&
           class_word(blob) == cls_of(cls)->cls_id;
}

int32_t
ntype_cls_is_super_cls(const ntype* cls, const ntype* other)
{
    const ntype_cls_desc *c = cls_of(cls), *o = cls_of(other);
    if (c == nullptr || o == nullptr) {
        return 0;
    }
    // OBJECT is decided by the other class's id and hook attributes, without walking its parents.
    if (c->cls_id == NTYPE_CLSID_OBJECT) {
        if (o->cls_id > 0xDFFFFFFu) {
            return 1;
        }
        dta_hook_class_attr_fn hook = class_attr_hook();
        // A collection counts as below OBJECT only when the hook gives it a value other than -1
        // for ATTR_CLTN and exactly -1 for ATTR_6. Without a hook the answer is 0.
        return o->cls_id == NTYPE_CLSID_COLLECTION && hook != nullptr &&
               hook(const_cast<ntype_cls_desc*>(o), ATTR_CLTN) != -1 &&
               hook(const_cast<ntype_cls_desc*>(o), ATTR_6) == -1;
    }
    // The walk starts at the parent, so a class is not found to be its own super class here. Ids
    // are compared rather than addresses, so separate descriptors of one class still match.
    for (const ntype_cls_desc* p = o->parent; p != nullptr; p = p->parent) {
        if (p->cls_id == c->cls_id) {
            return 1;
        }
    }
    return 0;
}

void
ntype_oid_rowinfo_type_init(xqenv* session)
{
    (void)session;
}

void
nytpe_oid_rowinfo_type_deinit(xqenv* session)
{
    (void)session;
}

const ntype*
ntype_get_oid_or_rowinfo_tp(uint16_t column_id, int32_t alt)
{
    // The returned rows are shared constants that the caller must neither change nor free. alt
    // matters for 0xFFF2 alone, and ids other than these two get the ROWID row.
    if (column_id == 0xFFF1) {
        return &kPseudo[2];
    }
    if (column_id == 0xFFF2) {
        return alt ? &kPseudo[1] : &kPseudo[0];
    }
    return &kPseudo[3];
}

}  // extern "C"
