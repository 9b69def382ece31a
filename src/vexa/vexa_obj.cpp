// Object handles: allocation, binding to a descriptor, values set by the
// application (referenced, not copied) and values read from the server (owned),
// index-by pairs, and reading values back through the conversion matrix.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_d2c_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_obj_int.h"
#include "vexa_trace.h"
#include "xq/utl.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

void*
alloc(size_t n)
{
    return di_malloc(&vexa_mem_mgmt, n, __FILE__, __LINE__);
}

void
release(void* p)
{
    di_free(&vexa_mem_mgmt, p);
}

void
add(vhobj_t* obj, int32_t code)
{
    vhcon_t* con = vexa_get_obj_con(obj);
    vexa_diag_add_rec(&obj->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
}

bool
grows(const vexa_type_desc* t)
{
    return t->dtype == VEXA_DT_ARRAY || vexa_type_cltn(t) != nullptr;
}

bool
key_is_string(int32_t dtype)
{
    switch (dtype) {
    case 0:
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19:
        return true;
    default:
        return false;
    }
}

const vexa_type_desc*
indtab_key(const vexa_type_desc* t)
{
    const vexa_cltn_info* c = vexa_type_cltn(t);
    return c != nullptr ? &c->key : nullptr;
}

// Releases a server-read value (a nested object or a value copy) of field type ft.
void
free_svr_value(void* v, const vexa_type_desc* ft)
{
    if (v == nullptr) {
        return;
    }
    if (ft != nullptr && vexa_dtype_is_obj(ft) && !(ft->dtype == VEXA_DT_BLOB && ft->scale == 5)) {
        auto* nested = static_cast<vhobj_t*>(v);
        vexa_free_obj_val(nested);
        vexa_deinit_obj(nested);
        vexa_hndl_free(nested);
        return;
    }
    // The copy lives in the same block as its record (vexa_svr_val).
    release(v);
}

// Releases what the slots and nodes hold; the slot array stays.
void
release_values(vhobj_t* obj)
{
    const vexa_type_desc* t = obj->type;
    if (t != nullptr && vexa_type_is_indtab(t)) {
        if (obj->state == 1) {
            while (obj->nodes.first != nullptr) {
                auto* nd = static_cast<vexa_indtab_node*>(obj->nodes.first);
                obj->nodes.first = nd->next;
                release(nd);
            }
            obj->nodes.first = obj->nodes.last = nullptr;
            obj->nodes.count = 0;
        } else if (obj->state == 2 && !obj->shared && obj->slots != nullptr) {
            const vexa_type_desc* et = vexa_get_obj_nth_fld_type(t, 0);
            for (uint32_t i = 0; i < obj->n_slots; i++) {
                auto* e = static_cast<vexa_indtab_ent*>(obj->slots[i]);
                if (e != nullptr) {
                    release(e->key);
                    free_svr_value(e->val, et);
                    release(e);
                }
            }
        }
        // Pairs set by the application live in the node list, not in slots.
        if (obj->state == 1) {
            obj->n_slots = 0;
        }
        for (uint32_t i = 0; obj->slots != nullptr && i < obj->n_slots; i++) {
            obj->slots[i] = nullptr;
        }
        return;
    }
    for (uint32_t i = 0; i < obj->n_slots; i++) {
        void* v = obj->slots[i];
        if (v == nullptr) {
            continue;
        }
        if (obj->state == 1) {
            release(v);
        } else if (obj->state == 2 && !obj->shared) {
            free_svr_value(v, t != nullptr ? vexa_get_obj_nth_fld_type(t, i) : nullptr);
        }
        obj->slots[i] = nullptr;
    }
}

bool
valid_app_obj(void* h)
{
    return h != nullptr && vexa_hndl_valid(h, VSQL_HANDLE_OBJECT) &&
           static_cast<vhobj_t*>(h)->nested == 0;
}

int32_t
copy_back(const vexa_app_val* v, void* buf, uint32_t buf_len, int64_t* len_out)
{
    if (v->len < 0 || v->data == buf) {
        return -2;
    }
    int64_t n = v->len;
    if (vexa_ctype_is_fix_len(v->ctype)) {
        if (buf_len > static_cast<uint64_t>(v->len)) {
            return -2;
        }
        n = buf_len;
    } else if (v->len > static_cast<int64_t>(buf_len)) {
        return -2;
    }
    auto* b = static_cast<uint8_t*>(buf);
    auto* d = static_cast<const uint8_t*>(v->data);
    if (n > 0 && b < d + n && d < b + n) {
        return -2;
    }
    memcpy(buf, v->data, static_cast<size_t>(n));
    if (len_out != nullptr) {
        *len_out = n;
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t
vexa_type_is_indtab(const vexa_type_desc* type)
{
    const vexa_cltn_info* c = vexa_type_cltn(type);
    return c != nullptr && c->kind == VEXA_CLTN_INDEX_BY ? 1 : 0;
}

uint32_t
vexa_obj_slot_count(const vexa_type_desc* t)
{
    if (t == nullptr) {
        return 0;
    }
    if (!vexa_dtype_is_obj(t) || (t->dtype == VEXA_DT_BLOB && t->scale == 5) ||
        t->comp == nullptr) {
        return vexa_dtype_is_obj_low(t->dtype) ? 0 : 1;
    }
    switch (t->dtype) {
    case VEXA_DT_CLASS: {
        auto* cls = static_cast<const vexa_cls_info*>(t->comp);
        if (cls->kind == VEXA_CLS_COLLECTION) {
            return 0;
        }
        // Never more slots than there are fields to hold their types.
        int32_t n = cls->n_fields < cls->flds.count ? cls->n_fields : cls->flds.count;
        return n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    case VEXA_DT_RECORD: {
        auto* rec = static_cast<const vexa_record_info*>(t->comp);
        int32_t n = rec->n_fields < rec->flds.count ? rec->n_fields : rec->flds.count;
        return n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    case VEXA_DT_SARRAY:
        return static_cast<const vexa_sarray_info*>(t->comp)->count;
    default:
        return 0;
    }
}

void
vexa_init_obj(void* owner, uint8_t nested, const vexa_type_desc* type, vhobj_t* obj, uint16_t state)
{
    memset(reinterpret_cast<uint8_t*>(obj) + sizeof(obj->magic), 0,
           sizeof(*obj) - sizeof(obj->magic));
    obj->type = type;
    obj->owner = owner;
    obj->nested = nested;
    obj->state = state;
    if (nested) {
        auto* parent = static_cast<vhobj_t*>(owner);
        obj->svr_side = parent->svr_side;
        obj->con = parent->con;
    } else {
        obj->svr_side = -1;
        obj->con = static_cast<vhcon_t*>(owner);
    }
    os_mutex2_create(&obj->mutex);
    vexa_init_diag(&obj->diag, VSQL_HANDLE_OBJECT, obj);
    hhead_set_magic(obj, VSQL_HANDLE_OBJECT);
}

void
vexa_deinit_obj(vhobj_t* obj)
{
    hhead_bzero(obj);
    if (obj->desc != nullptr) {
        vhobjdesc_t* d = obj->desc;
        os_mutex2_enter(&d->mutex);
        vexa_lst_unlink(reinterpret_cast<vexa_child_lst*>(&d->objs), obj, offsetof(vhobj_t, dprev),
                        offsetof(vhobj_t, dnext));
        os_mutex2_exit(&d->mutex);
        vexa_clear_obj(obj);
    } else {
        vexa_free_obj_val(obj);
    }
    vexa_release_diag(&obj->diag);
    os_mutex2_free(&obj->mutex);
}

void
vexa_release_obj(vhobj_t* obj)
{
    vexa_deinit_obj(obj);
    vexa_hndl_free(obj);
}

void
vexa_clear_obj(vhobj_t* obj)
{
    vexa_free_obj_val(obj);
    obj->desc = nullptr;
    obj->type = nullptr;
    obj->state = 0;
    obj->svr_side = -1;
}

int32_t
vexa_alloc_val_fld(uint32_t count, void*** out)
{
    *out = nullptr;
    if (count == 0) {
        return VEXA_W_SUCCESS;
    }
    auto** slots = static_cast<void**>(alloc(sizeof(void*) * count));
    if (slots == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    memset(slots, 0, sizeof(void*) * count);
    *out = slots;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_gen_obj_val_fld(vhobj_t* obj)
{
    uint32_t n = vexa_obj_slot_count(obj->type);
    void** slots = nullptr;
    int32_t rc = vexa_alloc_val_fld(n, &slots);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    obj->slots = slots;
    obj->n_slots = n;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_inc_obj_val_fld(vhobj_t* obj, uint32_t n)
{
    if (n == 0) {
        return VEXA_W_SUCCESS;
    }
    if (obj->n_slots > UINT32_MAX - n) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    uint32_t total = obj->n_slots + n;
    auto** slots = static_cast<void**>(alloc(sizeof(void*) * total));
    if (slots == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    if (obj->n_slots > 0) {
        memcpy(slots, obj->slots, sizeof(void*) * obj->n_slots);
    }
    memset(slots + obj->n_slots, 0, sizeof(void*) * n);
    release(obj->slots);
    obj->slots = slots;
    obj->n_slots = total;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_set_obj_desc(vhobj_t* obj, vhobjdesc_t* desc)
{
    obj->desc = desc;
    obj->type = desc->type;
    int32_t rc = vexa_gen_obj_val_fld(obj);
    if (rc != VEXA_W_SUCCESS) {
        obj->desc = nullptr;
        obj->type = nullptr;
    }
    return rc;
}

void**
vexa_get_obj_nth_fld_val(vhobj_t* obj, uint32_t n)
{
    if (n == 0 || n > obj->n_slots || obj->slots == nullptr) {
        return nullptr;
    }
    return &obj->slots[n - 1];
}

vhcon_t*
vexa_get_obj_con(const vhobj_t* obj)
{
    while (obj->nested) {
        obj = static_cast<const vhobj_t*>(obj->owner);
    }
    return static_cast<vhcon_t*>(obj->owner);
}

void
vexa_clear_obj_val(vhobj_t* obj)
{
    release_values(obj);
    obj->nodes.first = obj->nodes.last = nullptr;
    obj->nodes.count = 0;
    if (obj->type != nullptr && grows(obj->type)) {
        release(obj->slots);
        obj->slots = nullptr;
        obj->n_slots = 0;
    }
    obj->state = 0;
    obj->shared = 0;
}

void
vexa_free_obj_val(vhobj_t* obj)
{
    release_values(obj);
    obj->nodes.first = obj->nodes.last = nullptr;
    obj->nodes.count = 0;
    release(obj->slots);
    obj->slots = nullptr;
    obj->n_slots = 0;
}

int32_t
vexa_ctype_dtype_is_same_obj(int32_t ctype, const vexa_type_desc* type)
{
    switch (type->dtype) {
    case VEXA_DT_CLASS:
        return ctype == (vexa_type_cltn(type) != nullptr ? VSQL_C_ARRAY : VSQL_C_CLASS) ? 1 : 0;
    case VEXA_DT_ARRAY:
        return ctype == VSQL_C_ARRAY ? 1 : 0;
    case VEXA_DT_RECORD:
        return ctype == VSQL_C_RECORD ? 1 : 0;
    case VEXA_DT_SARRAY:
        return ctype == VSQL_C_SARRAY ? 1 : 0;
    default:
        return 0;
    }
}

vexa_indtab_node*
vexa_get_indtab_node_by_key(vhobj_t* obj, const void* key, int64_t key_len)
{
    (void)key_len;
    const vexa_type_desc* kt = indtab_key(obj->type);
    if (kt == nullptr) {
        return nullptr;
    }
    bool str = key_is_string(kt->dtype);
    for (auto* nd = static_cast<vexa_indtab_node*>(obj->nodes.first); nd != nullptr;
         nd = nd->next) {
        if (str) {
            if (nd->key != nullptr && key != nullptr &&
                xq_stricmp(static_cast<const char*>(nd->key), static_cast<const char*>(key)) == 0) {
                return nd;
            }
        } else if (reinterpret_cast<intptr_t>(nd->key) == reinterpret_cast<intptr_t>(key)) {
            return nd;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- public calls

int32_t
vexa_alloc_obj_inner(void* con_h, void** out)
{
    if (con_h == nullptr || !vexa_hndl_valid(con_h, VSQL_HANDLE_DBC)) {
        return -2;
    }
    auto* con = static_cast<vhcon_t*>(con_h);
    vexa_diag_clear(&con->diag);
    auto fail = [&](int32_t code) {
        vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
        return -1;
    };
    if (con->async_pending) {
        return fail(VEXA_E_SEQUENCE);
    }
    if (out == nullptr) {
        return fail(VEXA_E_NULL_POINTER);
    }
    auto* obj = static_cast<vhobj_t*>(vexa_hndl_alloc(sizeof(vhobj_t), __FILE__, __LINE__));
    if (obj == nullptr) {
        return fail(VEXA_E_OUT_OF_MEMORY);
    }
    vexa_init_obj(con, 0, nullptr, obj, 0);
    os_mutex2_enter(&con->mutex);
    vexa_lst_append(&con->objs, obj, offsetof(vhobj_t, prev), offsetof(vhobj_t, next));
    os_mutex2_exit(&con->mutex);
    *out = obj;
    return 0;
}

int32_t
vexa_free_obj_inner(void* h)
{
    if (!valid_app_obj(h)) {
        return -2;
    }
    auto* obj = static_cast<vhobj_t*>(h);
    vhcon_t* con = obj->con;
    vexa_deinit_obj(obj);
    os_mutex2_enter(&con->mutex);
    vexa_lst_unlink(&con->objs, obj, offsetof(vhobj_t, prev), offsetof(vhobj_t, next));
    os_mutex2_exit(&con->mutex);
    vexa_hndl_free(obj);
    return 0;
}

int32_t
vexa_bind_obj_desc_inner(void* h, void* d_h)
{
    if (!valid_app_obj(h)) {
        return -2;
    }
    auto* obj = static_cast<vhobj_t*>(h);
    if (d_h == nullptr || !vexa_hndl_valid(d_h, VSQL_HANDLE_OBJDESC)) {
        add(obj, VEXA_E_OBJECT_DESCRIPTOR);
        return -1;
    }
    if (obj->desc != nullptr) {
        add(obj, VEXA_E_OBJ_BOUND);
        return -1;
    }
    auto* d = static_cast<vhobjdesc_t*>(d_h);
    int32_t rc = vexa_set_obj_desc(obj, d);
    if (rc != VEXA_W_SUCCESS) {
        add(obj, rc);
        return -1;
    }
    os_mutex2_enter(&d->mutex);
    vexa_lst_append(reinterpret_cast<vexa_child_lst*>(&d->objs), obj, offsetof(vhobj_t, dprev),
                    offsetof(vhobj_t, dnext));
    os_mutex2_exit(&d->mutex);
    return 0;
}

int32_t
vexa_unbind_obj_desc_inner(void* h)
{
    if (!valid_app_obj(h)) {
        return -2;
    }
    auto* obj = static_cast<vhobj_t*>(h);
    vhobjdesc_t* d = obj->desc;
    if (d == nullptr) {
        return 0;
    }
    os_mutex2_enter(&d->mutex);
    vexa_lst_unlink(reinterpret_cast<vexa_child_lst*>(&d->objs), obj, offsetof(vhobj_t, dprev),
                    offsetof(vhobj_t, dnext));
    os_mutex2_exit(&d->mutex);
    vexa_clear_obj(obj);
    return 0;
}

int32_t
vexa_set_obj_val_inner(void* h, uint32_t n, uint16_t ctype, void* data, int64_t len)
{
    if (!valid_app_obj(h)) {
        return -2;
    }
    auto* obj = static_cast<vhobj_t*>(h);
    const vexa_type_desc* t = obj->type;
    if (t == nullptr) {
        add(obj, VEXA_E_UNKNOWN_OBJECT_TYPE);
        return -1;
    }
    if (obj->state == 2) {
        vexa_clear_obj_val(obj);
    }
    bool grow = grows(t);
    if (n == 0 || (grow ? n > obj->n_slots + 1 : n > obj->n_slots)) {
        add(obj, VEXA_E_DESC_INDEX);
        return -1;
    }
    if (vexa_type_is_indtab(t)) {
        add(obj, VEXA_E_OPERATION);
        return -1;
    }
    if (grow && n == obj->n_slots + 1) {
        int32_t rc = vexa_inc_obj_val_fld(obj, 1);
        if (rc != VEXA_W_SUCCESS) {
            add(obj, rc);
            return -1;
        }
    }
    void** slot = &obj->slots[n - 1];
    auto* v = static_cast<vexa_app_val*>(*slot);
    if (v != nullptr) {
        if (len == -1) {
            release(v);
            *slot = nullptr;
        } else {
            *v = vexa_app_val{ctype, data, len};
        }
    } else if (len != -1) {
        v = static_cast<vexa_app_val*>(alloc(sizeof(vexa_app_val)));
        if (v == nullptr) {
            add(obj, VEXA_E_OUT_OF_MEMORY);
            return -1;
        }
        *v = vexa_app_val{ctype, data, len};
        *slot = v;
    }
    obj->state = 1;
    return 0;
}

int32_t
vexa_set_indtab_node_inner(void* h, uint16_t key_ctype, void* key, int64_t key_len,
                           uint16_t val_ctype, void* val, int64_t val_len)
{
    if (!valid_app_obj(h)) {
        return -2;
    }
    auto* obj = static_cast<vhobj_t*>(h);
    const vexa_type_desc* t = obj->type;
    if (t == nullptr) {
        add(obj, VEXA_E_UNKNOWN_OBJECT_TYPE);
        return -1;
    }
    if (obj->state == 2) {
        vexa_clear_obj_val(obj);
    }
    if (!vexa_type_is_indtab(t)) {
        add(obj, VEXA_E_NOT_SUPPORTED);
        return -1;
    }
    const vexa_type_desc* kt = indtab_key(t);
    if (key_is_string(kt->dtype)) {
        if (key == nullptr || key_len > kt->prec) {
            add(obj, VEXA_E_DATA_LENGTH);
            return -1;
        }
    } else if (kt->dtype == 7 || kt->dtype == 8) {
        // Integer keys travel in 32 bits: a wider one would arrive as another key.
        auto k = static_cast<int64_t>(reinterpret_cast<intptr_t>(key));
        if (k < INT32_MIN || k > INT32_MAX) {
            add(obj, VEXA_E_DATA_LENGTH);
            return -1;
        }
    }
    vexa_indtab_node* nd = vexa_get_indtab_node_by_key(obj, key, key_len);
    if (nd != nullptr) {
        const vexa_type_desc* et = vexa_get_obj_nth_fld_type(t, 0);
        if (et != nullptr && vexa_dtype_is_obj(et) && valid_app_obj(nd->val)) {
            vexa_free_obj_val(static_cast<vhobj_t*>(nd->val));
        }
        nd->val_ctype = val_ctype;
        nd->val = val;
        nd->val_len = val_len;
        return 0;
    }
    nd = static_cast<vexa_indtab_node*>(alloc(sizeof(vexa_indtab_node)));
    if (nd == nullptr) {
        add(obj, VEXA_E_OUT_OF_MEMORY);
        return -1;
    }
    *nd = vexa_indtab_node{key_ctype, key, key_len, val_ctype, val, val_len, nullptr, nullptr};
    vexa_lst_append(reinterpret_cast<vexa_child_lst*>(&obj->nodes), nd,
                    offsetof(vexa_indtab_node, prev), offsetof(vexa_indtab_node, next));
    obj->n_slots++;
    obj->state = 1;
    return 0;
}

int32_t
vexa_get_obj_val_inner(void* h, uint32_t n, uint16_t ctype, void* buf, uint32_t buf_len,
                       int64_t* len_out)
{
    if (h == nullptr || !vexa_hndl_valid(h, VSQL_HANDLE_OBJECT)) {
        return -2;
    }
    auto* obj = static_cast<vhobj_t*>(h);
    if (obj->state != 1 && obj->state != 2) {
        return -2;
    }
    vhcon_t* con = vexa_get_obj_con(obj);
    const vexa_type_desc* t = obj->type;
    if (t == nullptr) {
        add(obj, VEXA_E_UNKNOWN_OBJECT_TYPE);
        return -1;
    }
    const vexa_type_desc* ft = n > 0 ? vexa_get_obj_nth_fld_type(t, n - 1) : nullptr;
    if (n == 0 || ft == nullptr || n > obj->n_slots) {
        add(obj, VEXA_E_DESC_INDEX);
        return -1;
    }
    // An index-by table gives its values by position: the n-th pair set, or the
    // n-th pair read.
    void* entry = nullptr;
    bool indtab = vexa_type_is_indtab(t) != 0;
    vexa_app_val node_val{};
    if (indtab && obj->state == 1) {
        auto* nd = static_cast<vexa_indtab_node*>(obj->nodes.first);
        for (uint32_t i = 1; nd != nullptr && i < n; i++) {
            nd = nd->next;
        }
        if (nd != nullptr && nd->val_len != -1) {
            node_val = vexa_app_val{nd->val_ctype, nd->val, nd->val_len};
            entry = &node_val;
        }
    } else if (indtab) {
        auto* e = static_cast<vexa_indtab_ent*>(obj->slots[n - 1]);
        entry = e != nullptr ? e->val : nullptr;
    } else {
        entry = obj->slots[n - 1];
    }
    bool composite = vexa_dtype_is_obj(ft) && !(ft->dtype == VEXA_DT_BLOB && ft->scale == 5);
    if (composite) {
        if (!vexa_ctype_dtype_is_same_obj(ctype, ft)) {
            add(obj, VEXA_E_C_TYPE);
            return -1;
        }
        if (entry == nullptr) {
            if (len_out == nullptr) {
                add(obj, VEXA_E_INDICATOR);
                return -1;
            }
            *len_out = -1;
            return 0;
        }
        void* handle = obj->state == 2 ? entry : static_cast<vexa_app_val*>(entry)->data;
        if (buf == nullptr || buf_len < sizeof(void*)) {
            add(obj, VEXA_E_DATA_BUFFER);
            return -1;
        }
        memcpy(buf, &handle, sizeof(handle));
        if (len_out != nullptr) {
            *len_out = 8;
        }
        return 0;
    }
    if (entry == nullptr) {
        if (len_out == nullptr) {
            add(obj, VEXA_E_INDICATOR);
            return -1;
        }
        *len_out = -1;
        return 0;
    }
    if (buf == nullptr || buf_len == 0) {
        int64_t stored = obj->state == 1 ? static_cast<vexa_app_val*>(entry)->len
                                         : static_cast<vexa_svr_val*>(entry)->len;
        if (len_out != nullptr) {
            *len_out = stored;
        }
        add(obj, VEXA_W_STR_TRUNCATED);
        return 1;
    }
    if (obj->state == 1) {
        return copy_back(static_cast<vexa_app_val*>(entry), buf, buf_len, len_out);
    }
    auto* sv = static_cast<vexa_svr_val*>(entry);
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con);
    auto c = static_cast<int16_t>(ctype);
    if (ctype == VSQL_C_CHAR) {
        c = VSQL_C_NCHAR;
        zi.terminate = 0;
    } else if (ctype == VSQL_C_WCHAR) {
        c = VSQL_C_NCHAR;
        zi.app_code = 12;
    }
    zi.svr_side = obj->svr_side;
    vexa_set_dynamic_zone_info(&zi, con, nullptr);
    int32_t consumed = 0;
    int64_t written = 0;
    int64_t full = 0;
    int32_t rc = vexa_dtype2ctype(ft, sv->data, static_cast<int32_t>(sv->len), c, buf, buf_len, &zi,
                                  &consumed, &written, &full);
    vexa_release_dynamic_zone_info(&zi, con);
    if (rc < 0) {
        add(obj, rc);
        return -1;
    }
    if (len_out != nullptr) {
        *len_out = full;
    }
    // A cut value is reported, so the caller knows the buffer was short.
    if (rc != VEXA_W_SUCCESS) {
        add(obj, rc);
        return 1;
    }
    return 0;
}

int32_t
vexa_get_obj_attr_inner(void* h, uint32_t field_no, uint16_t id, void* buf, uint32_t buf_len,
                        int64_t* len_out)
{
    (void)field_no;
    (void)buf_len;
    if (h == nullptr || !vexa_hndl_valid(h, VSQL_HANDLE_OBJECT)) {
        return -2;
    }
    auto* obj = static_cast<vhobj_t*>(h);
    vexa_diag_clear(&obj->diag);
    if (buf == nullptr) {
        add(obj, VEXA_E_DATA_BUFFER);
        return -1;
    }
    const vexa_type_desc* t = obj->type;
    if (t == nullptr) {
        add(obj, VEXA_E_UNKNOWN_OBJECT_TYPE);
        return -1;
    }
    if (id != VSQL_ATTR_OBJ_VAL_COUNT) {
        add(obj, VEXA_E_ATTRIBUTE);
        return -1;
    }
    int32_t v = grows(t) ? static_cast<int32_t>(obj->n_slots)
                         : static_cast<int32_t>(vexa_obj_slot_count(t));
    memcpy(buf, &v, 4);
    if (len_out != nullptr) {
        *len_out = 4;
    }
    return 0;
}

// ---------------------------------------------------------------- traced wrappers

int32_t
vexa_alloc_obj(vhcon con, vhobj* out)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_obj\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR "vhobj*\t%p\n",
                    con, static_cast<void*>(out));
    int32_t rc = vexa_alloc_obj_inner(con, out);
    VEXA_TRACE_CALL("EXIT vexa_alloc_obj with return code (%d)\n" VEXA_TRC_PAR "vhobj*\t%p(%p)\n",
                    rc, static_cast<void*>(out), out != nullptr ? *out : nullptr);
    return rc;
}

int32_t
vexa_free_obj(vhobj obj)
{
    VEXA_TRACE_CALL("ENTER vexa_free_obj\n" VEXA_TRC_PAR "vhobj\t%p\n", obj);
    int32_t rc = vexa_free_obj_inner(obj);
    VEXA_TRACE_CALL("EXIT vexa_free_obj with return code (%d)\n", rc);
    return rc;
}

int32_t
vexa_bind_obj_desc(vhobj obj, vhobjdesc objdesc)
{
    VEXA_TRACE_CALL("ENTER vexa_bind_obj_desc\n" VEXA_TRC_PAR "vhobj\t%p\n" VEXA_TRC_PAR
                    "vhobjdesc\t%p\n",
                    obj, objdesc);
    int32_t rc = vexa_bind_obj_desc_inner(obj, objdesc);
    VEXA_TRACE_CALL("EXIT vexa_bind_obj_desc with return code (%d)\n", rc);
    return rc;
}

int32_t
vexa_unbind_obj_desc(vhobj obj)
{
    VEXA_TRACE_CALL("ENTER vexa_unbind_obj_desc\n" VEXA_TRC_PAR "vhobj\t%p\n", obj);
    int32_t rc = vexa_unbind_obj_desc_inner(obj);
    VEXA_TRACE_CALL("EXIT vexa_unbind_obj_desc with return code (%d)\n", rc);
    return rc;
}

int32_t
vexa_set_obj_val(vhobj obj, uint32_t val_no, uint16_t ctype, vpointer data, slength len)
{
    VEXA_TRACE_CALL("ENTER vexa_set_obj_val\n" VEXA_TRC_PAR "vhobj\t%p\n" VEXA_TRC_PAR
                    "uvint4\t%u\n" VEXA_TRC_PAR "uvint2\t%u(%s)\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "slegth\t%lld\n",
                    obj, val_no, ctype, vexa_trc_get_c_type(static_cast<int16_t>(ctype)), data,
                    static_cast<long long>(len));
    int32_t rc = vexa_set_obj_val_inner(obj, val_no, ctype, data, len);
    VEXA_TRACE_CALL("EXIT vexa_set_obj_val with return code (%d)\n", rc);
    return rc;
}

int32_t
vexa_get_obj_val(vhobj obj, uint32_t val_no, uint16_t ctype, vpointer buf, uint32_t buf_len,
                 slength* len_out)
{
    VEXA_TRACE_CALL("ENTER vexa_get_obj_val\n" VEXA_TRC_PAR "vhobj\t%p\n" VEXA_TRC_PAR
                    "uvint4\t%u\n" VEXA_TRC_PAR "uvint2\t%u(%s)\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "uvint4\t%u\n" VEXA_TRC_PAR "slegth*\t%p\n",
                    obj, val_no, ctype, vexa_trc_get_c_type(static_cast<int16_t>(ctype)), buf,
                    buf_len, static_cast<void*>(len_out));
    int32_t rc = vexa_get_obj_val_inner(obj, val_no, ctype, buf, buf_len, len_out);
    VEXA_TRACE_CALL(
        "EXIT vexa_get_obj_val with return code (%d)\n" VEXA_TRC_PAR "slegth*\t%p(%lld)\n", rc,
        static_cast<void*>(len_out), static_cast<long long>(len_out != nullptr ? *len_out : 0));
    return rc;
}

int32_t
vexa_set_indtab_node(vhobj obj, uint16_t key_ctype, vpointer key, slength key_len,
                     uint16_t val_ctype, vpointer val, slength val_len)
{
    VEXA_TRACE_CALL(
        "ENTER vexa_set_indtab_node\n" VEXA_TRC_PAR "vhobj\t%p\n" VEXA_TRC_PAR
        "uvint2\t%u(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR "slegth\t%lld\n" VEXA_TRC_PAR
        "uvint2\t%u(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR "slegth\t%lld\n",
        obj, key_ctype, vexa_trc_get_c_type(static_cast<int16_t>(key_ctype)), key,
        static_cast<long long>(key_len), val_ctype,
        vexa_trc_get_c_type(static_cast<int16_t>(val_ctype)), val, static_cast<long long>(val_len));
    int32_t rc = vexa_set_indtab_node_inner(obj, key_ctype, key, key_len, val_ctype, val, val_len);
    VEXA_TRACE_CALL("EXIT vexa_set_indtab_node with return code (%d)\n", rc);
    return rc;
}

int32_t
vexa_get_obj_attr(vhobj obj, uint32_t field_no, uint16_t id, vpointer buf, uint32_t buf_len,
                  slength* len_out)
{
    VEXA_TRACE_CALL("ENTER vexa_get_obj_attr\n" VEXA_TRC_PAR "vhobj\t%p\n" VEXA_TRC_PAR
                    "uvint4\t%u\n" VEXA_TRC_PAR "uvint2\t%u(%s)\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "uvint4\t%u\n" VEXA_TRC_PAR "slegth*\t%p\n",
                    obj, field_no, id, vexa_trc_get_obj_attr_id(static_cast<int16_t>(id)), buf,
                    buf_len, static_cast<void*>(len_out));
    int32_t rc = vexa_get_obj_attr_inner(obj, field_no, id, buf, buf_len, len_out);
    VEXA_TRACE_CALL(
        "EXIT vexa_get_obj_attr with return code (%d)\n" VEXA_TRC_PAR "slegth*\t%p(%lld)\n", rc,
        static_cast<void*>(len_out), static_cast<long long>(len_out != nullptr ? *len_out : 0));
    return rc;
}

}  // extern "C"
