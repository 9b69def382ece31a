// JSON_TRANSFORM: one operation (REMOVE, INSERT, REPLACE, APPEND, SET, RENAME, KEEP)
// over a value tree, with the ON NULL, ON MISSING and ON EXISTING handlers of the
// path's option word. Places change by marking a node and letting its parent
// rebuild itself; values put into the document are copies.
#include <string.h>

#include "json_fun_int.h"

namespace {

// Walks the path one step at a time with two lists: cur holds the nodes reached so far, and a step
// either adds the nodes it selects to next or, when it is the last one, applies the operation to
// them. json_transform settles the handlers and a missing value first, then hands each node to the
// method for the kind of step, with a Tf that carries the operation, the value and the next list.
// JPATH_ERR_NO_VALUE is the internal answer for "nothing selected here", which the main loop turns
// into success or an error by on_missing. An error met midway ends the call with the earlier
// changes still in the tree.
enum Op { kRemove = 0, kInsert = 1, kReplace = 2, kAppend = 3, kSet = 4, kRename = 5, kKeep = 6 };

// Values for json_node::status, where 0 means no mark. They are not the Op numbers: kReplace is 2
// but its mark is 3, and kRemove is 0 but its mark is 1, so t->op must not be stored in status
// directly.
constexpr int32_t kMarkRemove = 1;
constexpr int32_t kMarkReplace = 3;
constexpr int32_t kMarkRename = 5;
constexpr int32_t kMarkKeep = 6;

// The arguments of one call, handed unchanged to the step methods except for next, which the main
// loop points at a new list for each step.
struct Tf {
    jlpca* ctx;
    int32_t op;
    jpath_expr* path;
    const char* name;
    uint32_t name_len;
    uint32_t pad;
    json_node* value;
    jpath_res_lst* next;  // nodes the step reached, for the steps after it
};

// These operations write t->value somewhere. REMOVE, RENAME and KEEP work with a null value.
bool
needs_value(int32_t op)
{
    return op == kInsert || op == kReplace || op == kAppend || op == kSet;
}

// An operation that needs the value met an SQL NULL the handlers did not turn into
// JSON null: ERROR ON NULL refuses, every other handler leaves the target.
int32_t
without_value(const Tf* t)
{
    return t->path->on_null == 4 ? JSON_ERR_PROC : 0;
}

// Each target gets its own copy, because one path can reach several places and a node has a single
// parent pointer. json_mem_copy leaves the parent null, so it is set here.
int32_t
copy_value(const Tf* t, json_node* parent, json_node** out)
{
    json_node* c = json_mem_copy(t->ctx, t->value);
    if (c == nullptr) {
        return JSON_ERR_OOM;
    }
    c->parent = parent;
    *out = c;
    return 0;
}

int32_t
append_copy(const Tf* t, json_node* arr)
{
    if (arr->kind != JSON_KIND_ARRAY) {
        return JSON_ERR_NOT_ARRAY_VALUE;
    }
    json_node* c = nullptr;
    int32_t rc = copy_value(t, arr, &c);
    if (rc != 0) {
        return rc;
    }
    // The capacity passed on counts only when the array is empty and gets new storage; with 2
    // spare slots an empty array starts with room for 3. Position n puts the copy after the last
    // element.
    uint32_t n = arr->v.arr.count;
    return json_array_append_with_nth(t->ctx, c, arr, n + 1 + t->ctx->array_spare, n);
}

void
link_last(json_node* obj, json_keyval* kv)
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

// Takes the member out of the list, mending first and last when it stood at an end. The member's
// own links are cleared, so a loop that still needs its successor has to read it beforehand.
void
unlink(json_node* obj, json_keyval* kv)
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

bool
member_matches(const json_keyval* kv, const jpath_step* st)
{
    // Names match by length and exact bytes, so case counts. The zero-length test keeps memcmp
    // away from pointers that may be null.
    return st->kind == JPATH_STEP_WILDCARD ||
           (kv->key_len == st->name_len &&
            (kv->key_len == 0 || memcmp(kv->key, st->name, kv->key_len) == 0));
}

// A new member named by the step, at the end of the object, holding a copy of the
// value (wrapped into an array for APPEND).
int32_t
create_member(const Tf* t, json_node* obj, const jpath_step* st)
{
    json_keyval* kv = json_object_keyval_mem_create(t->ctx, st->name, st->name_len, 0, 0);
    if (kv == nullptr) {
        return JSON_ERR_OOM;
    }
    json_node* v = nullptr;
    int32_t rc = copy_value(t, obj, &v);
    if (rc != 0) {
        return rc;
    }
    if (t->op == kAppend) {
        json_node* arr = nullptr;
        // APPEND to an absent member starts a new array: with value 5 and step "tags" the object
        // gains "tags":[5]. The wrapper makes itself the parent of the copy, but its own parent
        // still has to be set to the object.
        rc = json_wrapper_to_array(t->ctx, v, t->ctx->array_spare + 1, 0, &arr);
        if (rc != 0) {
            return rc;
        }
        arr->parent = obj;
        v = arr;
    }
    kv->value = v;
    // Linked only after every allocation has succeeded, so a failure leaves the object as it was.
    link_last(obj, kv);
    return 0;
}

// For REMOVE the element method only marks elements; this call then lets the array drop them in
// one go. Other operations have already written their elements in place and need nothing here.
int32_t
rebuild_removed(const Tf* t, json_node* arr)
{
    return t->op == kRemove ? json_adjust_by_status(t->ctx, arr, nullptr, 0, 0, nullptr) : 0;
}

}  // namespace

// Fills in the handlers left at 0 and refuses combinations the operation does not support. The
// defaults are written into the caller's path, where the step methods read them. As used below,
// on_missing 1 leaves things alone, 2 reports an error and 3 creates; on_existing 1 leaves the
// target, 2 reports an error and 3 overwrites.
extern "C" int32_t
json_transform_check_args(int32_t op, jpath_expr* path, const char* name, uint32_t name_len,
                          uint32_t pad)
{
    auto dflt = [](uint32_t* field, uint32_t v) {
        if (*field == 0) {
            *field = v;
        }
    };
    switch (op) {
    case kRemove:
        dflt(&path->on_missing, 1);
        return path->on_missing == 3 ? JSON_ERR_PROC : 0;
    case kInsert:
        dflt(&path->on_existing, 2);
        dflt(&path->on_null, 2);
        // on_null 5, which turns the call into a REMOVE, is accepted for INSERT and REPLACE, while
        // APPEND and SET refuse it.
        return path->on_null == 1 ? JSON_ERR_PROC : 0;
    case kReplace:
        dflt(&path->on_missing, 1);
        dflt(&path->on_null, 2);
        return path->on_null == 1 ? JSON_ERR_PROC : 0;
    case kAppend:
        dflt(&path->on_missing, 2);
        dflt(&path->on_null, 2);
        return path->on_null == 1 || path->on_null == 5 ? JSON_ERR_PROC : 0;
    case kSet:
        dflt(&path->on_missing, 3);
        dflt(&path->on_existing, 3);
        dflt(&path->on_null, 2);
        return path->on_null == 1 || path->on_null == 5 ? JSON_ERR_PROC : 0;
    case kRename:
        dflt(&path->on_missing, 1);
        // The new key may consist of padding alone: length 0 with pad 2 gives a key of two spaces.
        // The sum is made in 64 bits so that a large length plus pad cannot wrap round to 0. There
        // is nothing to create for a RENAME, so on_missing 3 is refused.
        if (name == nullptr || (uint64_t)name_len + pad == 0 || path->on_missing == 3) {
            return JSON_ERR_PROC;
        }
        return 0;
    case kKeep:
        return 0;
    default:
        return JSON_ERR_PROC;
    }
}

namespace {

int32_t json_transform_field_item(Tf* t, json_node* node, jpath_step* st, uint32_t last);

// Applies the operation to a node that is not an array although the last step was an array step;
// such a node counts as its own element 0. For {"a":5} and the path $.a[0], REMOVE arrives here
// with the node 5, marks it and has the object rebuild itself without it. The node's parent
// pointer must therefore be right.
int32_t
json_transform_one_node(Tf* t, json_node* node)
{
    json_node* parent = node->parent;
    if (parent == nullptr) {
        switch (t->op) {
        case kRemove:
            return JSON_ERR_ROOT_REMOVE;
        case kAppend:
            return JSON_ERR_NOT_ARRAY_VALUE;
        case kKeep:
            // Keeping the root keeps the whole document.
            node->status = kMarkKeep;
            return 0;
        default:
            return JSON_ERR_ROOT_UPDATE;
        }
    }
    // An element of an array is left unchanged here, and the call still counts as a success.
    if (parent->kind == JSON_KIND_ARRAY) {
        return 0;
    }
    if (needs_value(t->op) && t->value == nullptr) {
        return without_value(t);
    }
    switch (t->op) {
    case kRemove:
        node->status = kMarkRemove;
        break;
    case kInsert:
    case kSet:
        if (t->path->on_existing == 2) {
            return JSON_ERR_VALUE_EXISTS;
        }
        if (t->path->on_existing == 1) {
            return 0;
        }
        node->status = kMarkReplace;
        break;
    case kReplace:
        node->status = kMarkReplace;
        break;
    case kAppend:
        // The node is not an array, so there is nothing to append to.
        return JSON_ERR_NOT_ARRAY_VALUE;
    case kRename:
        node->status = kMarkRename;
        break;
    case kKeep:
        return json_set_status_keep(node);
    default:
        return 0;
    }
    return json_adjust_by_status(t->ctx, parent, t->name, t->name_len, t->pad, t->value);
}

// Applies the operation to one matched member of an object, directly on the member list and
// without marks. REMOVE and RENAME unlink kv, so the caller must have read kv->next before.
int32_t
json_transform_field_item_low(Tf* t, json_node* obj, json_keyval* kv)
{
    if (needs_value(t->op) && t->value == nullptr) {
        return without_value(t);
    }
    json_node* c = nullptr;
    int32_t rc;
    switch (t->op) {
    case kRemove:
        unlink(obj, kv);
        return 0;
    case kInsert:
    case kSet:
        if (t->path->on_existing == 2) {
            return JSON_ERR_VALUE_EXISTS;
        }
        if (t->path->on_existing == 1) {
            return 0;
        }
        [[fallthrough]];
    case kReplace:
        if ((rc = copy_value(t, obj, &c)) != 0) {
            return rc;
        }
        kv->value = c;
        return 0;
    case kAppend:
        return append_copy(t, kv->value);
    case kRename: {
        // The key bytes lie in the same block as the member, so a new name needs a new member. The
        // value node moves over uncopied, and the member goes to the end: renaming a to c in
        // {"a":1,"b":2} gives {"b":2,"c":1}.
        json_keyval* nkv = json_object_keyval_mem_create(t->ctx, t->name, t->name_len, t->pad,
                                                         (int32_t)t->ctx->lit_escaped);
        if (nkv == nullptr) {
            return JSON_ERR_OOM;
        }
        nkv->value = kv->value;
        nkv->value->status = 0;
        unlink(obj, kv);
        link_last(obj, nkv);
        return 0;
    }
    case kKeep:
        return json_set_status_keep(kv->value);
    default:
        return 0;
    }
}

// Applies a member or wildcard step to one node. An array is searched for objects, and it counts
// as a hit as soon as one of them gives a result; misses in the others are dropped, but a real
// error ends the walk. With no match, INSERT, or an operation whose on_missing is 3, creates the
// member if the step is the last one and names a key.
int32_t
json_transform_field_item(Tf* t, json_node* node, jpath_step* st, uint32_t last)
{
    if (node->kind == JSON_KIND_ARRAY) {
        // Objects at any depth of nested arrays are reached.
        bool any = false;
        for (uint32_t i = 0; i < node->v.arr.count; i++) {
            json_node* it = node->v.arr.items[i];
            if (it->kind != JSON_KIND_OBJECT && it->kind != JSON_KIND_ARRAY) {
                continue;
            }
            int32_t rc = json_transform_field_item(t, it, st, last);
            if (rc == 0) {
                any = true;
            } else if (rc != JPATH_ERR_NO_VALUE) {
                return rc;
            }
        }
        return any ? 0 : JPATH_ERR_NO_VALUE;
    }
    if (node->kind != JSON_KIND_OBJECT) {
        return JPATH_ERR_NO_VALUE;
    }
    bool wildcard = st->kind == JPATH_STEP_WILDCARD;
    // Emptying the list does the work of removing each member, and it succeeds for an object that
    // is already empty.
    if (wildcard && last && t->op == kRemove) {
        node->v.obj.count = 0;
        node->v.obj.first = node->v.obj.last = nullptr;
        return 0;
    }
    // Two or more members would all receive the same new name.
    if (wildcard && last && t->op == kRename && node->v.obj.count >= 2) {
        return JSON_ERR_DUPKEY;
    }
    bool matched = false;
    // The count is fixed before the loop because RENAME links its new member at the end. Renaming
    // a to c in {"a":1,"b":2} visits a and b and stops before the new c.
    uint32_t n = node->v.obj.count;
    json_keyval* kv = node->v.obj.first;
    for (uint32_t i = 0; i < n && kv != nullptr; i++) {
        // Read before the operation, since unlinking clears kv->next.
        json_keyval* next = kv->next;
        if (member_matches(kv, st)) {
            matched = true;
            int32_t rc = last ? json_transform_field_item_low(t, node, kv)
                              : jpath_res_lst_add(t->ctx, t->next, kv->value);
            if (rc != 0) {
                return rc;
            }
        }
        kv = next;
    }
    if (matched) {
        return 0;
    }
    switch (t->op) {
    case kInsert:
        if (t->value == nullptr) {
            return without_value(t);
        }
        if (!last || wildcard) {
            return JPATH_ERR_NO_VALUE;
        }
        return create_member(t, node, st);
    case kReplace:
    case kAppend:
    case kSet:
        // A missing place is reported before the absent value is looked at, so ERROR ON NULL
        // refuses only where the operation could have gone on to create the member.
        if (!last || wildcard || t->path->on_missing == 2) {
            return JPATH_ERR_NO_VALUE;
        }
        if (t->value == nullptr) {
            return without_value(t);
        }
        if (t->path->on_missing != 3) {
            return JPATH_ERR_NO_VALUE;
        }
        return create_member(t, node, st);
    default:
        return JPATH_ERR_NO_VALUE;
    }
}

// Applies the operation to element i, which must be below the count. REMOVE only marks the
// element: with [a,b,c] and the indexes 0 and 1, dropping a at once would move c to index 1 and
// remove the wrong one. The caller runs rebuild_removed when its loop is done.
int32_t
json_transform_array_item_low(Tf* t, json_node* arr, uint32_t i)
{
    if (needs_value(t->op) && t->value == nullptr) {
        return without_value(t);
    }
    json_node* c = nullptr;
    int32_t rc;
    switch (t->op) {
    case kRemove:
        arr->v.arr.items[i]->status = kMarkRemove;
        return 0;
    case kInsert:
        if ((rc = copy_value(t, arr, &c)) != 0) {
            return rc;
        }
        // Elements from i on move one place up, so indexes above i worked out before this call no
        // longer fit.
        return json_array_append_with_nth(t->ctx, c, arr, arr->v.arr.count + 1, i);
    case kReplace:
    case kSet:
        if ((rc = copy_value(t, arr, &c)) != 0) {
            return rc;
        }
        arr->v.arr.items[i] = c;
        return 0;
    case kAppend:
        return append_copy(t, arr->v.arr.items[i]);
    case kKeep:
        return json_set_status_keep(arr->v.arr.items[i]);
    default:
        return 0;
    }
}

// Applies an index step, a list of single positions and ranges, to one node. A node that is not an
// array is taken as an array of one, so it answers only to a step whose first index is 0. A single
// index past the end takes the second half of the method, where INSERT, and REPLACE or SET with
// on_missing 3, may lengthen the array.
int32_t
json_transform_array_item(Tf* t, json_node* node, jpath_step* st, uint32_t last)
{
    if (node->kind != JSON_KIND_ARRAY) {
        if (st->first_index != 0) {
            return JPATH_ERR_NO_VALUE;
        }
        return last ? json_transform_one_node(t, node) : jpath_res_lst_add(t->ctx, t->next, node);
    }
    if (last && t->op == kRename) {
        return JPATH_ERR_NO_VALUE;
    }
    int64_t count = node->v.arr.count;
    if (st->multi || st->first_index < count) {
        bool any = false;
        bool stop = false;
        for (const jpath_idx* e = st->idx_first; e != nullptr && !stop; e = e->next) {
            // An upper bound of 0 marks a single position.
            int64_t to = e->to == 0 ? e->from : e->to;
            // The first entry that starts past the end finishes the walk, and entries after it are
            // not looked at, so the list has to be in ascending order of from for its hits to be
            // found.
            if (e->from >= node->v.arr.count) {
                break;
            }
            // Ranges are cut to the array: 1 to 9 over three elements visits 1 and 2. A single
            // negative index visits nothing, because the loop starts at 0 and its upper bound
            // stays negative.
            if (to >= (int64_t)node->v.arr.count) {
                to = (int64_t)node->v.arr.count - 1;
            }
            for (int64_t i = e->from < 0 ? 0 : e->from; i <= to; i++) {
                any = true;
                int32_t rc = last ? json_transform_array_item_low(t, node, (uint32_t)i)
                                  : jpath_res_lst_add(t->ctx, t->next, node->v.arr.items[i]);
                if (rc != 0) {
                    return rc;
                }
                if (last && t->op == kInsert) {
                    stop = true;  // one place only: the elements have moved
                    break;
                }
            }
        }
        if (any) {
            return last ? rebuild_removed(t, node) : 0;
        }
        // Creating for APPEND would mean putting a new array inside this one, which is refused;
        // other misses go back to the caller as no value.
        return t->op == kAppend && t->path->on_missing == 3 ? JSON_ERR_ARRAY_IN_ARRAY
                                                            : JPATH_ERR_NO_VALUE;
    }
    if (!last) {
        return JPATH_ERR_NO_VALUE;
    }
    bool pad =
        t->op == kInsert || ((t->op == kReplace || t->op == kSet) && t->path->on_missing == 3);
    if ((t->op == kReplace || t->op == kSet) && t->path->on_missing == 1) {
        return 0;
    }
    if (pad) {
        if (t->value == nullptr) {
            return without_value(t);
        }
        if (st->first_index < 0) {
            return JPATH_ERR_NO_VALUE;
        }
        // first_index is at or past the count here, as json_array_insert_out_range requires. The
        // value node itself is linked in, not a copy.
        return json_array_insert_out_range(t->ctx, t->value, node, (uint32_t)st->first_index);
    }
    return t->op == kAppend && t->path->on_missing == 3 ? JSON_ERR_ARRAY_IN_ARRAY
                                                        : JPATH_ERR_NO_VALUE;
}

// Applies the step that selects every element. An empty array has no value, and a node that is not
// an array is treated as its own single element.
int32_t
json_transform_all_array(Tf* t, json_node* node, jpath_step* st, uint32_t last)
{
    (void)st;
    if (node->kind != JSON_KIND_ARRAY) {
        return last ? json_transform_one_node(t, node) : jpath_res_lst_add(t->ctx, t->next, node);
    }
    if ((last && t->op == kRename) || node->v.arr.count == 0) {
        return JPATH_ERR_NO_VALUE;
    }
    for (uint32_t i = 0; i < node->v.arr.count; i++) {
        int32_t rc;
        if (!last) {
            rc = jpath_res_lst_add(t->ctx, t->next, node->v.arr.items[i]);
        } else if (t->op == kInsert || t->op == kRename) {
            rc = 0;
        } else {
            rc = json_transform_array_item_low(t, node, i);
        }
        if (rc != 0) {
            return rc;
        }
    }
    return last ? rebuild_removed(t, node) : 0;
}

}  // namespace

extern "C" {

// Entry point. It returns 0 or an error code and changes doc in place; path receives its default
// handlers.
int32_t
json_transform(jlpca* ctx, int32_t op, json_node* doc, jpath_expr* path, const char* name,
               uint32_t name_len, uint32_t pad, json_node* value)
{
    int32_t rc = json_transform_check_args(op, path, name, name_len, pad);
    if (rc != 0) {
        return rc;
    }
    // on_null decides here what an SQL NULL value becomes. With 5 the call goes on as a REMOVE,
    // and with 2 a JSON null node stands in as an ordinary value. Otherwise APPEND ends at once,
    // while INSERT, REPLACE and SET carry the null pointer along until a target is reached.
    if (value == nullptr && needs_value(op)) {
        if (path->on_null == 5) {
            op = kRemove;
            if (path->on_missing == 0) {
                path->on_missing = 1;
            }
        } else if (path->on_null == 2) {
            value = json_mem_create(ctx, JSON_KIND_NULL);
            if (value == nullptr) {
                return JSON_ERR_OOM;
            }
        } else if (op == kAppend) {
            return path->on_null == 4 ? JSON_ERR_PROC : 0;
        }
    }
    jpath_step* root = path->step_first;
    if (root == nullptr || root->kind != JPATH_STEP_ROOT || doc == nullptr) {
        return JPATH_ERR_SYNTAX;
    }
    // The path is the root alone, so there is no parent to rebuild: only APPEND to an array and
    // KEEP can succeed. APPEND links the value node itself.
    if (root->next == nullptr) {
        switch (op) {
        case kRemove:
            return JSON_ERR_ROOT_REMOVE;
        case kAppend: {
            if (doc->kind != JSON_KIND_ARRAY) {
                return JSON_ERR_NOT_ARRAY_VALUE;
            }
            uint32_t n = doc->v.arr.count;
            return json_array_append_with_nth(ctx, value, doc, n + 1 + ctx->array_spare, n);
        }
        case kKeep:
            return 0;  // the whole document is kept
        default:
            return JSON_ERR_ROOT_UPDATE;
        }
    }
    jpath_step* final_step = path->step_last;
    // INSERT needs one definite place, so its last step must be a member name or a single index.
    if (op == kInsert && !(final_step->kind == JPATH_STEP_MEMBER ||
                           (final_step->kind == JPATH_STEP_INDEX && !final_step->multi))) {
        return JSON_ERR_PROC;
    }
    Tf t = {ctx, op, path, name, name_len, pad, value, nullptr};
    jpath_res_lst cur = {0, nullptr, nullptr};
    if ((rc = jpath_res_lst_add(ctx, &cur, doc)) != 0) {
        return rc;
    }
    // The loop ends early once a step has reached no nodes.
    for (jpath_step* st = root->next; st != nullptr && cur.count > 0; st = st->next) {
        uint32_t last = st->next == nullptr;
        jpath_res_lst next = {0, nullptr, nullptr};
        t.next = &next;
        // Counts the nodes of this step still to come after the current one.
        int32_t left = cur.count;
        for (jpath_cell* c = cur.first; c != nullptr; c = c->next) {
            left--;
            switch (st->kind) {
            case JPATH_STEP_ALL:
                rc = json_transform_all_array(&t, c->node, st, last);
                break;
            case JPATH_STEP_MEMBER:
            case JPATH_STEP_WILDCARD:
                rc = json_transform_field_item(&t, c->node, st, last);
                break;
            case JPATH_STEP_INDEX:
                rc = json_transform_array_item(&t, c->node, st, last);
                break;
            default:
                return JPATH_ERR_SYNTAX;
            }
            // A miss is fatal only with on_missing 2, and only when nothing else can still
            // succeed. If cur holds three nodes and the first misses, left is 2 and the walk goes
            // on; if the third misses too and next is still empty, the error stands.
            if (rc == JPATH_ERR_NO_VALUE && (left + next.count > 0 || path->on_missing != 2)) {
                rc = 0;
            }
            if (rc != 0) {
                return rc;
            }
        }
        cur = next;
    }
    if (op == kKeep) {
        // KEEP only sets marks during the walk, so the tree is cut down once, after the last step
        // has placed them.
        json_keep(doc);
    }
    return 0;
}

}  // extern "C"
