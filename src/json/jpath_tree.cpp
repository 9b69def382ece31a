// Path evaluation over a value tree. Every step gathers the document's own nodes in
// document order and hands them on as one node: the node itself when there is one,
// a virtual array (which owns nothing) when there are several.
#include <string.h>

#include "jpath_int.h"
#include "xq/mem.h"

extern "C" {

// Appends at the tail, which keeps the order of the calls without walking the list. Only the
// pointer to the node is stored; the cell comes from ctx->heap.
int32_t
jpath_res_lst_add(jlpca* ctx, jpath_res_lst* list, json_node* node)
{
    jpath_cell* c = (jpath_cell*)mem_heap_alloc_low(ctx->env, ctx->heap, sizeof(jpath_cell), 0,
                                                    __FILE__, __LINE__);
    if (c == nullptr) {
        return JSON_ERR_OOM;
    }
    c->node = node;
    c->next = nullptr;
    if (list->last != nullptr) {
        list->last->next = c;
    } else {
        list->first = c;
    }
    list->last = c;
    list->count++;
    return 0;
}

// The mark is a bit in the array's group field, so a document array and a gathered one differ in
// nothing else that is tested here. Null gives 0.
int32_t
json_node_is_virtual_array(const json_node* node)
{
    return node != nullptr && node->kind == JSON_KIND_ARRAY &&
           (node->v.arr.group & JPATH_VIRTUAL_GROUP) != 0;
}

// Ends most steps: an empty list becomes JPATH_ERR_NO_VALUE, which is how a step that matched
// nothing reports it. A single match is returned as itself, so if it is the array [1,2] the next
// step sees an ordinary document array, not a virtual one.
int32_t
json_virtual_array_create(jlpca* ctx, jpath_res_lst* list, json_node** out)
{
    *out = nullptr;
    if (list->count <= 0) {
        return JPATH_ERR_NO_VALUE;
    }
    if (list->count == 1) {
        *out = list->first->node;
        return 0;
    }
    json_node* arr = json_mem_create(ctx, JSON_KIND_ARRAY);
    if (arr == nullptr) {
        return JSON_ERR_OOM;
    }
    // Added in 64 bits so that the spare slots cannot wrap the sum before it is compared with the
    // 32-bit limit.
    uint64_t cap = (uint64_t)(uint32_t)list->count + ctx->array_spare;
    if (cap > UINT32_MAX) {
        return JSON_ERR_OOM;
    }
    arr->v.arr.items = (json_node**)mem_heap_alloc_low(
        ctx->env, ctx->heap, sizeof(json_node*) * (size_t)cap, 0, __FILE__, __LINE__);
    if (arr->v.arr.items == nullptr) {
        return JSON_ERR_OOM;
    }
    arr->v.arr.cap = (uint32_t)cap;
    uint32_t i = 0;
    for (jpath_cell* c = list->first; c != nullptr; c = c->next) {
        arr->v.arr.items[i++] = c->node;
    }
    arr->v.arr.count = i;
    // Without this mark the next step would take the matches for the items of one document array:
    // an index would pick among the matches instead of looking into each of them.
    arr->v.arr.group = JPATH_VIRTUAL_GROUP;
    *out = arr;
    return 0;
}

int32_t
jpath_filter_object_keyval_equal(const json_keyval* kv, const char* key, uint32_t len)
{
    return json_object_keyval_name_equal(kv->key, kv->key_len, key, len);
}

// ---------------------------------------------------------------- lax element rule

// 1 when a non-array node counts as the one-element array holding it.
int32_t
jpath_filter_array_item_narr(json_node* node, jpath_step* step)
{
    // After the last step any such node counts. Otherwise it must be an object that the next step
    // can look into by name or wildcard. On the document 5, $[0] gives 5, but $[0][0] finds no
    // value, as the first subscript is followed by another one.
    if (step->next == nullptr) {
        return 1;
    }
    uint32_t nk = step->next->kind;
    return node->kind == JSON_KIND_OBJECT && (nk == JPATH_STEP_MEMBER || nk == JPATH_STEP_WILDCARD);
}

int32_t
jpath_filter_array_item_narr_lst(jlpca* ctx, json_node* node, jpath_step* step, jpath_res_lst* list)
{
    if (!jpath_filter_array_item_narr(node, step)) {
        return JPATH_ERR_NO_VALUE;
    }
    return jpath_res_lst_add(ctx, list, node);
}

static int32_t
add_items(jlpca* ctx, json_node* arr, jpath_res_lst* list)
{
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        int32_t rc = jpath_res_lst_add(ctx, list, arr->v.arr.items[i]);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- [*]

int32_t
jpath_filter_all_array(jlpca* ctx, json_node* node, jpath_step* step, json_node** out)
{
    // A document array gives its items and a single non-array node goes through the one-element
    // rule. A virtual array is taken match by match, opening the arrays among the matches.
    jpath_res_lst list = {0, nullptr, nullptr};
    int32_t rc = 0;
    if (node->kind != JSON_KIND_ARRAY) {
        rc = jpath_filter_array_item_narr_lst(ctx, node, step, &list);
    } else if (!json_node_is_virtual_array(node)) {
        rc = add_items(ctx, node, &list);
    } else {
        // Once an object has been taken as an element, later arrays are added whole instead of
        // being opened. As a last step on the matches [1,2], {"k":0}, [3], the result is 1, 2,
        // {"k":0}, [3].
        uint32_t object_seen = 0;
        for (uint32_t i = 0; i < node->v.arr.count && rc == 0; i++) {
            json_node* it = node->v.arr.items[i];
            if (it->kind != JSON_KIND_ARRAY) {
                if (jpath_filter_array_item_narr(it, step)) {
                    rc = jpath_res_lst_add(ctx, &list, it);
                    if (it->kind == JSON_KIND_OBJECT) {
                        object_seen = 1;
                    }
                }
            } else if (json_node_is_virtual_array(it)) {
                rc = JPATH_ERR_SYNTAX;
            } else if (object_seen) {
                rc = jpath_res_lst_add(ctx, &list, it);
            } else {
                rc = add_items(ctx, it, &list);
            }
        }
    }
    if (rc != 0) {
        return rc;
    }
    return json_virtual_array_create(ctx, &list, out);
}

// ---------------------------------------------------------------- .*

int32_t
jpath_filter_object_field_wildcard(jlpca* ctx, json_node* obj, jpath_step* step,
                                   jpath_res_lst* list)
{
    // When [*] follows, the walk over this object ends after its first object value: for
    // {"a":1,"b":{"c":2},"d":[3]} the matches are 1 and {"c":2}, and d is not reached.
    uint32_t stop_at_object = step->next != nullptr && step->next->kind == JPATH_STEP_ALL;
    for (json_keyval* kv = obj->v.obj.first; kv != nullptr; kv = kv->next) {
        // A member without a value node is skipped; a JSON null has a node of its own kind and is
        // kept.
        if (kv->value == nullptr) {
            continue;
        }
        int32_t rc = jpath_res_lst_add(ctx, list, kv->value);
        if (rc != 0) {
            return rc;
        }
        if (stop_at_object && kv->value->kind == JSON_KIND_OBJECT) {
            break;
        }
    }
    return 0;
}

int32_t
jpath_filter_wildcard(jlpca* ctx, json_node* node, jpath_step* step, json_node** out)
{
    jpath_res_lst list = {0, nullptr, nullptr};
    int32_t rc = 0;
    if (node->kind == JSON_KIND_OBJECT) {
        rc = jpath_filter_object_field_wildcard(ctx, node, step, &list);
    } else if (node->kind == JSON_KIND_ARRAY) {
        // Looks into objects in the array and in arrays directly inside it, but no deeper:
        // [{"a":1},[{"b":2}],[[{"c":3}]]] gives 1 and 2. Document and virtual arrays are treated
        // alike here.
        for (uint32_t i = 0; i < node->v.arr.count && rc == 0; i++) {
            json_node* it = node->v.arr.items[i];
            if (it->kind == JSON_KIND_OBJECT) {
                rc = jpath_filter_object_field_wildcard(ctx, it, step, &list);
            } else if (it->kind == JSON_KIND_ARRAY) {
                for (uint32_t j = 0; j < it->v.arr.count && rc == 0; j++) {
                    json_node* in = it->v.arr.items[j];
                    if (in->kind == JSON_KIND_OBJECT) {
                        rc = jpath_filter_object_field_wildcard(ctx, in, step, &list);
                    }
                }
            }
        }
    } else {
        return JPATH_ERR_NO_VALUE;
    }
    if (rc != 0) {
        return rc;
    }
    return json_virtual_array_create(ctx, &list, out);
}

// ---------------------------------------------------------------- .name

int32_t
jpath_filter_object_field_all_with_key(jlpca* ctx, json_node* obj, const char* key, uint32_t len,
                                       jpath_res_lst* list)
{
    for (json_keyval* kv = obj->v.obj.first; kv != nullptr; kv = kv->next) {
        if (kv->value != nullptr && jpath_filter_object_keyval_equal(kv, key, len)) {
            int32_t rc = jpath_res_lst_add(ctx, list, kv->value);
            if (rc != 0) {
                return rc;
            }
        }
    }
    return 0;
}

// Used when more steps follow. Values are gathered up to and including the first object, or the
// first array if stop_at_array is set. For $.a.b on {"a":1,"a":{"b":2},"a":3} it takes 1 and
// {"b":2}; the next step ignores the 1 and finds 2.
int32_t
jpath_filter_object_field_part_with_key(jlpca* ctx, json_node* obj, const char* key, uint32_t len,
                                        uint32_t stop_at_array, jpath_res_lst* list)
{
    for (json_keyval* kv = obj->v.obj.first; kv != nullptr; kv = kv->next) {
        if (kv->value == nullptr || !jpath_filter_object_keyval_equal(kv, key, len)) {
            continue;
        }
        int32_t rc = jpath_res_lst_add(ctx, list, kv->value);
        if (rc != 0) {
            return rc;
        }
        int32_t k = kv->value->kind;
        if (k == JSON_KIND_OBJECT || (stop_at_array && k == JSON_KIND_ARRAY)) {
            break;
        }
    }
    return 0;
}

// The final member step under the duplicate-member policy: 0 the first, 1 the
// last, 2 all of them.
int32_t
jpath_filter_object_field_part2_with_key(jlpca* ctx, json_node* obj, const char* key, uint32_t len,
                                         uint32_t policy, jpath_res_lst* list)
{
    // For {"a":1,"a":2}, policy 0 gives 1, policy 1 gives 2 and policy 2 gives both. An unknown
    // policy adds nothing, which ends as no value. Finding no such member is not an error here
    // either.
    switch (policy) {
    case 0:
        for (json_keyval* kv = obj->v.obj.first; kv != nullptr; kv = kv->next) {
            if (kv->value != nullptr && jpath_filter_object_keyval_equal(kv, key, len)) {
                return jpath_res_lst_add(ctx, list, kv->value);
            }
        }
        return 0;
    case 1:
        // Walks backwards from the tail, so the first hit is the last duplicate and the search can
        // stop there.
        for (json_keyval* kv = obj->v.obj.last; kv != nullptr; kv = kv->prev) {
            if (kv->value != nullptr && jpath_filter_object_keyval_equal(kv, key, len)) {
                return jpath_res_lst_add(ctx, list, kv->value);
            }
        }
        return 0;
    case 2:
        return jpath_filter_object_field_all_with_key(ctx, obj, key, len, list);
    default:
        return 0;
    }
}

int32_t
jpath_filter_object_field_all(jlpca* ctx, json_node* obj, jpath_step* step, jpath_res_lst* list)
{
    return jpath_filter_object_field_all_with_key(ctx, obj, step->name, step->name_len, list);
}

int32_t
jpath_filter_object_field_part(jlpca* ctx, json_node* obj, jpath_step* step, jpath_res_lst* list)
{
    // The duplicate policy applies only to the last step. In the middle of a path the duplicates
    // are gathered by the stopping rule instead, whatever ctx->member_match says.
    jpath_step* nx = step->next;
    if (nx == nullptr) {
        return jpath_filter_object_field_part2_with_key(ctx, obj, step->name, step->name_len,
                                                        ctx->member_match, list);
    }
    // With a single index next, an array is something that step can use, so it ends the search
    // just as an object does.
    uint32_t single_index = nx->kind == JPATH_STEP_INDEX && !nx->multi;
    return jpath_filter_object_field_part_with_key(ctx, obj, step->name, step->name_len,
                                                   single_index, list);
}

int32_t
jpath_filter_object_field(jlpca* ctx, json_node* node, jpath_step* step, json_node** out)
{
    jpath_res_lst list = {0, nullptr, nullptr};
    int32_t rc = jpath_filter_object_field_part(ctx, node, step, &list);
    if (rc != 0) {
        return rc;
    }
    return json_virtual_array_create(ctx, &list, out);
}

int32_t
jpath_filter_array_field(jlpca* ctx, json_node* node, jpath_step* step, json_node** out)
{
    jpath_res_lst list = {0, nullptr, nullptr};
    int32_t rc = 0;
    // Only the first array among the items is opened; a second one ends the whole walk, objects
    // behind it included. For .a on [[{"a":1}],{"a":2},[{"a":3}],{"a":4}] the result is 1 and 2.
    uint32_t arrays_seen = 0;
    for (uint32_t i = 0; i < node->v.arr.count && rc == 0; i++) {
        json_node* it = node->v.arr.items[i];
        if (it->kind == JSON_KIND_OBJECT) {
            // Unlike the single-object case, all duplicates are taken here, without regard to the
            // policy or the next step.
            rc = jpath_filter_object_field_all(ctx, it, step, &list);
        } else if (it->kind == JSON_KIND_ARRAY) {
            if (++arrays_seen > 1) {
                break;
            }
            for (uint32_t j = 0; j < it->v.arr.count && rc == 0; j++) {
                json_node* in = it->v.arr.items[j];
                if (in->kind == JSON_KIND_OBJECT) {
                    rc = jpath_filter_object_field_all(ctx, in, step, &list);
                }
            }
        }
    }
    if (rc != 0) {
        return rc;
    }
    return json_virtual_array_create(ctx, &list, out);
}

// Chooses by the kind of node; a scalar has no members and gives no value.
int32_t
jpath_filter_field_item(jlpca* ctx, json_node* node, jpath_step* step, json_node** out)
{
    if (node->kind == JSON_KIND_OBJECT) {
        return jpath_filter_object_field(ctx, node, step, out);
    }
    if (node->kind == JSON_KIND_ARRAY) {
        return jpath_filter_array_field(ctx, node, step, out);
    }
    return JPATH_ERR_NO_VALUE;
}

// ---------------------------------------------------------------- index lists

int32_t
jpath_filter_array_item_entity_pg(jlpca* ctx, json_node* arr, jpath_step* step, jpath_res_lst* list)
{
    // Only the start of the first list entry is used in this mode. A negative index counts from
    // the end: on three items -1 becomes 2, while -4 becomes -1 and matches nothing. Out of range
    // adds nothing and returns 0, so the caller's empty list becomes no value.
    if (step->idx_first == nullptr) {
        return 0;
    }
    int64_t i = step->idx_first->from;
    if (i < 0) {
        i += arr->v.arr.count;
    }
    if (i < 0 || i >= (int64_t)arr->v.arr.count) {
        return 0;
    }
    return jpath_res_lst_add(ctx, list, arr->v.arr.items[i]);
}

int32_t
jpath_filter_array_item_entity(jlpca* ctx, json_node* arr, jpath_step* step, jpath_res_lst* list)
{
    if (ctx->json_mode == 1) {
        return jpath_filter_array_item_entity_pg(ctx, arr, step, list);
    }
    int64_t count = arr->v.arr.count;
    for (jpath_idx* e = step->idx_first; e != nullptr; e = e->next) {
        // A zero end marks a single index: from 3 with to 0 reads item 3 alone, while from 1 with
        // to 3 reads items 1, 2 and 3. The 64-bit counters keep i++ from wrapping past the largest
        // 32-bit index.
        int64_t to = e->to == 0 ? e->from : e->to;
        for (int64_t i = e->from; i <= to; i++) {
            if (i < 0) {
                continue;
            }
            // Running past the end finishes the step for the remaining entries too; what was
            // gathered so far is kept and it is not an error.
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

// The index is applied inside each matched array, not to the list of matches. For $.*[0] on
// {"x":[1,2],"y":[3,4]} the matches are the two arrays and the result is 1 and 3.
int32_t
jpath_filter_array_item_virtual(jlpca* ctx, json_node* arr, jpath_step* step, jpath_res_lst* list)
{
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        json_node* it = arr->v.arr.items[i];
        int32_t rc = 0;
        if (it->kind == JSON_KIND_ARRAY) {
            // The items are document arrays, so the entity function handles each with its own
            // count.
            rc = jpath_filter_array_item_entity(ctx, it, step, list);
        } else if (step->first_index == 0) {
            if (jpath_filter_array_item_narr(it, step)) {
                rc = jpath_res_lst_add(ctx, list, it);
            }
            // An object ends the walk even when the one-element rule did not let it in, so matches
            // behind it are not looked at.
            if (rc == 0 && it->kind == JSON_KIND_OBJECT) {
                break;
            }
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

int32_t
jpath_filter_array_item(jlpca* ctx, json_node* node, jpath_step* step, json_node** out)
{
    jpath_res_lst list = {0, nullptr, nullptr};
    int32_t rc;
    if (node->kind != JSON_KIND_ARRAY) {
        // A non-array node can only be item 0 of its one-element array. In mode 1 the index -1
        // names that same item, so it is let through as well.
        if (step->first_index != 0 && !(ctx->json_mode == 1 && step->first_index == -1)) {
            return JPATH_ERR_NO_VALUE;
        }
        rc = jpath_filter_array_item_narr_lst(ctx, node, step, &list);
    } else if (json_node_is_virtual_array(node)) {
        rc = jpath_filter_array_item_virtual(ctx, node, step, &list);
    } else {
        rc = jpath_filter_array_item_entity(ctx, node, step, &list);
    }
    if (rc != 0) {
        return rc;
    }
    return json_virtual_array_create(ctx, &list, out);
}

// ---------------------------------------------------------------- the walk

int32_t
json_query(jlpca* ctx, json_node* doc, jpath_expr* path, json_node** out)
{
    *out = nullptr;
    if (path->cond != nullptr) {
        return JPATH_ERR_SYNTAX;
    }
    json_node* cur = doc;
    for (jpath_step* st = path->step_first; st != nullptr; st = st->next) {
        if (cur == nullptr) {
            return JPATH_ERR_NO_VALUE;
        }
        json_node* next = nullptr;
        int32_t rc;
        switch (st->kind) {
        case JPATH_STEP_ROOT:
            // The root step keeps the current node; this continue belongs to the for loop and
            // moves on to the next step.
            continue;
        case JPATH_STEP_ALL:
            rc = jpath_filter_all_array(ctx, cur, st, &next);
            break;
        case JPATH_STEP_WILDCARD:
            rc = jpath_filter_wildcard(ctx, cur, st, &next);
            break;
        case JPATH_STEP_MEMBER:
            rc = jpath_filter_field_item(ctx, cur, st, &next);
            break;
        case JPATH_STEP_INDEX:
            rc = jpath_filter_array_item(ctx, cur, st, &next);
            break;
        // A current step, which the parser adds for @ in a condition, ends up here as well.
        default:
            return JPATH_ERR_SYNTAX;
        }
        if (rc != 0) {
            return rc;
        }
        cur = next;
    }
    // Catches a null document when the path has no steps for the test inside the loop to run on.
    // With a document, such a path yields the document itself.
    if (cur == nullptr) {
        return JPATH_ERR_NO_VALUE;
    }
    *out = cur;
    return 0;
}

}  // extern "C"
