// Type trees of composite types: set-up, release, deep copy, structural
// equality and field lookup. Trees are at most VEXA_OBJ_DEPTH levels deep (the
// reader refuses deeper ones), which bounds every recursion here.
#include <string.h>

#include "vexa_init.h"
#include "vexa_obj_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"
#include "xq/imem.h"

namespace {

// Returned by vexa_clone_obj_desc when the type's code names none of the composite kinds it can
// copy.
constexpr int32_t kInvalidType = -6119;

// Hands back uninitialised memory, or null on failure. An init function or a whole-struct
// assignment must run before the part can reach vexa_free_type_desc, which follows the pointers it
// finds inside.
template <typename T>
T*
alloc_part()
{
    return static_cast<T*>(di_malloc(&vexa_mem_mgmt, sizeof(T), __FILE__, __LINE__));
}

// Empties the list from the front. Each node is unlinked before its type tree is released, so the
// list never points at freed memory. The list header belongs to the enclosing part and is not
// freed here.
void
free_fields(vexa_field_lst* lst)
{
    while (lst->first != nullptr) {
        vexa_field_rec* f = lst->first;
        lst->first = f->next;
        if (lst->first != nullptr) {
            lst->first->prev = nullptr;
        } else {
            lst->last = nullptr;
        }
        lst->count--;
        vexa_free_type_desc(&f->type);
        di_free(&vexa_mem_mgmt, f);
    }
    lst->count = 0;
}

// Copies at most n fields of src (the declared count, bounded by what is linked).
int32_t
copy_fields(vexa_field_lst* dst, const vexa_field_lst* src, int32_t n)
{
    const vexa_field_rec* f = src->first;
    // A count above the number of linked nodes stops at the end of the list, and a zero or
    // negative one copies nothing: with n = 5 and three nodes, three are copied.
    for (int32_t i = 0; i < n && f != nullptr; i++, f = f->next) {
        vexa_field_rec* nf = vexa_field_lst_add(dst);
        if (nf == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        // The node is already linked here, and its comp stays null unless the copy succeeds. On
        // failure the caller can therefore release the whole destination list, half-filled node
        // included.
        int32_t rc = vexa_copy_dtype_with_new_desc(&nf->type, &f->type);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    return VEXA_W_SUCCESS;
}

// Counts from 0 and walks from the head, so the cost grows with n. An index past the last node
// gives null.
const vexa_type_desc*
nth_field(const vexa_field_lst* lst, uint32_t n)
{
    const vexa_field_rec* f = lst->first;
    for (uint32_t i = 0; f != nullptr && i < n; i++) {
        f = f->next;
    }
    return f != nullptr ? &f->type : nullptr;
}

// The copy can be released at every step, so one exit path serves whichever stage failed. *out is
// written only on success.
int32_t
clone_class(const vexa_cls_info* src, void** out)
{
    auto* cls = alloc_part<vexa_cls_info>();
    if (cls == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    vexa_init_class(cls);
    memcpy(cls->name, src->name, sizeof(cls->name));
    cls->schema_id = src->schema_id;
    cls->kind = src->kind;
    cls->kind2 = src->kind2;
    int32_t rc = VEXA_W_SUCCESS;
    if (src->kind == VEXA_CLS_COLLECTION && src->cltn != nullptr) {
        auto* c = alloc_part<vexa_cltn_info>();
        if (c == nullptr) {
            rc = VEXA_E_OUT_OF_MEMORY;
        } else {
            *c = *src->cltn;
            // The struct assignment also copied the source's tree pointers. They are cleared
            // before anything else can fail; otherwise the clean-up below would free parts that
            // still belong to src.
            c->key.comp = nullptr;
            c->elem.comp = nullptr;
            cls->cltn = c;
            // Other kinds keep a key with a null comp, which vexa_free_type_desc accepts as
            // nothing to free.
            if (src->cltn->kind == VEXA_CLTN_INDEX_BY) {
                rc = vexa_copy_dtype_with_new_desc(&c->key, &src->cltn->key);
            }
            if (rc == VEXA_W_SUCCESS) {
                rc = vexa_copy_dtype_with_new_desc(&c->elem, &src->cltn->elem);
            }
        }
    }
    cls->n_fields = src->n_fields;
    if (rc == VEXA_W_SUCCESS) {
        rc = copy_fields(&cls->flds, &src->flds, src->n_fields);
    }
    if (rc != VEXA_W_SUCCESS) {
        // Wraps the half-built class in the form vexa_free_type_desc expects. The dtype must be
        // VEXA_DT_CLASS, since it selects how the children are found.
        vexa_type_desc tmp{VEXA_DT_CLASS, 0, 0, cls};
        vexa_free_type_desc(&tmp);
        return rc;
    }
    *out = cls;
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" {

// Overwrites without releasing, so it belongs on fresh memory: a class that already owns a
// collection or fields would lose them. The non-zero defaults have to follow the memset.
void
vexa_init_class(vexa_cls_info* cls)
{
    memset(cls, 0, sizeof(*cls));
    cls->schema_id = 0xFFFFFFFFu;
    cls->kind = -1;
    cls->kind2 = -1;
}

void
vexa_init_record(vexa_record_info* rec)
{
    memset(rec, 0, sizeof(*rec));
}

void
vexa_init_array(vexa_array_info* arr)
{
    memset(arr, 0, sizeof(*arr));
}

void
vexa_init_sarray(vexa_sarray_info* sarr)
{
    memset(sarr, 0, sizeof(*sarr));
}

void
vexa_init_field_rec(vexa_field_rec* fld)
{
    memset(fld, 0, sizeof(*fld));
}

// A class may be held as a BLOB with scale 5. Folding both forms into one code lets release and
// cloning treat them alike; a BLOB with another scale keeps its own code.
int32_t
vexa_obj_code(const vexa_type_desc* td)
{
    if (td->dtype == VEXA_DT_BLOB && td->scale == 5) {
        return VEXA_DT_CLASS;
    }
    return td->dtype;
}

// Null covers several cases alike: not a class, a class without a tree, a class that is no
// collection, or a collection without its part. The result is borrowed from the tree and dies with
// it.
vexa_cltn_info*
vexa_type_cltn(const vexa_type_desc* td)
{
    if (vexa_obj_code(td) != VEXA_DT_CLASS || td->comp == nullptr) {
        return nullptr;
    }
    auto* cls = static_cast<vexa_cls_info*>(td->comp);
    return cls->kind == VEXA_CLS_COLLECTION ? cls->cltn : nullptr;
}

// Gives an empty string rather than null when there is no tree. Otherwise the pointer leads into
// the tree itself and is valid only until the type is freed.
const char*
vexa_type_name(const vexa_type_desc* td)
{
    if (td->comp == nullptr || !vexa_dtype_is_obj(td)) {
        return "";
    }
    // Every composite part begins with its name.
    return static_cast<const char*>(td->comp);
}

int32_t
vexa_type_char_len(const vexa_type_desc* td)
{
    if (td->dtype < 0 || td->dtype > 2) {
        return 0;
    }
    // This one pairing of prec and scale counts as having no length; prec 512 with scale 0 would
    // still give 512.
    if (td->dtype == 2 && td->prec == 512 && td->scale == 6) {
        return 0;
    }
    return td->prec;
}

// Appends a zeroed node at the tail and returns it already linked: the list owns it, and the
// caller fills in its type but must not free it. A null result leaves the list unchanged.
vexa_field_rec*
vexa_field_lst_add(vexa_field_lst* lst)
{
    auto* f = alloc_part<vexa_field_rec>();
    if (f == nullptr) {
        return nullptr;
    }
    vexa_init_field_rec(f);
    f->prev = lst->last;
    if (lst->last != nullptr) {
        lst->last->next = f;
    } else {
        lst->first = f;
    }
    lst->last = f;
    lst->count++;
    return f;
}

// Children go before the part that holds their descriptors. The descriptor itself stays with the
// caller and ends with a null comp, so a second call does nothing.
void
vexa_free_type_desc(vexa_type_desc* td)
{
    if (td->comp == nullptr) {
        return;
    }
    switch (vexa_obj_code(td)) {
    case VEXA_DT_CLASS: {
        auto* cls = static_cast<vexa_cls_info*>(td->comp);
        if (cls->cltn != nullptr) {
            // Both are released without looking at the collection's kind, because an unused key
            // has a null comp and returns at once.
            vexa_free_type_desc(&cls->cltn->key);
            vexa_free_type_desc(&cls->cltn->elem);
            di_free(&vexa_mem_mgmt, cls->cltn);
        }
        free_fields(&cls->flds);
        break;
    }
    case VEXA_DT_ARRAY:
        vexa_free_type_desc(&static_cast<vexa_array_info*>(td->comp)->elem);
        break;
    case VEXA_DT_SARRAY:
        vexa_free_type_desc(&static_cast<vexa_sarray_info*>(td->comp)->elem);
        break;
    case VEXA_DT_RECORD:
        free_fields(&static_cast<vexa_record_info*>(td->comp)->flds);
        break;
    default:
        // A scalar owns no part; a stray pointer on one is not ours to free.
        td->comp = nullptr;
        return;
    }
    di_free(&vexa_mem_mgmt, td->comp);
    td->comp = nullptr;
}

// dst is overwritten without being released, and must be a different object from src: otherwise
// the tree pointer would be cleared before it is read.
int32_t
vexa_copy_dtype_with_new_desc(vexa_type_desc* dst, const vexa_type_desc* src)
{
    *dst = *src;
    // Cleared at once so that a failed clone leaves dst without a tree instead of sharing src's,
    // which would then be freed twice.
    dst->comp = nullptr;
    if (src->comp == nullptr || !vexa_dtype_is_obj(src)) {
        return VEXA_W_SUCCESS;
    }
    void* part = nullptr;
    int32_t rc = vexa_clone_obj_desc(src, src->comp, &part);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    dst->comp = part;
    return VEXA_W_SUCCESS;
}

// The type supplies only the code that tells how to read part, and part must not be null. On
// success the caller owns the new tree; on failure *out is left untouched.
int32_t
vexa_clone_obj_desc(const vexa_type_desc* type, const void* part, void** out)
{
    int32_t rc = VEXA_W_SUCCESS;
    switch (vexa_obj_code(type)) {
    case VEXA_DT_CLASS:
        return clone_class(static_cast<const vexa_cls_info*>(part), out);
    case VEXA_DT_ARRAY: {
        auto* src = static_cast<const vexa_array_info*>(part);
        auto* arr = alloc_part<vexa_array_info>();
        if (arr == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        vexa_init_array(arr);
        memcpy(arr->name, src->name, sizeof(arr->name));
        rc = vexa_copy_dtype_with_new_desc(&arr->elem, &src->elem);
        if (rc != VEXA_W_SUCCESS) {
            // A failed element copy leaves elem.comp null, so the part itself is all there is to
            // free. A record goes through vexa_free_type_desc instead, as its earlier fields may
            // already own trees.
            di_free(&vexa_mem_mgmt, arr);
            return rc;
        }
        *out = arr;
        return rc;
    }
    case VEXA_DT_SARRAY: {
        auto* src = static_cast<const vexa_sarray_info*>(part);
        auto* sarr = alloc_part<vexa_sarray_info>();
        if (sarr == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        vexa_init_sarray(sarr);
        memcpy(sarr->name, src->name, sizeof(sarr->name));
        sarr->count = src->count;
        rc = vexa_copy_dtype_with_new_desc(&sarr->elem, &src->elem);
        if (rc != VEXA_W_SUCCESS) {
            di_free(&vexa_mem_mgmt, sarr);
            return rc;
        }
        *out = sarr;
        return rc;
    }
    case VEXA_DT_RECORD: {
        auto* src = static_cast<const vexa_record_info*>(part);
        auto* rec = alloc_part<vexa_record_info>();
        if (rec == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        vexa_init_record(rec);
        memcpy(rec->name, src->name, sizeof(rec->name));
        rec->n_fields = src->n_fields;
        rc = copy_fields(&rec->flds, &src->flds, src->n_fields);
        if (rc != VEXA_W_SUCCESS) {
            vexa_type_desc tmp{VEXA_DT_RECORD, 0, 0, rec};
            vexa_free_type_desc(&tmp);
            return rc;
        }
        *out = rec;
        return rc;
    }
    default:
        return kInvalidType;
    }
}

// Fields are paired by position, so the same types in another order differ. Two null lists are
// equal; a null list never equals an existing one, even an empty one.
int32_t
vexa_field_is_same(const vexa_field_lst* a, const vexa_field_lst* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? 1 : 0;
    }
    if (a->count != b->count) {
        return 0;
    }
    const vexa_field_rec* fa = a->first;
    const vexa_field_rec* fb = b->first;
    for (; fa != nullptr && fb != nullptr; fa = fa->next, fb = fb->next) {
        if (!vexa_type_is_same(&fa->type, &fb->type)) {
            return 0;
        }
    }
    return fa == nullptr && fb == nullptr ? 1 : 0;
}

// Name, schema_id and kind2 take no part: two classes named differently but shaped alike are the
// same. For a collection the fields are not looked at.
int32_t
vexa_cls_is_same(const vexa_cls_info* a, const vexa_cls_info* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? 1 : 0;
    }
    if (a->kind != b->kind) {
        return 0;
    }
    if (a->kind == VEXA_CLS_COLLECTION) {
        if (a->cltn == nullptr || b->cltn == nullptr) {
            return a->cltn == b->cltn ? 1 : 0;
        }
        if (a->cltn->kind != b->cltn->kind) {
            return 0;
        }
        // String and integer keys travel differently: the key's kind must agree.
        if (a->cltn->kind == VEXA_CLTN_INDEX_BY) {
            // Key dtype 7 against 8 passes, while 7 against any dtype other than these two fails.
            // Nothing else about the keys is compared.
            bool ia = a->cltn->key.dtype == 7 || a->cltn->key.dtype == 8;
            bool ib = b->cltn->key.dtype == 7 || b->cltn->key.dtype == 8;
            if (ia != ib) {
                return 0;
            }
        }
        return vexa_type_is_same(&a->cltn->elem, &b->cltn->elem);
    }
    return vexa_field_is_same(&a->flds, &b->flds);
}

int32_t
vexa_type_is_same(const vexa_type_desc* a, const vexa_type_desc* b)
{
    if (a->dtype != b->dtype) {
        // Unequal dtypes can still match when one side is a plain class and the other a class held
        // as a BLOB.
        if (vexa_obj_code(a) == VEXA_DT_CLASS && vexa_obj_code(b) == VEXA_DT_CLASS) {
            return vexa_cls_is_same(static_cast<const vexa_cls_info*>(a->comp),
                                    static_cast<const vexa_cls_info*>(b->comp));
        }
        return 0;
    }
    switch (a->dtype) {
    case VEXA_DT_ARRAY: {
        auto* pa = static_cast<const vexa_array_info*>(a->comp);
        auto* pb = static_cast<const vexa_array_info*>(b->comp);
        if (pa == nullptr || pb == nullptr) {
            return pa == pb ? 1 : 0;
        }
        return vexa_type_is_same(&pa->elem, &pb->elem);
    }
    case VEXA_DT_CLASS:
        return vexa_cls_is_same(static_cast<const vexa_cls_info*>(a->comp),
                                static_cast<const vexa_cls_info*>(b->comp));
    case VEXA_DT_RECORD: {
        auto* pa = static_cast<const vexa_record_info*>(a->comp);
        auto* pb = static_cast<const vexa_record_info*>(b->comp);
        // A missing tree is passed on as a null list, which leaves the null rules to
        // vexa_field_is_same.
        return vexa_field_is_same(pa != nullptr ? &pa->flds : nullptr,
                                  pb != nullptr ? &pb->flds : nullptr);
    }
    case VEXA_DT_SARRAY: {
        auto* pa = static_cast<const vexa_sarray_info*>(a->comp);
        auto* pb = static_cast<const vexa_sarray_info*>(b->comp);
        if (pa == nullptr || pb == nullptr) {
            return pa == pb ? 1 : 0;
        }
        return pa->count == pb->count && vexa_type_is_same(&pa->elem, &pb->elem) ? 1 : 0;
    }
    default:
        // Equal dtypes are enough here: prec and scale are not compared, so dtype 2 with prec 10
        // matches dtype 2 with prec 20.
        return 1;
    }
}

// The result is borrowed from the tree. Arrays and collections have a single element type, so n is
// ignored for them, while a scalar acts as its own field 0.
const vexa_type_desc*
vexa_get_obj_nth_fld_type(const vexa_type_desc* type, uint32_t n)
{
    if (!vexa_dtype_is_obj(type) || (type->dtype == VEXA_DT_BLOB && type->scale == 5)) {
        // A class held as a BLOB is looked up as the scalar it travels as.
        return n == 0 ? type : nullptr;
    }
    if (type->comp == nullptr) {
        return nullptr;
    }
    switch (type->dtype) {
    case VEXA_DT_ARRAY:
        return &static_cast<const vexa_array_info*>(type->comp)->elem;
    case VEXA_DT_SARRAY:
        return &static_cast<const vexa_sarray_info*>(type->comp)->elem;
    case VEXA_DT_CLASS: {
        auto* cls = static_cast<const vexa_cls_info*>(type->comp);
        if (cls->kind == VEXA_CLS_COLLECTION) {
            return cls->cltn != nullptr ? &cls->cltn->elem : nullptr;
        }
        // A negative count is taken as 0 before the cast; cast directly, -1 would become
        // 4294967295 and let nearly every n through.
        if (n >= static_cast<uint32_t>(cls->n_fields < 0 ? 0 : cls->n_fields)) {
            return nullptr;
        }
        return nth_field(&cls->flds, n);
    }
    case VEXA_DT_RECORD: {
        auto* rec = static_cast<const vexa_record_info*>(type->comp);
        return n < rec->n_fields ? nth_field(&rec->flds, n) : nullptr;
    }
    default:
        return nullptr;
    }
}

}  // extern "C"
