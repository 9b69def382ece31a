// Applying the status marks that path evaluation leaves on nodes: each marked
// container is rebuilt once, and keep retains only the marked parts of a document.
#include <string.h>

#include "json_int.h"

namespace {

enum {
    MARK_REMOVE = 1,
    MARK_INSERT = 2,
    MARK_REPLACE = 3,
    MARK_WRAP = 4,
    MARK_RENAME = 5,
    MARK_KEEP = 6,
    MARK_KEEP_PATH = 7,
};

void
unlink_member(json_node* obj, json_keyval* kv)
{
    if (kv->prev != nullptr) {
        kv->prev->next = kv->next;
    } else {
        obj->v.obj.first = kv->next;
    }
    if (kv->next != nullptr) {
        kv->next->prev = kv->prev;
    } else {
        obj->v.obj.last = kv->prev;
    }
    kv->prev = kv->next = nullptr;
    obj->v.obj.count--;
}

void
append_member(json_node* obj, json_keyval* kv)
{
    kv->prev = obj->v.obj.last;
    kv->next = nullptr;
    if (obj->v.obj.last != nullptr) {
        obj->v.obj.last->next = kv;
    } else {
        obj->v.obj.first = kv;
    }
    obj->v.obj.last = kv;
    obj->v.obj.count++;
}

json_node*
copy_of(jlpca* ctx, json_node* value, json_node* parent)
{
    json_node* c = json_mem_copy(ctx, value);
    if (c != nullptr) {
        c->parent = parent;
    }
    return c;
}

// A new array holding node and then a copy of value.
int32_t
wrap(jlpca* ctx, json_node* node, json_node* value, json_node* parent, json_node** out)
{
    json_node* arr = json_mem_create(ctx, JSON_KIND_ARRAY);
    json_node* c = arr != nullptr ? copy_of(ctx, value, arr) : nullptr;
    if (c == nullptr) {
        return JSON_ERR_OOM;
    }
    uint32_t cap = ctx->array_spare + 2;
    int32_t rc;
    if ((rc = json_array_append_with_nth(ctx, node, arr, cap, 0)) != 0 ||
        (rc = json_array_append_with_nth(ctx, c, arr, cap, 1)) != 0) {
        return rc;
    }
    arr->parent = parent;
    *out = arr;
    return 0;
}

}  // namespace

extern "C" {

int32_t
json_object_adjust_keyval_by_status(jlpca* ctx, json_node* obj, const char* key, uint32_t key_len,
                                    uint32_t pad, json_node* value)
{
    uint32_t n = obj->v.obj.count;
    json_keyval* kv = obj->v.obj.first;
    for (uint32_t i = 0; i < n && kv != nullptr; i++) {
        json_keyval* next = kv->next;
        json_node* v = kv->value;
        switch (v->status) {
        case MARK_REMOVE:
            unlink_member(obj, kv);
            break;
        case MARK_REPLACE: {
            json_node* c = copy_of(ctx, value, obj);
            if (c == nullptr) {
                return JSON_ERR_OOM;
            }
            kv->value = c;
            break;
        }
        case MARK_WRAP: {
            v->status = 0;
            json_node* arr = nullptr;
            int32_t rc = wrap(ctx, v, value, obj, &arr);
            if (rc != 0) {
                return rc;
            }
            kv->value = arr;
            break;
        }
        case MARK_RENAME: {
            json_keyval* nkv =
                json_object_keyval_mem_create(ctx, key, key_len, pad, (int32_t)ctx->lit_escaped);
            if (nkv == nullptr) {
                return JSON_ERR_OOM;
            }
            v->status = 0;
            nkv->value = v;
            unlink_member(obj, kv);
            append_member(obj, nkv);
            break;
        }
        default:
            break;
        }
        kv = next;
    }
    return 0;
}

int32_t
json_array_adjust_elem_by_status(jlpca* ctx, json_node* arr, json_node* value)
{
    uint32_t n = arr->v.arr.count;
    uint32_t out_n = 0;
    for (uint32_t i = 0; i < n; i++) {
        int32_t s = arr->v.arr.items[i]->status;
        out_n += s == MARK_REMOVE ? 0 : (s == MARK_INSERT ? 2 : 1);
    }
    uint32_t cap = arr->v.arr.cap > out_n ? arr->v.arr.cap : out_n;
    json_node** items = nullptr;
    if (cap > 0) {
        json_node tmp;
        memset(&tmp, 0, sizeof tmp);
        if (json_array_mem_alloc_arr(ctx, cap, &tmp) != 0) {
            return JSON_ERR_OOM;
        }
        items = tmp.v.arr.items;
    }
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i++) {
        json_node* e = arr->v.arr.items[i];
        switch (e->status) {
        case MARK_REMOVE:
            break;
        case MARK_INSERT: {
            e->status = 0;
            json_node* c = copy_of(ctx, value, arr);
            if (c == nullptr) {
                return JSON_ERR_OOM;
            }
            items[k++] = c;
            items[k++] = e;
            break;
        }
        case MARK_WRAP: {
            e->status = 0;
            json_node* w = nullptr;
            int32_t rc = wrap(ctx, e, value, arr, &w);
            if (rc != 0) {
                return rc;
            }
            items[k++] = w;
            break;
        }
        default:
            items[k++] = e;
            break;
        }
    }
    arr->v.arr.items = items;
    arr->v.arr.cap = cap;
    arr->v.arr.count = k;
    return 0;
}

int32_t
json_adjust_by_status(jlpca* ctx, json_node* node, const char* key, uint32_t key_len, uint32_t pad,
                      json_node* value)
{
    if (node->kind == JSON_KIND_OBJECT) {
        return json_object_adjust_keyval_by_status(ctx, node, key, key_len, pad, value);
    }
    if (node->kind == JSON_KIND_ARRAY) {
        return json_array_adjust_elem_by_status(ctx, node, value);
    }
    return 0;
}

int32_t
json_set_status_keep(json_node* node)
{
    node->status = MARK_KEEP;
    for (json_node* p = node->parent; p != nullptr; p = p->parent) {
        p->status = MARK_KEEP_PATH;
    }
    return 0;
}

int32_t
json_keep_object(json_node* obj)
{
    if (obj->status == MARK_KEEP) {
        obj->status = 0;
        return 0;
    }
    if (obj->status != MARK_KEEP_PATH) {
        obj->v.obj.count = 0;
        obj->v.obj.first = obj->v.obj.last = nullptr;
        return 0;
    }
    json_keyval* kv = obj->v.obj.first;
    while (kv != nullptr) {
        json_keyval* next = kv->next;
        json_node* v = kv->value;
        if (v->status == MARK_KEEP_PATH) {
            json_keep(v);
            v->status = 0;
        } else if (v->status != MARK_KEEP) {
            unlink_member(obj, kv);
        }
        kv = next;
    }
    return 0;
}

int32_t
json_keep_array(json_node* arr)
{
    if (arr->status == MARK_KEEP) {
        arr->status = 0;
        return 0;
    }
    if (arr->status != MARK_KEEP_PATH) {
        arr->v.arr.count = 0;
        return 0;
    }
    uint32_t k = 0;
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        json_node* e = arr->v.arr.items[i];
        if (e->status == MARK_KEEP_PATH) {
            json_keep(e);
        } else if (e->status != MARK_KEEP) {
            continue;
        }
        e->status = 0;
        arr->v.arr.items[k++] = e;
    }
    arr->v.arr.count = k;
    return 0;
}

int32_t
json_keep(json_node* node)
{
    if (node->kind == JSON_KIND_OBJECT) {
        return json_keep_object(node);
    }
    if (node->kind == JSON_KIND_ARRAY) {
        return json_keep_array(node);
    }
    return 0;
}

int32_t
json_transform_check_name_and_value_args(int32_t op, uint32_t name_state, uint32_t value_state)
{
    bool name = name_state != 0 && name_state != 8;
    bool value = value_state != 0 && value_state != 8;
    bool ok;
    switch (op) {
    case 0:
    case 6:
        ok = !name && !value;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        ok = !name;
        break;
    case 5:
        ok = name && !value;
        break;
    default:
        ok = false;
        break;
    }
    return ok ? 0 : -6803;
}

}  // extern "C"
