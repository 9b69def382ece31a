// The mysql-mode functions that take one path per argument: JSON_EXTRACT over
// binary JSON, and JSON_ARRAY_APPEND, JSON_ARRAY_INSERT and JSON_REMOVE over a tree,
// with their own evaluator: a missing target is no error, member lookups take the
// last of duplicate names, and steps that select several values can be refused.
#include <string.h>

#include "json_fun_int.h"

namespace {

constexpr int32_t kMarkRemove = 1;
constexpr int32_t kMarkInsert = 2;
constexpr int32_t kMarkWrap = 4;

json_node*
last_member_value(json_node* obj, const jpath_step* step)
{
    for (json_keyval* kv = obj->v.obj.last; kv != nullptr; kv = kv->prev) {
        if (json_object_keyval_name_equal(kv->key, kv->key_len, step->name, step->name_len)) {
            return kv->value;
        }
    }
    return nullptr;
}

int32_t
add_members(jlpca* ctx, json_node* obj, jpath_res_lst* list)
{
    for (json_keyval* kv = obj->v.obj.first; kv != nullptr; kv = kv->next) {
        int32_t rc = jpath_res_lst_add(ctx, list, kv->value);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// The listed elements of a real array, ascending, up to the first index past its end.
int32_t
add_listed(jlpca* ctx, json_node* arr, const jpath_step* step, jpath_res_lst* list)
{
    int64_t count = arr->v.arr.count;
    for (const jpath_idx* e = step->idx_first; e != nullptr; e = e->next) {
        int64_t to = e->to == 0 ? e->from : e->to;
        for (int64_t i = e->from < 0 ? 0 : e->from; i <= to; i++) {
            if (i >= count) {
                return 0;
            }
            int32_t rc = jpath_res_lst_add(ctx, list, arr->v.arr.items[i]);
            if (rc != 0) {
                return rc;
            }
        }
    }
    return 0;
}

int32_t
finish(jlpca* ctx, jpath_res_lst* list, json_node** out)
{
    return json_virtual_array_create(ctx, list, out);
}

// Evaluates path up to (not including) stop; the record is not changed.
int32_t filter_prefix(json_node* doc, jpath_expr* path, jlpca* ctx, uint32_t allow_multi,
                      const jpath_step* stop, json_node** target);

}  // namespace

extern "C" {

// ---------------------------------------------------------------- step functions

int32_t
jpath_filter_object_field_mysql(json_node* obj, jpath_step* step, json_node** out)
{
    *out = last_member_value(obj, step);
    return *out != nullptr ? 0 : JPATH_ERR_NO_VALUE;
}

int32_t
jpath_filter_array_field_mysql(jlpca* ctx, json_node* arr, jpath_step* step, json_node** out)
{
    jpath_res_lst list = {0, nullptr, nullptr};
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        json_node* it = arr->v.arr.items[i];
        json_node* v = it->kind == JSON_KIND_OBJECT ? last_member_value(it, step) : nullptr;
        if (v != nullptr) {
            int32_t rc = jpath_res_lst_add(ctx, &list, v);
            if (rc != 0) {
                return rc;
            }
        }
    }
    return finish(ctx, &list, out);
}

int32_t
jpath_filter_field_item_mysql(jlpca* ctx, json_node* node, jpath_step* step, json_node** out)
{
    if (node->kind == JSON_KIND_OBJECT) {
        return jpath_filter_object_field_mysql(node, step, out);
    }
    if (json_node_is_virtual_array(node)) {
        return jpath_filter_array_field_mysql(ctx, node, step, out);
    }
    return JPATH_ERR_NO_VALUE;
}

int32_t
jpath_filter_wildcard_mysql(jlpca* ctx, json_node* node, json_node** out)
{
    jpath_res_lst list = {0, nullptr, nullptr};
    int32_t rc = 0;
    if (node->kind == JSON_KIND_OBJECT) {
        rc = add_members(ctx, node, &list);
    } else if (json_node_is_virtual_array(node)) {
        for (uint32_t i = 0; i < node->v.arr.count && rc == 0; i++) {
            json_node* it = node->v.arr.items[i];
            if (it->kind == JSON_KIND_OBJECT) {
                rc = add_members(ctx, it, &list);
            }
        }
    }
    return rc != 0 ? rc : finish(ctx, &list, out);
}

int32_t
jpath_filter_all_array_mysql(jlpca* ctx, json_node* node, json_node** out)
{
    jpath_res_lst list = {0, nullptr, nullptr};
    if (node->kind != JSON_KIND_ARRAY) {
        return JPATH_ERR_NO_VALUE;
    }
    bool virt = json_node_is_virtual_array(node);
    for (uint32_t i = 0; i < node->v.arr.count; i++) {
        json_node* it = node->v.arr.items[i];
        int32_t rc = 0;
        if (!virt) {
            rc = jpath_res_lst_add(ctx, &list, it);
        } else if (json_node_is_virtual_array(it)) {
            return JPATH_ERR_SYNTAX;
        } else if (it->kind == JSON_KIND_ARRAY) {
            for (uint32_t j = 0; j < it->v.arr.count && rc == 0; j++) {
                rc = jpath_res_lst_add(ctx, &list, it->v.arr.items[j]);
            }
        }
        if (rc != 0) {
            return rc;
        }
    }
    return finish(ctx, &list, out);
}

int32_t
jpath_filter_array_item_virtual_mysql(jlpca* ctx, json_node* arr, jpath_step* step, json_node** out)
{
    jpath_res_lst list = {0, nullptr, nullptr};
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        json_node* it = arr->v.arr.items[i];
        int32_t rc = 0;
        if (json_node_is_virtual_array(it)) {
            return JPATH_ERR_SYNTAX;
        }
        if (it->kind == JSON_KIND_ARRAY) {
            rc = add_listed(ctx, it, step, &list);
        } else if (step->first_index == 0) {
            rc = jpath_res_lst_add(ctx, &list, it);
        }
        if (rc != 0) {
            return rc;
        }
    }
    return finish(ctx, &list, out);
}

int32_t
jpath_filter_array_item_mysql(jlpca* ctx, json_node* node, jpath_step* step, json_node** out)
{
    if (node->kind != JSON_KIND_ARRAY) {
        // An object or a scalar is its own element 0.
        if (step->first_index != 0) {
            return JPATH_ERR_NO_VALUE;
        }
        *out = node;
        return 0;
    }
    if (json_node_is_virtual_array(node)) {
        return jpath_filter_array_item_virtual_mysql(ctx, node, step, out);
    }
    jpath_res_lst list = {0, nullptr, nullptr};
    int32_t rc = add_listed(ctx, node, step, &list);
    return rc != 0 ? rc : finish(ctx, &list, out);
}

int32_t
jpath_filter_mysql(json_node* doc, jpath_expr* path, jlpca* ctx, uint32_t allow_multi,
                   json_node** target)
{
    return filter_prefix(doc, path, ctx, allow_multi, nullptr, target);
}

// ---------------------------------------------------------------- changing functions

int32_t
json_array_add_element_mysql(json_node** doc, json_node* value, jpath_expr* path, jlpca* ctx,
                             uint32_t insert)
{
    json_node* t = nullptr;
    int32_t rc = jpath_filter_mysql(*doc, path, ctx, 0, &t);
    if (rc != 0) {
        return rc;
    }
    if (insert) {
        if (t != nullptr) {
            if (t == *doc || t->parent == nullptr || t->parent->kind != JSON_KIND_ARRAY) {
                return 0;
            }
            t->status = kMarkInsert;
            return json_adjust_by_status(ctx, t->parent, nullptr, 0, 0, value);
        }
        // The target is past the end (or missing): the path without its last step
        // names the array to append to. The compiled path stays whole for the next
        // row.
        if (path->step_last == nullptr) {
            return 0;
        }
        rc = filter_prefix(*doc, path, ctx, 0, path->step_last, &t);
        if (rc != 0 || t == nullptr || t->kind != JSON_KIND_ARRAY ||
            json_node_is_virtual_array(t)) {
            return rc;
        }
    } else if (t == nullptr) {
        return 0;
    }
    if (t->kind == JSON_KIND_ARRAY && !json_node_is_virtual_array(t)) {
        uint32_t n = t->v.arr.count;
        return json_array_append_with_nth(ctx, value, t, n + 1 + ctx->array_spare, n);
    }
    if (t == *doc) {
        json_node* arr = nullptr;
        rc = json_wrapper_to_array(ctx, t, 2 + ctx->array_spare, 0, &arr);
        if (rc == 0) {
            rc = json_array_append_with_nth(ctx, value, arr, 2 + ctx->array_spare, 1);
        }
        if (rc != 0) {
            return rc;
        }
        arr->parent = nullptr;
        *doc = arr;
        return 0;
    }
    if (t->parent == nullptr) {
        return 0;
    }
    t->status = kMarkWrap;
    return json_adjust_by_status(ctx, t->parent, nullptr, 0, 0, value);
}

int32_t
json_remove_mysql(json_node* doc, jpath_expr* path, jlpca* ctx)
{
    if (path->step_last == nullptr || path->step_last->kind == JPATH_STEP_ROOT) {
        return JSON_ERR_PROC;
    }
    json_node* t = nullptr;
    int32_t rc = jpath_filter_mysql(doc, path, ctx, 0, &t);
    if (rc != 0 || t == nullptr || t == doc || t->parent == nullptr) {
        return rc;
    }
    t->status = kMarkRemove;
    return json_adjust_by_status(ctx, t->parent, nullptr, 0, 0, nullptr);
}

int32_t
json_array_add_element_mysql_path_array(json_node* doc, uint32_t n, jpath_expr* paths,
                                        json_node* values, jlpca* ctx, uint32_t insert, char** out,
                                        uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    if (n > 0 &&
        (values == nullptr || values->kind != JSON_KIND_ARRAY || values->v.arr.count < n)) {
        return JSON_ERR_PROC;
    }
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc =
            json_array_add_element_mysql(&doc, values->v.arr.items[i], &paths[i], ctx, insert);
        if (rc != 0) {
            return rc;
        }
    }
    return json_to_jsonb_data(ctx, ctx->memobj, doc, out, out_len);
}

int32_t
json_remove_mysql_path_array(json_node* doc, uint32_t n, jpath_expr* paths, jlpca* ctx, char** out,
                             uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = json_remove_mysql(doc, &paths[i], ctx);
        if (rc != 0) {
            return rc;
        }
    }
    return json_to_jsonb_data(ctx, ctx->memobj, doc, out, out_len);
}

int32_t
json_extract_mysql_path_array(jlpca* ctx, const char* data, uint32_t len, uint32_t n,
                              jpath_expr* paths, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    int32_t ctype, skind;
    uint32_t count, vlen, voff;
    int32_t rc = jsonb_get_type(data, len, &ctype, &count, &skind, &vlen, &voff);
    if (rc != 0) {
        return rc;
    }
    uint32_t wrapper = 1;
    jsonb_node_lst all = {0, nullptr, nullptr};
    for (uint32_t i = 0; i < n; i++) {
        jsonb_node* top = nullptr;
        rc = jsonb_node_create_top(ctx, data, len, &top);
        if (rc != 0) {
            return rc;
        }
        if (paths[i].multi) {
            wrapper = 2;
        }
        jsonb_node_lst list = {1, top, top};
        rc = jsonb_path_filter(ctx, &paths[i], &list);
        if (rc == JPATH_ERR_NO_VALUE || (rc == 0 && list.count == 0)) {
            continue;
        }
        if (rc != 0) {
            return rc;
        }
        if (all.last != nullptr) {
            all.last->next = list.first;
        } else {
            all.first = list.first;
        }
        all.last = list.last;
        all.last->next = nullptr;
        all.count += list.count;
    }
    if (all.count == 0) {
        return JPATH_EMPTY;
    }
    if (all.count > 1) {
        wrapper = 2;
    }
    return jsonb_lst_to_jsonb(ctx, &all, wrapper, out, out_len);
}

}  // extern "C"

namespace {

int32_t
filter_prefix(json_node* doc, jpath_expr* path, jlpca* ctx, uint32_t allow_multi,
              const jpath_step* stop, json_node** target)
{
    *target = doc;
    if (path->cond != nullptr) {
        return JPATH_ERR_SYNTAX;
    }
    for (jpath_step* st = path->step_first; st != nullptr && st != stop && *target != nullptr;
         st = st->next) {
        json_node* next = nullptr;
        int32_t rc;
        switch (st->kind) {
        case JPATH_STEP_ROOT:
            continue;
        case JPATH_STEP_ALL:
            if (!allow_multi) {
                return JSON_ERR_PROC;
            }
            rc = jpath_filter_all_array_mysql(ctx, *target, &next);
            break;
        case JPATH_STEP_WILDCARD:
            if (!allow_multi) {
                return JSON_ERR_PROC;
            }
            rc = jpath_filter_wildcard_mysql(ctx, *target, &next);
            break;
        case JPATH_STEP_MEMBER:
            rc = jpath_filter_field_item_mysql(ctx, *target, st, &next);
            break;
        case JPATH_STEP_INDEX:
            if (st->multi && !allow_multi) {
                return JSON_ERR_PROC;
            }
            rc = jpath_filter_array_item_mysql(ctx, *target, st, &next);
            break;
        default:
            return JPATH_ERR_SYNTAX;
        }
        if (rc == JPATH_ERR_NO_VALUE) {
            *target = nullptr;
            return 0;
        }
        if (rc != 0) {
            return rc;
        }
        *target = next;
    }
    return 0;
}

}  // namespace
