/* Exact sameness of composite types, class kinds and super-class levels, arrays,
 * the string and object slot lists of composite values with the release and
 * preparation of their string slots, the spatial and point-cloud class ids and
 * their names, and the fixed character-length rewrite. */
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/mem.h"
#include "xq/nstr.h"
#include "xq/ntype.h"
#include "ntype_same_priv.h"

namespace {

// Compares composite types exactly, finds super-class distances, builds and reads array types,
// lists the string and object slots of composite values and maps class ids to names. Sameness is
// recursive: ntype_is_same_complete_ex sends composites to its _comp partner, which comes back for
// each element or field type. slot_walk counts offsets in 8-byte slots, and the clear and init
// functions turn such offsets into addresses. The one changing shared state here is the list of
// made array descriptors, guarded by a mutex.
constexpr int32_t E_NO_MEMORY = -503;
constexpr int32_t E_TOO_MANY_OBJECTS = -3524;
constexpr uint8_t ERR_TAG = 5;
constexpr uint32_t STR_SLOTS = 10; /* an 80-byte string value in 8-byte slots */
// Bounds the walks along super-class and array chains, so that a chain leading back into itself
// still ends.
constexpr int32_t MAX_SUPER_STEPS = 4096;
constexpr int32_t MAX_OBJ_NUM_DEFAULT = 1000000;

const ntype_cls_desc*
cls_of(const ntype* t)
{
    return static_cast<const ntype_cls_desc*>(t->complex);
}

uint32_t
class_word(const ntype* t)
{
    return (uint32_t)(t->cls_word & 0xFFFFFFFFu);
}

// The cursor class is recognised by the address of its descriptor, as given by the hook. While no
// hook is installed no class counts as a cursor class, and ntype_is_same_complete_ex_comp goes by
// the class id alone.
bool
is_cursor_class(const ntype_cls_desc* c)
{
    auto hook = reinterpret_cast<dta_hook_cursor_class_fn>(global_dta_hook[DTA_HOOK_CURSOR_CLASS]);
    return hook != nullptr && c != nullptr && hook() == c;
}

bool
names_equal(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) {
        return true; /* a missing name is not compared */
    }
    // The same parameter steers lookup below: 1 compares exactly, any other value ignores case.
    if (ini_get_value2(nullptr, INI_PARA_GLOBAL_STR_CASE_SENSITIVE) == 1) {
        return strcmp(a, b) == 0;
    }
    return strcasecmp(a, b) == 0;
}

const ntype_field*
fields_of(const void* rec)
{
    auto* r = static_cast<const ntype_rec_desc*>(rec);
    return r == nullptr ? nullptr : static_cast<const ntype_field*>(r->first_field);
}

/* A class of code 119 with its descriptor, or null. */
const ntype_cls_desc*
class_desc(const ntype* t)
{
    return t != nullptr && t->type == NTYPE_CLASS ? cls_of(t) : nullptr;
}

// Gives 0 for a non-class, for another class id and for a collection whose part is missing, so
// such types match none of the kinds 1, 2 and 3 that the callers test for.
int32_t
collection_kind(const ntype* t)
{
    const ntype_cls_desc* c = class_desc(t);
    if (c == nullptr || c->cls_id != NTYPE_CLSID_COLLECTION || c->cltn_part == nullptr) {
        return 0;
    }
    return static_cast<const ntype_cltn_part*>(c->cltn_part)->kind;
}

bool
cls_id_is(const ntype* t, uint32_t id)
{
    const ntype_cls_desc* c = class_desc(t);
    return c != nullptr && c->cls_id == id;
}

// Taking the id test as a function lets one range check serve both the CLASS form, through
// cls_test, and the BLOB form here.
bool
blob_word_is(const ntype* t, bool (*test)(uint32_t))
{
    return ntype_is_class_blob(t) && test(class_word(t));
}

bool
cls_test(const ntype* t, bool (*test)(uint32_t))
{
    const ntype_cls_desc* c = class_desc(t);
    return c != nullptr && test(c->cls_id);
}

/* Class-id ranges. */
constexpr uint32_t GEO_FIRST = 0xE000064u, GEO_LAST = 0xE00006Fu;
constexpr uint32_t GEO2_GEOGRAPHY = 0xE000081u;
constexpr uint32_t BOX2D = 0xE000082u, BOX3D = 0xE000083u;
constexpr uint32_t PCPOINT = 0xE000087u, PCPATCH = 0xE000088u;
constexpr uint32_t SDO_GEOMETRY = 0xE00008Eu, SDOAGGRTYPE = 0xE000095u;

bool
id_geo(uint32_t id)
{
    return id >= GEO_FIRST && id <= GEO_LAST;
}
bool
id_geo2_all(uint32_t id)
{
    return ndct_is_geo2_clsid(id) != 0;
}
// Stops at the geography id and so leaves out the two box ids above it. The CLASS test uses this
// range, while the BLOB test goes through id_geo2_all.
bool
id_geo2(uint32_t id)
{
    return id >= NDCT_GEO2_CLSID_FIRST && id <= GEO2_GEOGRAPHY;
}
bool
id_geometry(uint32_t id)
{
    return ndct_is_geo2_geometry_clsid(id) != 0;
}
bool
id_geography(uint32_t id)
{
    return id == GEO2_GEOGRAPHY;
}
bool
id_box(uint32_t id)
{
    return id == BOX2D || id == BOX3D;
}
bool
id_sdo(uint32_t id)
{
    return id == SDO_GEOMETRY;
}
bool
id_sdoaggr(uint32_t id)
{
    return id == SDOAGGRTYPE;
}
bool
id_pcpoint(uint32_t id)
{
    return id == PCPOINT;
}
bool
id_pcpatch(uint32_t id)
{
    return id == PCPATCH;
}

// Box ids count as nonspatial here, whatever the two range tests say about them.
bool
nonspatial_word(uint32_t w)
{
    return (!ndct_is_sdo_clsid(w) && !ndct_is_geo2_clsid(w)) || id_box(w);
}

struct name_id {
    const char* name;
    uint32_t id;
};

// Several names occur in this table and in kGeo2 with different ids: ST_POINT is 0xE000065 here
// and 0xE000072 there. Each table therefore has its own lookup function, and the two must not be
// merged.
const name_id kGeo[] = {
    {"ST_GEOMETRY", 0xE000064u},       {"ST_POINT", 0xE000065u},
    {"ST_CURVE", 0xE000066u},          {"ST_LINESTRING", 0xE000067u},
    {"ST_SURFACE", 0xE000068u},        {"ST_POLYGON", 0xE000069u},
    {"ST_GEOMCOLLECTION", 0xE00006Au}, {"ST_MULTIPOINT", 0xE00006Bu},
    {"ST_MULTICURVE", 0xE00006Cu},     {"ST_MULTILINESTRING", 0xE00006Du},
    {"ST_MULTISURFACE", 0xE00006Eu},   {"ST_MULTIPOLYGON", 0xE00006Fu},
};

const name_id kGeo2[] = {
    {"ST_GEOMETRY", 0xE000071u},       {"ST_POINT", 0xE000072u},
    {"ST_LINESTRING", 0xE000073u},     {"ST_POLYGON", 0xE000074u},
    {"ST_MULTIPOINT", 0xE000075u},     {"ST_MULTILINESTRING", 0xE000076u},
    {"ST_MULTIPOLYGON", 0xE000077u},   {"ST_GEOMETRYCOLLECTION", 0xE000078u},
    {"ST_CIRCULARSTRING", 0xE000079u}, {"ST_COMPOUNDCURVE", 0xE00007Au},
    {"ST_CURVEPOLYGON", 0xE00007Bu},   {"ST_MULTICURVE", 0xE00007Cu},
    {"ST_MULTISURFACE", 0xE00007Du},   {"ST_POLYHEDRALSURFACE", 0xE00007Eu},
    {"ST_TRIANGLE", 0xE00007Fu},       {"ST_TIN", 0xE000080u},
    {"ST_GEOGRAPHY", 0xE000081u},      {"ST_BOX2D", 0xE000082u},
    {"ST_BOX3D", 0xE000083u},
};

const name_id kPointCloud[] = {
    {"PCPOINT", PCPOINT},
    {"PCPATCH", PCPATCH},
};

const name_id kSdo[] = {
    {"SDO_GEOMETRY", 0xE00008Eu},        {"SDO_POINT_TYPE", 0xE00008Fu},
    {"SDO_ELEM_INFO_ARRAY", 0xE000090u}, {"SDO_ORDINATE_ARRAY", 0xE000091u},
    {"SDO_GEOMETRY_ARRAY", 0xE000092u},  {"SDO_DIM_ELEMENT", 0xE000093u},
    {"SDO_DIM_ARRAY", 0xE000094u},       {"SDOAGGRTYPE", 0xE000095u},
};

// The result is 64 bits wide, so every 32-bit id fits and -1 stays free to mean a null or unknown
// name. The table length is deduced from the argument, so a new row needs no other change.
template <size_t N>
int64_t
lookup(const name_id (&table)[N], const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    bool exact = ini_get_value2(nullptr, INI_PARA_GLOBAL_STR_CASE_SENSITIVE) == 1;
    for (const name_id& e : table) {
        if (exact ? strcmp(e.name, name) == 0 : strcasecmp(e.name, name) == 0) {
            return e.id;
        }
    }
    return -1;
}

int32_t
append_node(xqenv* session, ntype_off_list* list, uint32_t off, uint32_t arg_no, mem_heap* heap,
            const char* func)
{
    /* a process that never read the parameter file holds 0: use the parameter's default */
    int32_t limit = ini_get_value2(session, INI_PARA_NTYPE_MAX_OBJ_NUM);
    if (limit <= 0) {
        limit = MAX_OBJ_NUM_DEFAULT;
    }
    // Checked before the allocation, so a refused entry leaves the list as it was. With a limit of
    // 2 the third call fails. The count is per list, so strings and objects are limited
    // separately.
    if (list->count >= limit) {
        xqerr_stk_push(session, E_TOO_MANY_OBJECTS, func, ERR_TAG);
        return E_TOO_MANY_OBJECTS;
    }
    // Nodes belong to the caller's heap and are released with it, so a list must not be used after
    // its heap is freed.
    auto* n = static_cast<ntype_off_node*>(
        mem_heap_alloc_low(session, heap, sizeof(ntype_off_node), 0, __FILE__, __LINE__));
    if (n == nullptr) {
        return E_NO_MEMORY;
    }
    n->off = off;
    n->arg_no = arg_no;
    n->prev = list->last;
    n->next = nullptr;
    if (list->last != nullptr) {
        list->last->next = n;
    } else {
        list->first = n;
    }
    list->last = n;
    list->count++;
    return 0;
}

/* The walk shared by both slot lists: obj null records strings only. */
int32_t
slot_walk(xqenv* session, const ntype* t, uint32_t arg_no, uint32_t* offset, ntype_off_list* obj,
          ntype_off_list* str, mem_heap* heap, const char* func)
{
    // Repeated on each recursive call, so a large composite stops soon after the heap reports an
    // overflow.
    if (heap != nullptr && mem_heap_mem_overflow(heap)) {
        xqerr_stk_push(session, E_NO_MEMORY, func, ERR_TAG);
        return E_NO_MEMORY;
    }
    int32_t rc = 0;
    if (t->type == NTYPE_SARR) {
        auto* d = static_cast<const ntype_arr_desc*>(t->complex);
        if (d == nullptr) {
            return 0;
        }
        // The element type is walked once per element, with the shared offset moving on. For three
        // strings from offset 0 the nodes get 0, 10 and 20, and the offset ends at 30.
        for (int32_t i = 0; i < d->count && rc == 0; i++) {
            rc = slot_walk(session, &d->elem, arg_no, offset, obj, str, heap, func);
        }
    } else if (t->type == NTYPE_RECORD) {
        // Fields are laid out in list order. With an object list, a record of string, class,
        // string from offset 0 gives strings at 0 and 11, an object at 10, and a final offset of
        // 21.
        for (const ntype_field* f = fields_of(t->complex); f != nullptr && rc == 0; f = f->next) {
            rc = slot_walk(session, &f->type, arg_no, offset, obj, str, heap, func);
        }
    } else if (t->type >= 0 && t->type < NTYPE_FLAG_ARR_LEN &&
               ntype_represent_nstr_flag_arr[t->type]) {
        // The offset moves only after the node was added, so on failure it still names the slot
        // that could not be recorded.
        rc = append_node(session, str, *offset, arg_no, heap, func);
        if (rc == 0) {
            *offset += STR_SLOTS;
        }
        return rc;
    } else if (obj != nullptr && (t->type == NTYPE_ARR || t->type == NTYPE_CLASS)) {
        // With an object list, an array or class takes one slot and is not entered. Without one it
        // falls to the last branch and moves the offset by ntype_get_length. Both sides of a
        // layout must therefore use the same mode.
        rc = append_node(session, obj, *offset, 0, heap, func);
        if (rc == 0) {
            *offset += 1;
        }
        return rc;
    } else {
        *offset += ntype_get_length(t);
        return 0;
    }
    // A failed allocation in append_node passes up without an error pushed; other codes are pushed
    // again under the caller's function name.
    if (rc != 0 && rc != E_NO_MEMORY) {
        xqerr_stk_push(session, rc, func, ERR_TAG);
    }
    return rc;
}

}  // namespace

extern "C" {

int32_t
ndct_is_geo_clsid(uint32_t id)
{
    return id_geo(id);
}

int32_t
ndct_is_geo2_geometry_clsid(uint32_t id)
{
    // The upper bound is ST_TIN in kGeo2, the last id before geography.
    return id >= NDCT_GEO2_CLSID_FIRST && id <= 0xE000080u;
}

int32_t
ndct_is_geo2_geography_clsid(uint32_t id)
{
    return id_geography(id);
}

/* ------------------------------------------------------------ exact sameness */

int32_t
ntype_field_is_same_ex(xqenv* session, const ntype_field* a, const ntype_field* b)
{
    if (!names_equal(a->name, b->name)) {
        return 0;
    }
    if (memcmp(a->attr, b->attr, sizeof a->attr) != 0 || a->attr16 != b->attr16) {
        return 0;
    }
    // For the default expression and the other pointer only presence is compared, so two fields
    // with different defaults can still be the same.
    if ((a->default_expr == nullptr) != (b->default_expr == nullptr) ||
        (a->other == nullptr) != (b->other == nullptr)) {
        return 0;
    }
    return ntype_is_same_complete_ex(session, &a->type, &b->type);
}

int32_t
ntype_fields_is_same_ex(xqenv* session, const ntype_field* a, const ntype_field* b)
{
    return ntype_field_lists_same(a, b, [session](const ntype_field* x, const ntype_field* y) {
        return ntype_field_is_same_ex(session, x, y) != 0;
    });
}

int32_t
ntype_csr_is_same_ex(xqenv* session, const ntype* a, const ntype* b)
{
    auto* ra = static_cast<const ntype_rec_desc*>(a->cursor);
    auto* rb = static_cast<const ntype_rec_desc*>(b->cursor);
    // The field counts are compared first, which avoids walking lists that cannot match. A cursor
    // without a record descriptor is never the same as another, not even one that lacks it too.
    if (ra == nullptr || rb == nullptr || ra->n_fields != rb->n_fields) {
        return 0;
    }
    return ntype_fields_is_same_ex(session, static_cast<const ntype_field*>(ra->first_field),
                                   static_cast<const ntype_field*>(rb->first_field));
}

int32_t
ntype_cltn_is_same_ex(xqenv* session, const ntype_cls_desc* a, const ntype_cls_desc* b)
{
    auto exact = [session](const ntype* x, const ntype* y) {
        return ntype_is_same_complete_ex(session, x, y) != 0;
    };
    return ntype_cltn_parts_same(a, b, exact, exact);
}

// Switches on a's code alone, so the caller must have checked that both codes are equal, as
// ntype_is_same_complete_ex does.
int32_t
ntype_is_same_complete_ex_comp(xqenv* session, const ntype* a, const ntype* b)
{
    switch (a->type) {
    case NTYPE_ARR:
        return ntype_arr_parts_same(a, b, [session](const ntype* x, const ntype* y) {
            return ntype_is_same_complete_ex(session, x, y) != 0;
        });
    case NTYPE_CLASS: {
        const ntype_cls_desc *ca = cls_of(a), *cb = cls_of(b);
        if (ca == nullptr || cb == nullptr || ca->cls_id != cb->cls_id) {
            return 0;
        }
        // Cursor classes are taken out first because their equal ids say nothing about the record
        // they return. For a class that is neither cursor nor collection, equal ids are enough.
        if (is_cursor_class(ca)) {
            return ntype_csr_is_same_ex(session, a, b);
        }
        if (ca->cls_id == NTYPE_CLSID_COLLECTION) {
            return ntype_cltn_is_same_ex(session, ca, cb);
        }
        return 1;
    }
    case NTYPE_RECORD:
        if (a->complex == nullptr || b->complex == nullptr) {
            return 0;
        }
        return ntype_fields_is_same_ex(session, fields_of(a->complex), fields_of(b->complex));
    case NTYPE_SARR: {
        auto* da = static_cast<const ntype_arr_desc*>(a->complex);
        auto* db = static_cast<const ntype_arr_desc*>(b->complex);
        // The element count belongs to the type: arrays of 3 and 4 of the same element differ.
        return da != nullptr && db != nullptr && da->count == db->count &&
               ntype_is_same_complete_ex(session, &da->elem, &db->elem);
    }
    default:
        return 0;
    }
}

int32_t
ntype_is_same_complete_ex(xqenv* session, const ntype* a, const ntype* b)
{
    if (a->type != b->type) {
        return 0;
    }
    int32_t result = 1;
    // When this call returns 0 the question is already settled and result holds the answer;
    // otherwise the types have to be compared in depth.
    if (!ntype_check_if_neccessary(a, b, &result)) {
        return result;
    }
    switch (a->type) {
    case NTYPE_ARR:
    case NTYPE_CLASS:
    case NTYPE_RECORD:
    case NTYPE_SARR:
        return ntype_is_same_complete_ex_comp(session, a, b);
    default:
        return ntype_is_same_low(session, a, b, 0);
    }
}

/* ------------------------------------------------------------ classes */

int32_t
ntype_get_super_class_level(const ntype* a, const ntype* b)
{
    // Counts the steps up from a to b: 1 for the direct super class, 2 for the one above it. 0
    // means b is not above a, so a class compared with itself normally gives 0 too.
    const ntype_cls_desc* ca = class_desc(a);
    const ntype_cls_desc* cb = class_desc(b);
    if (ca == nullptr || cb == nullptr) {
        return 0;
    }
    const ntype_cls_desc* c = ca;
    for (int32_t level = 1; level <= MAX_SUPER_STEPS; level++) {
        auto* e = static_cast<const ntype_field*>(c->super_entry);
        if (e == nullptr || e->type.type != NTYPE_CLASS || e->type.complex == nullptr) {
            return 0;
        }
        const ntype_cls_desc* up = cls_of(&e->type);
        // Classes are matched by id and not by descriptor address, so two descriptors of one class
        // count as equal.
        if (up->cls_id == cb->cls_id) {
            return level;
        }
        if (up->cls_id == c->cls_id) {
            return 0; /* an entry leading back to the same class */
        }
        c = up;
    }
    return 0;
}

int32_t
ntype_is_class(const ntype* t)
{
    return t->type == NTYPE_CLASS || ntype_is_class_blob(t);
}
int32_t
ntype_is_cursor(const ntype* t)
{
    return cls_id_is(t, NTYPE_CLSID_CURSOR);
}
int32_t
ntype_is_collection(const ntype* t)
{
    return cls_id_is(t, NTYPE_CLSID_COLLECTION);
}
int32_t
ntype_is_varray(const ntype* t)
{
    return collection_kind(t) == 1;
}
int32_t
ntype_is_nsttab(const ntype* t)
{
    return collection_kind(t) == 2;
}
int32_t
ntype_is_indtab(const ntype* t)
{
    return collection_kind(t) == 3;
}
int32_t
ntype_is_anytp(const ntype* t)
{
    return cls_id_is(t, 6);
}
int32_t
ntype_is_anydts(const ntype* t)
{
    return cls_id_is(t, 8);
}

int32_t
ntype_is_any_cltn(const ntype* t)
{
    const ntype_cls_desc* c = class_desc(t);
    if (c == nullptr || c->cls_id != NTYPE_CLSID_COLLECTION || c->cltn_part == nullptr) {
        return 0;
    }
    const ntype* e = static_cast<const ntype_cltn_part*>(c->cltn_part)->elem_type;
    // An element type of NTYPE_UNKNOWN marks a collection that is not bound to a particular
    // element.
    return e != nullptr && e->type == NTYPE_UNKNOWN;
}

int32_t
ntype_is_unsure_pltype(const ntype* t)
{
    // Tested directly because class_desc returns null both for this case and for a type that is no
    // class.
    return t->type == NTYPE_CLASS && t->complex == nullptr;
}

uint32_t
ntype_get_pltype_schid(const ntype* t)
{
    // 0xFFFFFFFF is the "no schema id" answer, given for a null type, a missing descriptor and any
    // type code not listed below.
    if (t == nullptr || t->complex == nullptr) {
        return 0xFFFFFFFFu;
    }
    switch (t->type) {
    case NTYPE_ARR:
    case NTYPE_SARR:
        return static_cast<const ntype_arr_desc*>(t->complex)->schid;
    case NTYPE_CLASS:
        return cls_of(t)->schid;
    case NTYPE_RECORD:
        return static_cast<const ntype_rec_desc*>(t->complex)->schid;
    default:
        return 0xFFFFFFFFu;
    }
}

/* ------------------------------------------------------------ arrays */

namespace {

/* Array descriptors made by ntype_set_array_ntype: one per distinct element type, made
 * on first use and kept for the life of the process, so that a type descriptor pointing
 * at one can be copied and compared freely as every ntype is. Guarded by its mutex. */
struct made_arr {
    ntype_arr_desc desc;
    made_arr* next;
};
std::mutex g_made_arr_mu;
made_arr* g_made_arr = nullptr;

ntype_arr_desc*
made_arr_desc(const ntype* elem)
{
    // Held over both the search and the insertion; otherwise two threads could each add a
    // descriptor for the same element type.
    std::lock_guard<std::mutex> lock(g_made_arr_mu);
    for (made_arr* m = g_made_arr; m != nullptr; m = m->next) {
        // Compares raw bytes, including the complex pointer. Nested arrays still match, because
        // equal inner elements lead to the same kept descriptor and so to the same address.
        if (memcmp(&m->desc.elem, elem, sizeof *elem) == 0) {
            return &m->desc;
        }
    }
    auto* m = new (std::nothrow) made_arr{};
    if (m == nullptr) {
        return nullptr;
    }
    m->desc.name = "ARRAY";
    m->desc.elem = *elem;
    m->next = g_made_arr;
    g_made_arr = m;
    return &m->desc;
}

}  // namespace

/* The made type keeps the element code in prec and its dimension in len, and reaches its
 * element through an array descriptor as every other ARR does: an array of dimension n
 * holds an array of dimension n - 1, the last one the element itself, so the readers
 * below walk it like an array the dictionary described. */
void
ntype_set_array_ntype(ntype* dst, const ntype* element, uint32_t dimension)
{
    const uint16_t elem_code = (uint16_t)element->type;
    // Dimension 0 still builds one level, and the cap of 4095 keeps the chain within the step
    // limit of the readers below.
    const uint32_t levels =
        dimension == 0 ? 1 : std::min<uint32_t>(dimension, (uint32_t)MAX_SUPER_STEPS - 1);
    // The type is built in a local copy and stored at the end, so dst may be the same object as
    // element.
    ntype cur = *element;
    // Works from the inside out. For dimension 2, level 1 wraps the element and level 2 wraps that
    // array, so the result has len 2 and its element has len 1.
    for (uint32_t level = 1; level <= levels; level++) {
        ntype_arr_desc* d = made_arr_desc(&cur);
        // Clears padding as well as fields, since made_arr_desc compares the whole object byte by
        // byte.
        memset(&cur, 0, sizeof cur);
        cur.type = NTYPE_ARR;
        cur.len = (uint16_t)level;
        cur.prec = elem_code;
        cur.complex = d;
        // When memory runs out the result is an array without a descriptor, for which the readers
        // below give -1 as element and 0 as dimension.
        if (d == nullptr) {
            break;
        }
    }
    // Makes a difference when the level count was adjusted: for dimension 0 one level was built,
    // but len says 0.
    cur.len = (uint16_t)dimension;
    *dst = cur;
}

// Depth 1 is the direct element, depth 2 the element of that element. A depth below 1 or beyond
// the nesting gives -1 and leaves out untouched.
int32_t
ntype_get_array_element_ntype(const ntype* t, ntype* out, int32_t depth)
{
    for (int32_t guard = 0; guard < MAX_SUPER_STEPS; guard++) {
        if (t == nullptr || (t->type != NTYPE_ARR && t->type != NTYPE_SARR) ||
            t->complex == nullptr || depth < 1) {
            return -1;
        }
        const ntype* e = &static_cast<const ntype_arr_desc*>(t->complex)->elem;
        if (depth == 1) {
            *out = *e;
            return 0;
        }
        t = e;
        depth--;
    }
    return -1;
}

int32_t
ntype_get_array_dimension(const ntype* t)
{
    int32_t dim = 0;
    for (int32_t guard = 0; t != nullptr && guard < MAX_SUPER_STEPS; guard++) {
        // A class ends the walk and counts as one dimension itself: an array of classes gives 2,
        // while an array of a plain scalar gives 1.
        if (t->type == NTYPE_CLASS) {
            return dim + 1;
        }
        if ((t->type != NTYPE_ARR && t->type != NTYPE_SARR) || t->complex == nullptr) {
            return dim == 0 ? 0 : dim;
        }
        dim++;
        t = &static_cast<const ntype_arr_desc*>(t->complex)->elem;
    }
    return dim;
}

/* ------------------------------------------------------------ slot lists */

int32_t
ntype_get_arg_str_off(xqenv* session, const ntype* t, uint32_t arg_no, uint32_t* offset,
                      ntype_off_list* list, mem_heap* heap)
{
    // Passing no object list makes arrays and classes advance the offset by their full length,
    // unlike ntype_get_obj_off below.
    return slot_walk(session, t, arg_no, offset, nullptr, list, heap, "ntype_get_arg_str_off");
}

int32_t
ntype_get_obj_off(xqenv* session, const ntype* t, uint32_t* offset, ntype_off_list* obj_list,
                  ntype_off_list* str_list, mem_heap* heap)
{
    return slot_walk(session, t, 0, offset, obj_list, str_list, heap, "ntype_get_obj_off");
}

void
ntype_static_comp_clear_data(xqenv* session, rt_memobj* memobj, const ntype* t, void* slots)
{
    if (slots == nullptr) {
        return;
    }
    mem_heap* heap = mem_heap_create_low2(session, nullptr, nullptr, 1024, nullptr, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    if (heap == nullptr) {
        return;
    }
    // The object list is never read. It is passed so that the walk counts an array or class as one
    // slot, which decides where the strings after it lie.
    ntype_off_list objs{0, nullptr, nullptr}, strs{0, nullptr, nullptr};
    uint32_t off = 0;
    (void)ntype_get_obj_off(session, t, &off, &objs, &strs, heap);
    for (const ntype_off_node* n = strs.first; n != nullptr; n = n->next) {
        // Offsets are in 8-byte slots, so offset 10 is byte 80.
        nstr* v = reinterpret_cast<nstr*>(static_cast<char*>(slots) + 8u * n->off);
        // State 0 is what ntype_static_comp_init_data writes, so a value that was prepared but
        // never filled is skipped.
        if (v->state != 0 && v->state != 8) {
            nstr_clear(session, memobj, v);
        }
    }
    mem_heap_free(session, heap);
}

void
ntype_static_comp_clear_data_2(xqenv* session, rt_memobj* memobj, uint32_t count,
                               const uint32_t* offsets, void* slots)
{
    if (slots == nullptr || offsets == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        nstr* v = reinterpret_cast<nstr*>(static_cast<char*>(slots) + 8u * offsets[i]);
        // The value's own memory object comes first; the one passed in serves values prepared
        // without an owner.
        nstr_clear(session, v->memobj != nullptr ? v->memobj : memobj, v);
    }
}

void
ntype_static_comp_init_data(void* context, rt_memobj* owner, uint32_t count,
                            const uint32_t* offsets, void* slots, int32_t set_owner)
{
    (void)context;
    if (slots == nullptr || offsets == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        nstr* v = reinterpret_cast<nstr*>(static_cast<char*>(slots) + 8u * offsets[i]);
        // Old contents are overwritten and not released, so slots holding live strings have to be
        // cleared before they are prepared again.
        v->state = 0;
        v->len = 0;
        v->n_blanks = 0;
        v->borrowed = 0;
        v->data = v->buf;
        // With set_owner 0 the value names no owner, and ntype_static_comp_clear_data_2 then falls
        // back on the memory object its caller passes.
        v->memobj = set_owner ? owner : nullptr;
    }
}

/* ------------------------------------------------------------ spatial */

int64_t
ntype_get_geo_clsid_by_name(const char* name)
{
    return lookup(kGeo, name);
}
int64_t
ntype_get_geo2_clsid_by_name(const char* name)
{
    return lookup(kGeo2, name);
}
int64_t
ntype_get_pointcloud_clsid_by_name(const char* name)
{
    return lookup(kPointCloud, name);
}
int64_t
ntype_get_sdo_clsid_by_name(const char* name)
{
    return lookup(kSdo, name);
}

// This and the following _cls tests need a CLASS with its descriptor present and give 0 otherwise.
// The _blob tests further down read the class word of a class BLOB instead, so the two groups do
// not overlap.
int32_t
ntype_is_geo_cls(const ntype* t)
{
    return cls_test(t, id_geo);
}
int32_t
ntype_is_geo2_cls(const ntype* t)
{
    return cls_test(t, id_geo2);
}
int32_t
ntype_is_geo2_geometry_cls(const ntype* t)
{
    return cls_test(t, id_geometry);
}
int32_t
ntype_is_geo2_geography_cls(const ntype* t)
{
    return cls_test(t, id_geography);
}
int32_t
ntype_is_spatial_sdo_cls(const ntype* t)
{
    return cls_test(t, id_sdo);
}
int32_t
ntype_is_spatial_sdoaggrtype_cls(const ntype* t)
{
    return cls_test(t, id_sdoaggr);
}
int32_t
ntype_is_pointcloud_pcpoint_cls(const ntype* t)
{
    return cls_test(t, id_pcpoint);
}
int32_t
ntype_is_pointcloud_pcpatch_cls(const ntype* t)
{
    return cls_test(t, id_pcpatch);
}

int32_t
ntype_is_geo_blob(const ntype* t)
{
    return blob_word_is(t, id_geo);
}
int32_t
ntype_is_geo2_blob(const ntype* t)
{
    return blob_word_is(t, id_geo2_all);
}
int32_t
ntype_is_geo2_geometry_blob(const ntype* t)
{
    return blob_word_is(t, id_geometry);
}
int32_t
ntype_is_geo2_geography_blob(const ntype* t)
{
    return blob_word_is(t, id_geography);
}
int32_t
ntype_is_spatial_sdo_blob(const ntype* t)
{
    return blob_word_is(t, id_sdo);
}
int32_t
ntype_is_spatial_sdoaggrtype_blob(const ntype* t)
{
    return blob_word_is(t, id_sdoaggr);
}
int32_t
ntype_is_pointcloud_pcpoint_blob(const ntype* t)
{
    return blob_word_is(t, id_pcpoint);
}
int32_t
ntype_is_pointcloud_pcpatch_blob(const ntype* t)
{
    return blob_word_is(t, id_pcpatch);
}

int32_t
ntype_is_geo2_box_cls(const ntype* t)
{
    // A BLOB is judged by its class word alone, without asking ntype_is_class_blob, as
    // ntype_is_spatial also does for boxes.
    if (t->type == NTYPE_BLOB) {
        return id_box(class_word(t));
    }
    return cls_test(t, id_box);
}

int32_t
ntype_is_nonspatial_blob(const ntype* t)
{
    // Looks at the word of any BLOB or TEXT; the next function asks the same of class BLOBs alone.
    return (t->type == NTYPE_BLOB || t->type == NTYPE_TEXT) && nonspatial_word(class_word(t));
}

int32_t
ntype_is_class_nonspatial_blob(const ntype* t)
{
    return ntype_is_class_blob(t) && nonspatial_word(class_word(t));
}

int32_t
ntype_belong_collection(uint32_t id)
{
    // In kGeo2 this range runs from ST_POINT to ST_GEOMETRYCOLLECTION; the general ST_GEOMETRY
    // just below it is left out.
    return id >= 0xE000072u && id <= 0xE000078u;
}

/* ------------------------------------------------------------ others */

int32_t
ntype_fix_clen_to_vchar(xqenv* session, ntype* t)
{
    // Rewrites t in place and returns 1 only when it changed something. The former prec is lost,
    // so a caller that still needs it must save it first.
    if (!ntype_is_fix_clen(session, t)) {
        return 0;
    }
    t->type = NTYPE_VARCHAR;
    t->prec = 0;
    return 1;
}

}  // extern "C"
