/* Cast permission, conversion cost and the spatial, vector and JSON cast rules. */
#include <initializer_list>

#include "xq/ntype.h"

namespace {

// Decides whether source type s may be cast to target type t, and at what cost.
// ntype_check_cast_ex is an ordered chain in which the first rule that applies settles the answer;
// pairs that no rule claims are read from ntype_cast_map. Spatial, vector and JSON pairs have rule
// functions of their own, and ntype_get_cpt_value reuses the vector and JSON ones before handing
// over to ntype_get_cpt_value_low. Classes and class BLOBs are matched by a 32-bit id, taken from
// the class descriptor or from the low half of cls_word.
constexpr uint32_t GEO2_FIRST = 0xE000071u;
constexpr uint32_t GEO2_GEOGRAPHY = 0xE000081u;
constexpr uint32_t GEO2_BOX2D = 0xE000082u;
constexpr uint32_t GEO2_BOX3D = 0xE000083u;
constexpr uint32_t SDO_GEOMETRY = 0xE00008Eu;

bool
is_char(int32_t code)
{
    return code >= NTYPE_CHAR && code <= NTYPE_VARCHAR;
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

/* Class id of a CLASS, class word of a class BLOB, else 0. */
uint32_t
class_id_of(const ntype* t)
{
    if (t->type == NTYPE_CLASS) {
        // A class without a descriptor gives 0, the same answer as a type that is no class at all;
        // ntype_need_cast4 relies on 0 meaning "no id".
        return cls_of(t) != nullptr ? cls_of(t)->cls_id : 0;
    }
    if (ntype_is_class_blob(t)) {
        return class_word(t);
    }
    return 0;
}

bool
is_geometry_id(uint32_t id)
{
    return id >= GEO2_FIRST && id < GEO2_GEOGRAPHY;
}

bool
is_geo2_id(uint32_t id) /* geometry and geography, boxes excluded */
{
    return id >= GEO2_FIRST && id <= GEO2_GEOGRAPHY;
}

bool
is_box_id(uint32_t id)
{
    return id == GEO2_BOX2D || id == GEO2_BOX3D;
}

bool
text_holder(const ntype* t) /* can hold vector or spatial text */
{
    // A file type can carry the NTYPE_VARCHAR code, so that code alone does not prove text.
    return t->type == NTYPE_CHAR || t->type == NTYPE_CHAR_VAR || t->type == NTYPE_TEXT ||
           (t->type == NTYPE_VARCHAR && !ntype_is_bfile(t));
}

bool
is_json_any(const ntype* t)
{
    return ntype_is_jsonb(t, 2) != 0;
}

bool
is_sdo_geometry(const ntype* t)
{
    return class_id_of(t) == SDO_GEOMETRY;
}

bool
super_either(const ntype* a, const ntype* b)
{
    return ntype_cls_is_super_cls(a, b) || ntype_cls_is_super_cls(b, a);
}

/* Super-class tests where one side is a class BLOB: stand in a CLASS of its word. */
int32_t
blob_super_of(const ntype* cls_type, const ntype* blob)
{
    // The descriptor is borrowed from the BLOB for the length of the call; without one there is
    // nothing to compare and the answer is no.
    const ntype_cls_desc* c = cls_of(blob);
    if (c == nullptr) {
        return 0;
    }
    ntype as_cls{};
    as_cls.type = NTYPE_CLASS;
    as_cls.complex = const_cast<ntype_cls_desc*>(c);
    return ntype_cls_is_super_cls(cls_type, &as_cls);
}

int32_t
class_super_of_blob(const ntype* blob, const ntype* cls_type)
{
    const ntype_cls_desc* c = cls_of(blob);
    if (c == nullptr) {
        return 0;
    }
    ntype as_cls{};
    as_cls.type = NTYPE_CLASS;
    as_cls.complex = const_cast<ntype_cls_desc*>(c);
    return ntype_cls_is_super_cls(&as_cls, cls_type);
}

bool
is_word_any(uint32_t w)
{
    return w == 6 || w == 7 || w == 8;
}

}  // namespace

extern "C" {

int32_t
ntype_is_spatial(const ntype* t)
{
    if (t->type == NTYPE_CLASS) {
        const uint32_t id = class_id_of(t);
        return is_geo2_id(id) || id == SDO_GEOMETRY || is_box_id(id);
    }
    if (t->type != NTYPE_BLOB) {
        return 0;
    }
    // Box words are tested before ntype_is_class_blob, so a BLOB with a box word counts as spatial
    // whatever that test says.
    if (is_box_id(class_word(t))) {
        return 1;
    }
    if (!ntype_is_class_blob(t)) {
        return 0;
    }
    return is_geo2_id(class_word(t)) || class_word(t) == SDO_GEOMETRY;
}

// Geometry and geography convert both ways, but between geometry ids only the step to the general
// one is allowed: 0xE000072 to 0xE000071 gives 1, the reverse gives 0.
int32_t
ntype_can_cast_spatial_clsid(uint32_t a, uint32_t b)
{
    if (a == b) {
        return 1;
    }
    if ((is_geometry_id(a) && b == GEO2_GEOGRAPHY) || (is_geometry_id(b) && a == GEO2_GEOGRAPHY)) {
        return 1;
    }
    return b == GEO2_FIRST && is_geometry_id(a);
}

int32_t
ntype_can_cast_spatial(const ntype* s, const ntype* t, int32_t class_mode)
{
    if (text_holder(t)) {
        return 1;
    }
    // Text targets have already returned, so SDO_GEOMETRY can be cast to text but not from it.
    if (text_holder(s)) {
        return !is_sdo_geometry(t);
    }
    if (t->type == NTYPE_CLASS && s->type == NTYPE_BLOB) {
        if (!ntype_is_class_blob(s)) {
            return 0;
        }
        return ntype_can_cast_spatial_clsid(class_word(s), class_id_of(t)) ||
               (class_mode == 1 && class_super_of_blob(s, t));
    }
    if (s->type == NTYPE_CLASS && t->type == NTYPE_BLOB) {
        if (!ntype_is_class_blob(t)) {
            return 0;
        }
        // This direction wants equal ids or a super-class relation; the geometry and geography
        // conversions of ntype_can_cast_spatial_clsid are not applied here.
        return class_id_of(s) == class_word(t) || blob_super_of(s, t) || class_super_of_blob(t, s);
    }
    if (s->type == NTYPE_CLASS && t->type == NTYPE_CLASS) {
        return ntype_can_cast_spatial_clsid(class_id_of(s), class_id_of(t)) || super_either(s, t);
    }
    return 0;
}

int32_t
ntype_need_cast4(const ntype* a, const ntype* b)
{
    if (!ntype_is_spatial(a) && !ntype_is_spatial(b)) {
        return 0;
    }
    if (text_holder(a) || text_holder(b)) {
        return 1;
    }
    const uint32_t ia = class_id_of(a), ib = class_id_of(b);
    if (ia == 0 || ib == 0) {
        return 0;
    }
    // With equal ids a cast is needed only between the CLASS form and the BLOB form. Two different
    // geometry ids fall through to the last test and give 0.
    if (ia == ib) {
        return a->type != b->type;
    }
    return (ia == GEO2_GEOGRAPHY && is_geometry_id(ib)) ||
           (ib == GEO2_GEOGRAPHY && is_geometry_id(ia));
}

int32_t
ntype_can_cast_vector(const ntype* s, const ntype* t)
{
    if (ntype_is_vector(s) && ntype_is_vector(t)) {
        return 1;
    }
    // One suitable side is enough here, so callers must first have found a vector on at least one
    // side, as both callers in this code do.
    return text_holder(s) || text_holder(t) || is_json_any(s) || is_json_any(t) ||
           s->type == NTYPE_NULL || t->type == NTYPE_NULL;
}

int32_t
ntype_can_cast_json(const ntype* t)
{
    const int32_t c = t->type;
    return is_json_any(t) || c == NTYPE_BOOL || text_holder(t) || c == NTYPE_NULL ||
           c == NTYPE_UNKNOWN || ntype_is_digit(c) || ntype_is_vector(t) || c == NTYPE_DATE ||
           c == NTYPE_TIME || c == NTYPE_TIMESTAMP;
}

int32_t
ntype_can_be_json_path(int32_t code)
{
    return is_char(code) || code == NTYPE_NULL || code == NTYPE_UNKNOWN;
}

int32_t
ntype_check_cast_ex(xqenv* session, const ntype* t, const ntype* s, int32_t implicit,
                    int32_t class_mode)
{
    const int32_t tc = t->type, sc = s->type;
    // This comes before the NULL rule, so with class_mode 1 a NULL or unknown type on either side
    // is refused.
    if (class_mode == 1 &&
        !((tc == NTYPE_CLASS || tc == NTYPE_BLOB) && (sc == NTYPE_CLASS || sc == NTYPE_BLOB))) {
        return 0;
    }
    if (tc == NTYPE_NULL || sc == NTYPE_NULL || tc == NTYPE_UNKNOWN || sc == NTYPE_UNKNOWN) {
        return 1;
    }
    // Vectors are settled before the sameness test, so two vector types that differ may still be
    // cast to each other.
    if (ntype_is_vector(t) || ntype_is_vector(s)) {
        return ntype_can_cast_vector(s, t);
    }
    if (ntype_is_same(session, s, t)) {
        return 1;
    }
    if (ntype_is_spatial(t) || ntype_is_spatial(s)) {
        return ntype_can_cast_spatial(s, t, class_mode);
    }
    if (tc == NTYPE_PL116 || sc == NTYPE_PL116) {
        return 0;
    }
    if (tc == NTYPE_CLASS && sc == NTYPE_CLASS) {
        return super_either(s, t);
    }
    if (sc == NTYPE_CLASS && tc == NTYPE_BLOB) {
        if (!ntype_is_class_blob(t)) {
            return 0;
        }
        const uint32_t k = class_id_of(s), w = class_word(t);
        // An equal id says only that both are collections, so their descriptors have to be
        // compared as well.
        if (k == NTYPE_CLSID_COLLECTION) {
            return w == NTYPE_CLSID_COLLECTION && t->complex != nullptr &&
                   ntype_cltn_is_same(session, cls_of(s), cls_of(t));
        }
        // For words 6, 7 and 8 the ids must be equal; the super-class tests are skipped.
        if (is_word_any(w)) {
            return k == w;
        }
        return w == k || blob_super_of(s, t) || class_super_of_blob(t, s);
    }
    if (sc == NTYPE_BLOB && tc == NTYPE_CLASS) {
        if (!ntype_is_class_blob(s)) {
            return 0;
        }
        const uint32_t k = class_id_of(t), w = class_word(s);
        if (k == NTYPE_CLSID_COLLECTION) {
            return w == NTYPE_CLSID_COLLECTION && s->complex != nullptr &&
                   ntype_cltn_is_same(session, cls_of(s), cls_of(t));
        }
        if (is_word_any(w)) {
            return k == w;
        }
        // From BLOB to CLASS the test with the BLOB's class as first argument counts only in
        // class_mode 1, while the CLASS to BLOB branch above accepts both directions in either
        // mode.
        return w == k || blob_super_of(t, s) || (class_mode == 1 && class_super_of_blob(s, t));
    }
    // The file rules must stay ahead of the character rules, because a file type with the
    // NTYPE_VARCHAR code would otherwise pass as text.
    if (ntype_is_bfile(t)) {
        return ntype_is_bfile(s) || ntype_is_empty_str(session, s);
    }
    if (ntype_is_bfile(s)) {
        return 0;
    }
    if (is_char(tc) && (sc == NTYPE_CLASS || ntype_is_class_blob(s))) {
        return 1;
    }
    if (tc == NTYPE_CLASS && is_char(sc)) {
        return 1;
    }
    // Class pairs, class and BLOB pairs and the character exceptions have returned by now, so a
    // class here faces a type it cannot be cast with.
    if (tc == NTYPE_CLASS || sc == NTYPE_CLASS) {
        return 0;
    }
    if (is_char(sc) && (tc == NTYPE_BLOB || tc == NTYPE_TEXT)) {
        return 1;
    }
    if (is_char(tc) && sc == NTYPE_TEXT) {
        return 1;
    }
    if (ntype_is_binary(sc) && tc == NTYPE_BLOB) {
        return !ntype_is_class_blob(t);
    }
    if ((sc == NTYPE_BIT || sc == NTYPE_BOOL) && ntype_is_interval(tc)) {
        return 0;
    }
    // Composites that ntype_is_same accepted returned long before this, so only differing ones are
    // refused.
    for (int32_t c : {tc, sc}) {
        if (c == NTYPE_ARR || c == NTYPE_RECORD || c == NTYPE_SARR || c == NTYPE_RESERVED4) {
            return 0;
        }
    }
    if (tc == NTYPE_BLOB && sc == NTYPE_BLOB &&
        (ntype_is_class_blob(t) || ntype_is_class_blob(s))) {
        if (t->prec != s->prec) {
            return 0;
        }
        const uint32_t wt = class_word(t), ws = class_word(s);
        if (wt == ws) {
            if (wt != NTYPE_CLSID_COLLECTION) {
                return 1;
            }
            if (cls_of(t) == nullptr || cls_of(s) == nullptr) {
                return 0;
            }
            return ntype_cltn_is_same(session, cls_of(t), cls_of(s));
        }
        // The words are known to differ here, and a target word of 6, 7 or 8 accepts nothing but
        // its own.
        if (is_word_any(wt)) {
            return 0;
        }
        ntype ct{}, cs{};
        ct.type = cs.type = NTYPE_CLASS;
        ct.complex = t->complex;
        cs.complex = s->complex;
        return ntype_cls_is_super_cls(&ct, &cs) ||
               (class_mode == 1 && ntype_cls_is_super_cls(&cs, &ct));
    }
    if (is_json_any(s)) {
        return ntype_can_cast_json(t);
    }
    if (is_json_any(t)) {
        return ntype_can_cast_json(s);
    }
    // Guards the table lookup: negative codes and those from NTYPE_NULL up have no row or column.
    if (tc < 0 || sc < 0 || tc >= NTYPE_NULL || sc >= NTYPE_NULL) {
        return 0;
    }
    const int32_t e = ntype_cast_map[tc][sc];
    // The target is the first index. An entry of 1 allows the cast in both modes; any other
    // nonzero entry allows it only when implicit is 0.
    return implicit ? e == 1 : e != 0;
}

int32_t
ntype_check_cast(xqenv* session, const ntype* t, const ntype* s, int32_t implicit)
{
    return ntype_check_cast_ex(session, t, s, implicit, 0);
}

int32_t
ntype_get_cpt_value(xqenv* session, const ntype* t, const ntype* s, int32_t selector)
{
    if (ntype_is_bfile(t)) {
        if (ntype_is_bfile(s)) {
            return 0;
        }
        // -2 reports that there is no conversion; NULL is the one other source a file target takes
        // at no cost.
        return s->type == NTYPE_NULL ? 0 : -2;
    }
    if (ntype_is_bfile(s)) {
        return -2;
    }
    if (is_json_any(s)) {
        if (is_json_any(t)) {
            return ntype_is_same(session, t, s) ? 0 : 1000000;
        }
        // Only a JSON source is priced here. A JSON target with another source goes on to the
        // vector rules and then to ntype_get_cpt_value_low.
        if (ntype_can_cast_json(t)) {
            return 1000000;
        }
    }
    if (ntype_is_vector(t) || ntype_is_vector(s)) {
        if (ntype_is_vector(t) && ntype_is_vector(s)) {
            return 0;
        }
        if (ntype_can_cast_vector(s, t)) {
            return 1000000;
        }
        // Exactly one side is a vector here, so this refuses the pair when the other side is a
        // plain BLOB.
        if ((t->type == NTYPE_BLOB && !ntype_is_vector(t)) ||
            (s->type == NTYPE_BLOB && !ntype_is_vector(s))) {
            return -2;
        }
    }
    return ntype_get_cpt_value_low(t->type, s->type, selector);
}

}  // extern "C"
