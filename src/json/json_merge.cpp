// Merging (preserve and patch) and concatenation of value trees. These change their
// inputs: members move from the right object into the left one, and merged arrays
// share element nodes with the inputs, so callers treat both inputs as consumed.
#include <string.h>

#include "json_int.h"

namespace {

// The sorted member order of binary-mode objects: key length, then key bytes.
int32_t
key_order(const json_keyval* a, const json_keyval* b)
{
    if (a->key_len != b->key_len) {
        return a->key_len < b->key_len ? -1 : 1;
    }
    int c = a->key_len == 0 ? 0 : strncmp(a->key, b->key, a->key_len);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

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

// Links kv in front of before (at the end when before is null).
void
link_before(json_node* obj, json_keyval* kv, json_keyval* before)
{
    if (before == nullptr) {
        kv->prev = obj->v.obj.last;
        kv->next = nullptr;
        if (obj->v.obj.last != nullptr) {
            obj->v.obj.last->next = kv;
        } else {
            obj->v.obj.first = kv;
        }
        obj->v.obj.last = kv;
    } else {
        kv->next = before;
        kv->prev = before->prev;
        if (before->prev != nullptr) {
            before->prev->next = kv;
        } else {
            obj->v.obj.first = kv;
        }
        before->prev = kv;
    }
    obj->v.obj.count++;
    kv->value->parent = obj;
}

}  // namespace

extern "C" {

int32_t
json_merge_preserve_mysql(json_node* left, json_node* right, jlpca* ctx, json_node** out)
{
    *out = nullptr;
    if (left->kind == JSON_KIND_OBJECT && right->kind == JSON_KIND_OBJECT) {
        return json_object_merge_mysql(left, right, ctx, 0, out);
    }
    uint32_t ln = left->kind == JSON_KIND_ARRAY ? left->v.arr.count : 1;
    uint32_t rn = right->kind == JSON_KIND_ARRAY ? right->v.arr.count : 1;
    json_node* arr = json_mem_create(ctx, JSON_KIND_ARRAY);
    if (arr == nullptr || json_array_mem_alloc_arr(ctx, ln + rn, arr) != 0) {
        return JSON_ERR_OOM;
    }
    json_node* sides[2] = {left, right};
    for (json_node* s : sides) {
        if (s->kind == JSON_KIND_ARRAY) {
            for (uint32_t i = 0; i < s->v.arr.count; i++) {
                arr->v.arr.items[arr->v.arr.count++] = s->v.arr.items[i];
            }
        } else {
            arr->v.arr.items[arr->v.arr.count++] = s;
        }
    }
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        arr->v.arr.items[i]->parent = arr;
    }
    *out = arr;
    return 0;
}

int32_t
json_merge_patch_mysql(json_node* target, json_node* patch, jlpca* ctx, json_node** out)
{
    *out = nullptr;
    if (patch->kind != JSON_KIND_OBJECT) {
        *out = patch;
        return 0;
    }
    if (target->kind != JSON_KIND_OBJECT) {
        target = json_mem_create(ctx, JSON_KIND_OBJECT);
        if (target == nullptr) {
            return JSON_ERR_OOM;
        }
    }
    return json_object_merge_mysql(target, patch, ctx, 1, out);
}

int32_t
json_object_merge_mysql(json_node* left, json_node* right, jlpca* ctx, int32_t patch,
                        json_node** out)
{
    *out = nullptr;
    json_keyval* l = left->v.obj.first;
    json_keyval* r = right->v.obj.first;
    while (r != nullptr) {
        json_keyval* rnext = r->next;
        if (l == nullptr) {
            unlink_member(right, r);
            if (!(patch && r->value->kind == JSON_KIND_NULL)) {
                link_before(left, r, nullptr);
            }
            r = rnext;
            continue;
        }
        int32_t c = key_order(r, l);
        if (c < 0) {
            unlink_member(right, r);
            if (!(patch && r->value->kind == JSON_KIND_NULL)) {
                link_before(left, r, l);
            }
            r = rnext;
        } else if (c > 0) {
            l = l->next;
        } else {
            json_keyval* lnext = l->next;
            if (patch && r->value->kind == JSON_KIND_NULL) {
                unlink_member(left, l);
            } else {
                json_node* merged = nullptr;
                int32_t rc = patch ? json_merge_patch_mysql(l->value, r->value, ctx, &merged)
                                   : json_merge_preserve_mysql(l->value, r->value, ctx, &merged);
                if (rc != 0) {
                    return rc;
                }
                l->value = merged;
                merged->parent = left;
            }
            unlink_member(right, r);
            l = lnext;
            r = rnext;
        }
    }
    *out = left;
    return 0;
}

int32_t
json_merge_mysql(json_node* left, json_node* right, int32_t patch, jlpca* ctx, char** out,
                 uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    json_node* merged = nullptr;
    int32_t rc = patch ? json_merge_patch_mysql(left, right, ctx, &merged)
                       : json_merge_preserve_mysql(left, right, ctx, &merged);
    if (rc != 0) {
        return rc;
    }
    return json_to_jsonb_data(ctx, ctx->memobj, merged, out, out_len);
}

int32_t
jsonb_concat_to_object(json_node* left, json_node* right, jlpca* ctx, json_node** out)
{
    *out = nullptr;
    for (json_keyval* r = right->v.obj.first; r != nullptr; r = r->next) {
        json_keyval* kv = nullptr;
        int32_t rc = json_object_add_keyval(ctx, left, r->key, r->key_len, &kv);
        if (rc != 0) {
            return rc;
        }
        kv->value = r->value;
        r->value->parent = left;
    }
    *out = left;
    return 0;
}

int32_t
jsonb_concat(json_node* left, json_node* right, jlpca* ctx, json_node** out)
{
    if (left->kind == JSON_KIND_OBJECT && right->kind == JSON_KIND_OBJECT) {
        return jsonb_concat_to_object(left, right, ctx, out);
    }
    return json_merge_preserve_mysql(left, right, ctx, out);
}

}  // extern "C"
