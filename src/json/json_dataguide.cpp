// The dataguide: the structure of many documents (one per row) merged into one guide
// tree made of ordinary nodes, written out in hierarchical or flat form.
//
// Roles of the guide's nodes: a guide object is an object whose member values are
// alternatives groups; an alternatives group is a group array of capacity 3 holding
// up to one guide object, one scalar range and one array guide; a scalar range is a
// group array of capacity 2 holding [low] or [low, high] with its null count; an
// array guide is an array (no group flag) holding a guide object for its object
// elements and then a scalar range for its scalars. freq counts the merges after the
// first that landed on a node; merged marks a node already in guide form.
#include <stdio.h>
#include <string.h>

#include "json_fun_int.h"
#include "xq/mem.h"

namespace {

// A group's capacity doubles as its type tag: is_range and is_alternatives tell the two kinds of
// group apart by cap alone. The two values must therefore stay different, and a group's cap must
// not change once it is built. Three slots suffice for alternatives because merge_value keeps one
// entry per kind: object, scalar range and array guide.
constexpr uint32_t kGroupCap = 3;
constexpr uint32_t kRangeCap = 2;
// Bit tested in the options argument of the output functions; it switches on the frequency, low
// and high value, null count and sample size members.
constexpr uint32_t kOptStats = 4;

bool
is_scalar(const json_node* n)
{
    return n->kind != JSON_KIND_OBJECT && n->kind != JSON_KIND_ARRAY;
}

bool
is_group(const json_node* n)
{
    return n->kind == JSON_KIND_ARRAY && n->v.arr.group == 1;
}

bool
is_range(const json_node* n)
{
    return is_group(n) && n->v.arr.cap == kRangeCap;
}

bool
is_alternatives(const json_node* n)
{
    return is_group(n) && n->v.arr.cap == kGroupCap;
}

// Looks only at the kind and the group flag, not at merged, so an ordinary array that has not been
// converted yet also passes.
bool
is_array_guide(const json_node* n)
{
    return n->kind == JSON_KIND_ARRAY && n->v.arr.group != 1;
}

// A new group array of the given capacity holding first.
int32_t
new_group(jlpca* ctx, uint32_t cap, json_node* first, json_node** out)
{
    json_node* g = json_mem_create(ctx, JSON_KIND_ARRAY);
    if (g == nullptr || json_array_mem_alloc_arr(ctx, cap, g) != 0) {
        return JSON_ERR_OOM;
    }
    g->v.arr.group = 1;
    g->merged = 1;
    // The group takes over first's place in the tree, so first's old parent has to be read before
    // it is overwritten below. The caller still has to store the group in the slot that held
    // first.
    g->parent = first->parent;
    g->v.arr.items[0] = first;
    g->v.arr.count = 1;
    first->parent = g;
    *out = g;
    return 0;
}

// Grows the item array to at least want slots and never shrinks it. The existing pointers are
// copied to the new block, while count stays as it was. On failure the array is untouched.
int32_t
ensure_slots(jlpca* ctx, json_node* arr, uint32_t want)
{
    if (arr->v.arr.cap >= want) {
        return 0;
    }
    json_node** items = (json_node**)mem_heap_alloc_low(
        ctx->env, ctx->heap, (size_t)want * sizeof(json_node*), 0, __FILE__, __LINE__);
    if (items == nullptr) {
        return JSON_ERR_OOM;
    }
    if (arr->v.arr.count > 0) {
        memcpy(items, arr->v.arr.items, arr->v.arr.count * sizeof(json_node*));
    }
    arr->v.arr.items = items;
    arr->v.arr.cap = want;
    return 0;
}

}  // namespace

extern "C" {

// Declared early because the merge is mutually recursive: an object's members go through
// merge_value, which merges arrays, and an array's object elements are merged as objects again.
int32_t json_dataguide_merge_object(jlpca* ctx, json_node* src, json_node** slot);
int32_t json_dataguide_merge_array(jlpca* ctx, json_node* src, json_node** slot);

// Widens the range r so that it covers the scalar s, keeping items[0] as the low end and items[1]
// as the high end. Starting from [5], a 3 gives [3, 5], a 9 then gives [3, 9], and a 4 changes
// neither end. The node s itself becomes the new end, no copy is made here, so s must not be in
// use elsewhere. An empty range is an error.
int32_t
json_dataguide_merge_scalar_into_virtual_array(jlpca* ctx, json_node* s, json_node* r)
{
    if (!is_scalar(s) || r->v.arr.count == 0) {
        return JSON_ERR_PROC;
    }
    json_node** it = r->v.arr.items;
    // Counted before any comparison, so a null adds to the count even when it does not become an
    // end of the range.
    if (s->kind == JSON_KIND_NULL) {
        r->null_count++;
    }
    // A range holding just a null has no real bounds yet. The first non-null scalar replaces the
    // null instead of being compared with it, and goes in as a string, since the range has now
    // seen two kinds. Another null only raises the count above.
    if (r->v.arr.count == 1 && it[0]->kind == JSON_KIND_NULL) {
        if (s->kind != JSON_KIND_NULL) {
            int32_t rc = json_scalar_convert_to_json_string(ctx, s);
            if (rc != 0) {
                return rc;
            }
            s->parent = r;
            it[0] = s;
        }
        return 0;
    }
    int32_t rc;
    // Both ends must be of one type to be comparable. When s differs from the low end, the ends
    // already stored and s are all turned into strings first, so a range of numbers that meets a
    // text becomes a range of strings from then on. Checking items[0] is enough because both ends
    // are converted together.
    if (!json_type_is_same(s, it[0])) {
        for (uint32_t i = 0; i < r->v.arr.count; i++) {
            if ((rc = json_scalar_convert_to_json_string(ctx, it[i])) != 0) {
                return rc;
            }
        }
        if ((rc = json_scalar_convert_to_json_string(ctx, s)) != 0) {
            return rc;
        }
    }
    int32_t res = 0;
    if ((rc = json_compare(s, it[0], 1, &res)) != 0) {
        return rc;
    }
    // With a single item, that item is both low and high, so it moves to the high slot before s
    // takes the low one. With two items the old low is simply replaced.
    if (res < 0) {
        if (r->v.arr.count == 1) {
            it[1] = it[0];
            r->v.arr.count = 2;
        }
        it[0] = s;
    } else if (res > 0 && res != 2) {
        if (r->v.arr.count == 1) {
            it[1] = s;
            r->v.arr.count = 2;
        } else {
            if ((rc = json_compare(s, it[1], 1, &res)) != 0) {
                return rc;
            }
            // Only a result of exactly 1 moves the high end; a value inside the range leaves both
            // ends alone.
            if (res == 1) {
                it[1] = s;
            }
        }
    } else {
        // A result of 0 or 2 against the low end leaves the range as it is, and s is not linked
        // into it.
        return 0;
    }
    s->parent = r;
    return 0;
}

// Flattens nested arrays into target's sibling list, with all objects in front of all scalars:
// objects are pushed at the head, scalars appended at the tail. For [1, {a}, [2, {b}], null] the
// list is {b}, {a}, 1, 2, null with lst_count 5. The caller must start with an empty list,
// same_type 1, first_kind -1 and has_null 0, because the recursive calls keep adding to the same
// values.
int32_t
json_array_get_elems_recursively(json_node* arr, json_node* target, uint32_t* same_type,
                                 int32_t* first_kind, uint32_t* has_null)
{
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        json_node* e = arr->v.arr.items[i];
        if (e->kind == JSON_KIND_ARRAY) {
            json_array_get_elems_recursively(e, target, same_type, first_kind, has_null);
            continue;
        }
        if (e->kind == JSON_KIND_OBJECT) {
            e->next_sib = target->lst_first;
            target->lst_first = e;
            // An object pushed onto an empty list is also its tail, so that a scalar arriving
            // later is linked behind it rather than replacing the head.
            if (target->lst_last == nullptr) {
                target->lst_last = e;
            }
        } else {
            if (e->kind == JSON_KIND_NULL) {
                *has_null = 1;
            }
            // A null counts as a kind of its own here, so [null, 3] is reported as mixed.
            if (*first_kind < 0) {
                *first_kind = e->kind;
            } else if (e->kind != *first_kind) {
                *same_type = 0;
            }
            e->next_sib = nullptr;
            if (target->lst_last != nullptr) {
                target->lst_last->next_sib = e;
            } else {
                target->lst_first = e;
            }
            target->lst_last = e;
        }
        target->lst_count++;
    }
    return 0;
}

// Converts a plain array in place to an array guide: flatten the elements, merge the objects into
// one guide object, reduce the scalars to one range, then store these as the new items. For
// [{"a":1}, 5, [2, {"a":7}]] the items become a guide object for the key a and the range [2, 5]. A
// merged array is left alone, and mode matters only for an empty one.
int32_t
json_dataguide_merge_array_low(jlpca* ctx, uint32_t mode, json_node* a)
{
    if (a->merged) {
        return 0;
    }
    // An empty array has nothing to convert. As a merge target (mode 1) it still needs two slots,
    // since json_dataguide_merge_array may insert both a guide object and a range later.
    if (a->v.arr.count == 0) {
        return mode == 1 && a->v.arr.cap <= 1 ? ensure_slots(ctx, a, 2) : 0;
    }
    a->lst_first = a->lst_last = nullptr;
    a->lst_count = 0;
    uint32_t same = 1, has_null = 0;
    int32_t first_kind = -1;
    json_array_get_elems_recursively(a, a, &same, &first_kind, &has_null);
    uint32_t total = (uint32_t)a->lst_count;
    // The item array serves as scratch space for the flattened scalars below, and nesting can make
    // these more than the original count: [[1, 2], [3]] has 2 items but 3 scalars. The minimum of
    // 2 leaves room for the guide and the range.
    int32_t rc = ensure_slots(ctx, a, total < 2 ? 2 : total);
    if (rc != 0) {
        return rc;
    }
    // At most 1 per array, however many nulls it holds. json_dataguide_merge_array adds these up,
    // so the target's count grows by one for each merged array that contains a null.
    a->null_count = has_null ? 1 : 0;
    json_node* guide = nullptr;
    json_node* n = a->lst_first;
    // Objects come first in the list, so this loop stops at the first scalar and the next one
    // starts there. The first object is rebuilt as the guide and the others are merged into it.
    while (n != nullptr && n->kind == JSON_KIND_OBJECT) {
        json_node* next = n->next_sib;
        if (guide == nullptr) {
            guide = n;
            if ((rc = json_dataguide_merge_object(ctx, nullptr, &guide)) != 0) {
                return rc;
            }
        } else if ((rc = json_dataguide_merge_object(ctx, n, &guide)) != 0) {
            return rc;
        }
        n = next;
    }
    // Collects the scalars at the front of the item array, where the minimum and maximum search
    // expects them. For [null, 3, "x"] the leading null is skipped, 3 is converted to a string,
    // and k ends at 2. Skipping cannot empty a mixed list, because two kinds imply at least one
    // scalar that is not null.
    uint32_t k = 0;
    for (; n != nullptr; n = n->next_sib) {
        if (!same && k == 0 && n->kind == JSON_KIND_NULL) {
            continue;  // leading nulls of mixed scalars
        }
        if (!same && (rc = json_scalar_convert_to_json_string(ctx, n)) != 0) {
            return rc;
        }
        a->v.arr.items[k++] = n;
    }
    a->v.arr.count = k;
    json_node* range = nullptr;
    if (k > 0) {
        json_node* least = nullptr;
        json_node* greatest = nullptr;
        if ((rc = json_array_get_max_min_elem(a, 0, &least)) != 0) {
            return rc;
        }
        if (k >= 2 && (rc = json_array_get_max_min_elem(a, 1, &greatest)) != 0) {
            return rc;
        }
        least->merged = 1;
        if ((rc = new_group(ctx, kRangeCap, least, &range)) != 0) {
            return rc;
        }
        // When the search returns the same node for both ends, the range keeps one item, so a node
        // is not listed twice.
        if (greatest != nullptr && greatest != least) {
            greatest->parent = range;
            range->v.arr.items[range->v.arr.count++] = greatest;
        }
    }
    // The order is fixed: guide object first, range last. The merge and hierarchical output code
    // look for the object at items[0] and for the range behind it. The scratch contents of the
    // item array are overwritten here, after the ends have been moved into the range.
    uint32_t out = 0;
    if (guide != nullptr) {
        guide->parent = a;
        a->v.arr.items[out++] = guide;
    }
    if (range != nullptr) {
        range->parent = a;
        a->v.arr.items[out++] = range;
    }
    a->v.arr.count = out;
    // The sibling list was only a working structure for the flattening, so its head, tail and
    // count are cleared again.
    a->lst_first = a->lst_last = nullptr;
    a->lst_count = 0;
    a->merged = 1;
    return 0;
}

// Brings the value in the slot to guide form without merging it with anything. An object is
// replaced by a new guide object and a scalar by a one-item range, so the caller must go on with
// the node in the slot. An array is converted in place, and groups and merged nodes stay as they
// are. A slot with no node is an error; a JSON null is a node and is accepted.
int32_t
json_dataguide_merge_one_row_adjust_self(jlpca* ctx, json_node** slot)
{
    json_node* n = *slot;
    if (n == nullptr) {
        return JSON_ERR_PROC;
    }
    if (n->merged) {
        return 0;
    }
    if (n->kind == JSON_KIND_OBJECT) {
        return json_dataguide_merge_object(ctx, nullptr, slot);
    }
    if (n->kind == JSON_KIND_ARRAY) {
        return n->v.arr.group == 1 ? 0 : json_dataguide_merge_array(ctx, nullptr, slot);
    }
    n->merged = 1;
    json_node* range = nullptr;
    int32_t rc = new_group(ctx, kRangeCap, n, &range);
    if (rc != 0) {
        return rc;
    }
    range->null_count = n->kind == JSON_KIND_NULL ? 1 : 0;
    *slot = range;
    return 0;
}

// Merges v into the alternatives group in gslot. The group is searched for an entry of v's kind:
// if there is one, v is merged into it, otherwise v is converted to guide form and inserted as a
// new entry. With mode 1 a match also raises that entry's freq; mode 0 is used while one object is
// being turned into a guide, which is not a merge of another value.
int32_t
json_dataguide_merge_value(jlpca* ctx, json_node* v, uint32_t mode, json_node** gslot)
{
    json_node* g = *gslot;
    int32_t rc;
    // A slot that still holds a JSON null node counts as empty: v becomes the first alternative of
    // a new group that replaces the null.
    if (g->kind == JSON_KIND_NULL) {
        if ((rc = json_dataguide_merge_one_row_adjust_self(ctx, &v)) != 0) {
            return rc;
        }
        json_node* ng = nullptr;
        if ((rc = new_group(ctx, kGroupCap, v, &ng)) != 0) {
            return rc;
        }
        // new_group copied the parent from v, but the group takes the place of g in the tree.
        ng->parent = g->parent;
        *gslot = ng;
        return 0;
    }
    if (!is_alternatives(g)) {
        return JSON_ERR_PROC;
    }
    // Insertion index in case nothing matches. Objects and ranges push it past themselves and an
    // array guide pulls it back to its own index, so the array guide stays last while object and
    // range keep their order of arrival. For [range, array guide] a new object gets index 1,
    // giving [range, object, array guide].
    uint32_t at = 0;
    for (uint32_t i = 0; i < g->v.arr.count; i++) {
        json_node* alt = g->v.arr.items[i];
        bool matched = false;
        if (alt->kind == JSON_KIND_OBJECT) {
            if (v->kind == JSON_KIND_OBJECT) {
                if ((rc = json_dataguide_merge_object(ctx, v, &g->v.arr.items[i])) != 0) {
                    return rc;
                }
                matched = true;
            } else {
                at = i + 1;
            }
        } else if (is_range(alt)) {
            if (is_scalar(v)) {
                rc = json_dataguide_merge_scalar_into_virtual_array(ctx, v, alt);
                matched = true;
            } else if (is_range(v)) {
                // A range built from another value is merged end by end. Feeding in the low and
                // the high end is enough to widen alt over the whole of it.
                rc = 0;
                for (uint32_t j = 0; j < v->v.arr.count && rc == 0; j++) {
                    rc =
                        json_dataguide_merge_scalar_into_virtual_array(ctx, v->v.arr.items[j], alt);
                }
                matched = true;
            } else {
                at = i + 1;
            }
            if (matched && rc != 0) {
                return rc;
            }
        } else if (is_array_guide(alt)) {
            // A scalar range is an array node too, but its scalars have no place in
            // an array guide: it goes in as an alternative of its own.
            if (v->kind == JSON_KIND_ARRAY && !is_range(v)) {
                if ((rc = json_dataguide_merge_array(ctx, v, &g->v.arr.items[i])) != 0) {
                    return rc;
                }
                matched = true;
            } else {
                at = i;
            }
        } else {
            return JSON_ERR_PROC;
        }
        if (matched) {
            if (mode == 1) {
                g->v.arr.items[i]->freq++;
            }
            return 0;
        }
    }
    if ((rc = json_dataguide_merge_one_row_adjust_self(ctx, &v)) != 0) {
        return rc;
    }
    // With one entry per kind a missing kind always finds a free slot. A full group without a
    // match breaks that rule, and this check keeps the memmove below from writing past the three
    // slots.
    if (g->v.arr.count >= kGroupCap) {
        return JSON_ERR_PROC;
    }
    memmove(g->v.arr.items + at + 1, g->v.arr.items + at,
            (g->v.arr.count - at) * sizeof(json_node*));
    g->v.arr.items[at] = v;
    g->v.arr.count++;
    v->parent = g;
    return 0;
}

// Merges the members of src into the guide object tgt, so that each member value in tgt is an
// alternatives group. Value nodes are moved or absorbed, not copied, so src must not be used as an
// independent document afterwards. An error part way leaves the members handled so far in tgt.
static int32_t
merge_members(jlpca* ctx, uint32_t mode, json_node* src, json_node* tgt)
{
    for (json_keyval* kv = src->v.obj.first; kv != nullptr; kv = kv->next) {
        json_keyval* pair = nullptr;
        int32_t rc = json_object_add_keyval(ctx, tgt, kv->key, kv->key_len, &pair);
        if (rc != 0) {
            return rc;
        }
        json_node* v = kv->value;
        // A pair that already has a value means tgt knew the key, so the values are merged; a pair
        // without one was just added and takes v over.
        if (pair->value != nullptr) {
            if ((rc = json_dataguide_merge_one_row_adjust_self(ctx, &v)) != 0) {
                return rc;
            }
            // When src is itself in guide form its member is a whole group, and each alternative
            // has to find its own counterpart in the target group. Passing the group as one value
            // would make it look like an array.
            if (is_alternatives(v)) {
                for (uint32_t i = 0; i < v->v.arr.count && rc == 0; i++) {
                    rc = json_dataguide_merge_value(ctx, v->v.arr.items[i], mode, &pair->value);
                }
            } else {
                rc = json_dataguide_merge_value(ctx, v, mode, &pair->value);
            }
            if (rc != 0) {
                return rc;
            }
        } else {
            // A finished group is adopted as it stands, with the freq values it has gathered.
            // Anything else is put in guide form and wrapped: a plain 5 becomes the range [5]
            // inside a group of capacity 3.
            if (!v->merged || !is_alternatives(v)) {
                if ((rc = json_dataguide_merge_one_row_adjust_self(ctx, &v)) != 0) {
                    return rc;
                }
                if (!is_alternatives(v) && (rc = new_group(ctx, kGroupCap, v, &v)) != 0) {
                    return rc;
                }
            }
            pair->value = v;
        }
        pair->value->merged = 1;
        pair->value->parent = tgt;
    }
    return 0;
}

// Objects nest, so this call is re-entered from merge_members. An inner call saves and restores
// the values set by the outer one, and only the outermost call brings back the caller's policies.
int32_t
json_dataguide_merge_object_low(jlpca* ctx, uint32_t mode, json_node* src, json_node* tgt)
{
    // Guide objects hold each key once (sorted when the context writes binary JSON);
    // the caller's policies come back on every exit.
    uint32_t replace = ctx->replace_dup;
    uint32_t sorted = ctx->sorted_keys;
    uint32_t unique = ctx->unique_keys;
    ctx->replace_dup = 1;
    ctx->sorted_keys = 1;
    ctx->unique_keys = 0;
    int32_t rc = merge_members(ctx, mode, src, tgt);
    ctx->replace_dup = replace;
    ctx->sorted_keys = sorted;
    ctx->unique_keys = unique;
    return rc;
}

// Has two uses. With src, its members are merged into the guide object already in the slot and
// frequencies are counted. Without src, the object in the slot is rebuilt as a new guide object,
// which replaces it only if the whole conversion succeeds.
int32_t
json_dataguide_merge_object(jlpca* ctx, json_node* src, json_node** slot)
{
    if (src != nullptr) {
        return json_dataguide_merge_object_low(ctx, 1, src, *slot);
    }
    json_node* old = *slot;
    json_node* g = json_mem_create(ctx, JSON_KIND_OBJECT);
    if (g == nullptr) {
        return JSON_ERR_OOM;
    }
    int32_t rc = json_dataguide_merge_object_low(ctx, 0, old, g);
    if (rc != 0) {
        return rc;
    }
    old->merged = 1;
    g->merged = 1;
    g->parent = old->parent;
    *slot = g;
    return 0;
}

// Merges the array src into the array guide in the slot, or, without src, converts the slot's own
// array. Both sides are brought to the same form first, at most one guide object followed by at
// most one range, so that the merge only has to pair object with object and range with range.
int32_t
json_dataguide_merge_array(jlpca* ctx, json_node* src, json_node** slot)
{
    json_node* q = *slot;
    if (src == nullptr) {
        return json_dataguide_merge_array_low(ctx, 1, q);
    }
    int32_t rc = json_dataguide_merge_array_low(ctx, 0, src);
    if (rc != 0) {
        return rc;
    }
    if (!q->merged && (rc = json_dataguide_merge_array_low(ctx, 1, q)) != 0) {
        return rc;
    }
    // Added before the early return, and kept on the array guide itself, which is where the output
    // takes the null count of array elements from.
    q->null_count += src->null_count;
    if (src->v.arr.count == 0) {
        return 0;
    }
    uint32_t i = 0;
    json_node* so = src->v.arr.items[0];
    if (so->kind == JSON_KIND_OBJECT) {
        if (q->v.arr.count > 0 && q->v.arr.items[0]->kind == JSON_KIND_OBJECT) {
            if ((rc = json_dataguide_merge_object(ctx, so, &q->v.arr.items[0])) != 0) {
                return rc;
            }
            // The object entry is inserted at index 0, ahead of any range, and its freq rises only
            // when there was already one to merge with. The first arrival stays at 0, which the
            // frequency formula accounts for by adding 1.
            q->v.arr.items[0]->freq++;
        } else if ((rc = json_array_append_with_nth(ctx, so, q, 2, 0)) != 0) {
            return rc;
        }
        i = 1;
    }
    if (i < src->v.arr.count && is_range(src->v.arr.items[i])) {
        json_node* sr = src->v.arr.items[i];
        json_node* last = q->v.arr.count > 0 ? q->v.arr.items[q->v.arr.count - 1] : nullptr;
        if (last != nullptr && is_range(last)) {
            for (uint32_t j = 0; j < sr->v.arr.count && rc == 0; j++) {
                rc = json_dataguide_merge_scalar_into_virtual_array(ctx, sr->v.arr.items[j], last);
            }
            if (rc != 0) {
                return rc;
            }
            last->freq++;
        } else if ((rc = json_array_append_with_nth(ctx, sr, q, 2, q->v.arr.count)) != 0) {
            return rc;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- output

static int32_t
add_member(jlpca* ctx, json_node* obj, const char* key, json_node* value)
{
    json_keyval* kv = nullptr;
    uint32_t replace = ctx->replace_dup;
    ctx->replace_dup = 0;
    int32_t rc = json_object_add_keyval(ctx, obj, key, (uint32_t)strlen(key), &kv);
    ctx->replace_dup = replace;
    if (rc != 0) {
        return rc;
    }
    kv->value = value;
    if (value->parent == nullptr) {
        value->parent = obj;
    }
    return 0;
}

static json_node*
text_node(jlpca* ctx, int32_t kind, const char* text, uint32_t len)
{
    json_node* n = json_mem_create(ctx, kind);
    if (n != nullptr && json_string_set_value_low(ctx->env, ctx->heap, n, text, len, 0, 0) != 0) {
        return nullptr;
    }
    return n;
}

static json_node*
int_node(jlpca* ctx, int64_t v)
{
    json_node* n = json_mem_create(ctx, JSON_KIND_INT64);
    if (n != nullptr) {
        n->v.i64 = v;
    }
    return n;
}

static int32_t
add_text(jlpca* ctx, json_node* obj, const char* key, const char* text, uint32_t len)
{
    json_node* n = text_node(ctx, JSON_KIND_STRING, text, len);
    return n == nullptr ? JSON_ERR_OOM : add_member(ctx, obj, key, n);
}

static int32_t
add_int(jlpca* ctx, json_node* obj, const char* key, int64_t v)
{
    json_node* n = int_node(ctx, v);
    return n == nullptr ? JSON_ERR_OOM : add_member(ctx, obj, key, n);
}

// Percentage of rows that have the node. freq does not count the first occurrence, hence the + 1:
// freq 1 in 3 rows gives 66.67 as a decimal, freq 2 gives exactly 100 and is written as an
// integer. Zero rows give 0 instead of a division by zero.
int32_t
json_dataguide_gen_frequency_for_result(jlpca* ctx, int32_t freq, uint32_t rows, json_node** out)
{
    double f = rows == 0 ? 0.0 : 100.0 * ((double)freq + 1) / (double)rows;
    if (f == (double)(int64_t)f) {
        *out = int_node(ctx, (int64_t)f);
    } else {
        char buf[64];
        int n = snprintf(buf, sizeof buf, "%.2f", f);
        *out = text_node(ctx, JSON_KIND_DECIMAL, buf, (uint32_t)n);
    }
    return *out == nullptr ? JSON_ERR_OOM : 0;
}

// "o:path" (flat form), "type", "o:length" and, with the statistics option,
// "o:frequency" and "o:sample_size" of a container.
int32_t
json_dataguide_gen_container_info(jlpca* ctx, json_node* node, uint32_t options, uint32_t rows,
                                  const char* path, uint32_t path_len, json_node* obj)
{
    int32_t rc = 0;
    if (path != nullptr) {
        rc = add_text(ctx, obj, "o:path", path, path_len);
    }
    const char* type = node->kind == JSON_KIND_OBJECT ? "object" : "array";
    if (rc == 0) {
        rc = add_text(ctx, obj, "type", type, (uint32_t)strlen(type));
    }
    if (rc == 0) {
        rc = add_int(ctx, obj, "o:length", 1);
    }
    if (rc == 0 && (options & kOptStats)) {
        json_node* f = nullptr;
        rc = json_dataguide_gen_frequency_for_result(ctx, node->freq, rows, &f);
        if (rc == 0) {
            rc = add_member(ctx, obj, "o:frequency", f);
        }
        if (rc == 0) {
            rc = add_int(ctx, obj, "o:sample_size", rows);
        }
    }
    return rc;
}

// The entry members of a scalar range, with the null count and frequency given.
int32_t
json_dataguide_gen_scalar_result_low(jlpca* ctx, json_node* range, uint32_t options, uint32_t rows,
                                     int32_t nulls, int32_t freq, const char* path,
                                     uint32_t path_len, json_node* obj)
{
    if (range->v.arr.count == 0) {
        return JSON_ERR_PROC;
    }
    // With a single item, low and high are the same node, and it then appears under both output
    // keys. Type and length are taken from the high end alone: a high string with len 7 gives
    // "string" and 11.
    json_node* low = range->v.arr.items[0];
    json_node* high = range->v.arr.items[range->v.arr.count - 1];
    const char* type;
    int64_t length;
    switch (high->kind) {
    case JSON_KIND_INT64:
        type = "number";
        length = 12;
        break;
    case JSON_KIND_DECIMAL:
        type = "number";
        length = (int64_t)high->v.str.len + 4;
        break;
    case JSON_KIND_STRING:
        type = "string";
        length = (int64_t)high->v.str.len + 4;
        break;
    case JSON_KIND_BOOL:
        type = "boolean";
        length = 4;
        break;
    case JSON_KIND_NULL:
        type = "null";
        length = 4;
        break;
    // The ends of a range must be one of the scalar kinds listed above; any other kind is reported
    // as an error rather than given a type.
    default:
        return JSON_ERR_PROC;
    }
    int32_t rc = 0;
    if (path != nullptr) {
        rc = add_text(ctx, obj, "o:path", path, path_len);
    }
    if (rc == 0) {
        rc = add_text(ctx, obj, "type", type, (uint32_t)strlen(type));
    }
    if (rc == 0) {
        rc = add_int(ctx, obj, "o:length", length);
    }
    if (rc == 0 && (options & kOptStats)) {
        json_node* f = nullptr;
        rc = json_dataguide_gen_frequency_for_result(ctx, freq, rows, &f);
        if (rc == 0) {
            rc = add_member(ctx, obj, "o:frequency", f);
        }
        if (rc == 0) {
            rc = add_member(ctx, obj, "o:low_value", low);
        }
        if (rc == 0) {
            rc = add_member(ctx, obj, "o:high_value", high);
        }
        if (rc == 0) {
            rc = add_int(ctx, obj, "o:num_nulls", nulls);
        }
        if (rc == 0) {
            rc = add_int(ctx, obj, "o:sample_size", rows);
        }
    }
    return rc;
}

int32_t
json_dataguide_gen_scalar_result(jlpca* ctx, json_node* range, uint32_t options, uint32_t rows,
                                 json_node** out)
{
    json_node* obj = json_mem_create(ctx, JSON_KIND_OBJECT);
    if (obj == nullptr) {
        return JSON_ERR_OOM;
    }
    *out = obj;
    return json_dataguide_gen_scalar_result_low(ctx, range, options, rows, range->null_count,
                                                range->freq, nullptr, 0, obj);
}

static int32_t gen_hier(jlpca* ctx, json_node* node, uint32_t options, uint32_t rows,
                        json_node** out);

// "properties" of a guide object, added to obj.
int32_t
json_dataguide_gen_hierarchical_object_result_low(jlpca* ctx, json_node* guide, uint32_t options,
                                                  uint32_t rows, json_node* obj)
{
    if (guide->v.obj.count == 0) {
        return 0;
    }
    json_node* props = json_mem_create(ctx, JSON_KIND_OBJECT);
    if (props == nullptr) {
        return JSON_ERR_OOM;
    }
    for (json_keyval* kv = guide->v.obj.first; kv != nullptr; kv = kv->next) {
        json_node* form = nullptr;
        int32_t rc = gen_hier(ctx, kv->value, options, rows, &form);
        json_keyval* pair = nullptr;
        if (rc == 0) {
            rc = json_object_add_keyval(ctx, props, kv->key, kv->key_len, &pair);
        }
        if (rc != 0) {
            return rc;
        }
        pair->value = form;
        form->parent = props;
    }
    return add_member(ctx, obj, "properties", props);
}

int32_t
json_dataguide_gen_hierarchical_object_result(jlpca* ctx, json_node* guide, uint32_t options,
                                              uint32_t rows, json_node** out)
{
    json_node* obj = json_mem_create(ctx, JSON_KIND_OBJECT);
    if (obj == nullptr) {
        return JSON_ERR_OOM;
    }
    *out = obj;
    int32_t rc = json_dataguide_gen_container_info(ctx, guide, options, rows, nullptr, 0, obj);
    return rc != 0
               ? rc
               : json_dataguide_gen_hierarchical_object_result_low(ctx, guide, options, rows, obj);
}

int32_t
json_dataguide_gen_hierarchical_array_result(jlpca* ctx, json_node* arr, uint32_t options,
                                             uint32_t rows, json_node** out)
{
    json_node* obj = json_mem_create(ctx, JSON_KIND_OBJECT);
    if (obj == nullptr) {
        return JSON_ERR_OOM;
    }
    *out = obj;
    int32_t rc = json_dataguide_gen_container_info(ctx, arr, options, rows, nullptr, 0, obj);
    if (rc != 0 || arr->v.arr.count == 0) {
        return rc;
    }
    json_node* items = json_mem_create(ctx, JSON_KIND_OBJECT);
    if (items == nullptr) {
        return JSON_ERR_OOM;
    }
    uint32_t i = 0;
    if (arr->v.arr.items[0]->kind == JSON_KIND_OBJECT) {
        rc = json_dataguide_gen_hierarchical_object_result_low(ctx, arr->v.arr.items[0], options,
                                                               rows, items);
        // The range follows the guide object when there is one, otherwise it is the first item.
        i = 1;
    }
    if (rc == 0 && i < arr->v.arr.count && is_range(arr->v.arr.items[i])) {
        json_node* r = arr->v.arr.items[i];
        // The null count comes from the array guide, where merges of arrays add it up, while the
        // frequency is that of the range.
        rc = json_dataguide_gen_scalar_result_low(ctx, r, options, rows, arr->null_count, r->freq,
                                                  nullptr, 0, items);
    }
    return rc != 0 ? rc : add_member(ctx, obj, "items", items);
}

// A single alternative is written directly, without a wrapper. Two or three become a "oneOf" array
// in the group's order, so a key seen as a number in one row and an object in another lists both
// forms.
int32_t
json_dataguide_gen_hierarchical_mix_result(jlpca* ctx, json_node* group, uint32_t options,
                                           uint32_t rows, json_node** out)
{
    if (group->v.arr.count == 1) {
        return gen_hier(ctx, group->v.arr.items[0], options, rows, out);
    }
    json_node* obj = json_mem_create(ctx, JSON_KIND_OBJECT);
    json_node* list = json_mem_create(ctx, JSON_KIND_ARRAY);
    if (obj == nullptr || list == nullptr ||
        json_array_mem_alloc_arr(ctx, group->v.arr.count, list) != 0) {
        return JSON_ERR_OOM;
    }
    for (uint32_t i = 0; i < group->v.arr.count; i++) {
        json_node* form = nullptr;
        int32_t rc = gen_hier(ctx, group->v.arr.items[i], options, rows, &form);
        if (rc != 0) {
            return rc;
        }
        form->parent = list;
        list->v.arr.items[list->v.arr.count++] = form;
    }
    *out = obj;
    return add_member(ctx, obj, "oneOf", list);
}

// Chooses the output function by the node's role and is called back by the object and group
// writers. Only guide form is accepted: a bare scalar, or a group whose capacity is neither 2 nor
// 3, ends in an error.
static int32_t
gen_hier(jlpca* ctx, json_node* node, uint32_t options, uint32_t rows, json_node** out)
{
    *out = nullptr;
    if (node->kind == JSON_KIND_OBJECT) {
        return json_dataguide_gen_hierarchical_object_result(ctx, node, options, rows, out);
    }
    if (is_alternatives(node)) {
        return json_dataguide_gen_hierarchical_mix_result(ctx, node, options, rows, out);
    }
    if (is_range(node)) {
        return json_dataguide_gen_scalar_result(ctx, node, options, rows, out);
    }
    if (is_array_guide(node)) {
        return json_dataguide_gen_hierarchical_array_result(ctx, node, options, rows, out);
    }
    return JSON_ERR_PROC;
}

int32_t
json_dataguide_gen_hierarchical_result(jlpca* ctx, json_node* guide, uint32_t options,
                                       uint32_t rows, json_node** out)
{
    *out = nullptr;
    if (guide == nullptr) {
        return JSON_ERR_PROC;
    }
    return gen_hier(ctx, guide, options, rows, out);
}

// ---------------------------------------------------------------- flat form

// The path of the flat walk, in the context's heap.
struct FlatPath {
    // Not terminated by a zero byte; only the first len bytes count, and readers must pass len
    // along.
    char* buf;
    uint32_t len;
    uint32_t cap;
};

// Appends n bytes, growing the buffer to twice the needed length plus 16: the first "$" allocates
// 18 bytes, and a push that needs 19 allocates 54. The sums are done in 64 bits so that long keys
// cannot wrap around, and a capacity beyond 32 bits is refused. On failure the path is unchanged.
static int32_t
path_push(jlpca* ctx, FlatPath* p, const char* text, uint32_t n)
{
    if ((uint64_t)p->len + n > p->cap) {
        uint64_t cap = ((uint64_t)p->len + n) * 2 + 16;
        if (cap > UINT32_MAX) {
            return JSON_ERR_OOM;
        }
        char* b =
            (char*)mem_heap_alloc_low(ctx->env, ctx->heap, (size_t)cap, 0, __FILE__, __LINE__);
        if (b == nullptr) {
            return JSON_ERR_OOM;
        }
        if (p->len > 0) {
            memcpy(b, p->buf, p->len);
        }
        p->buf = b;
        p->cap = (uint32_t)cap;
    }
    if (n > 0) {
        memcpy(p->buf + p->len, text, n);
    }
    p->len += n;
    return 0;
}

static int32_t flat_walk(jlpca* ctx, json_node* node, uint32_t options, uint32_t rows, FlatPath* p,
                         json_node* out);

// Entries are collected on out's sibling list because their number is not known in advance;
// json_dataguide_gen_flat_result turns the list into array items at the end. The order of the
// calls is the order of the output.
static int32_t
flat_append(jlpca* ctx, json_node* out, json_node* entry)
{
    entry->parent = out;
    entry->next_sib = nullptr;
    if (out->lst_last != nullptr) {
        out->lst_last->next_sib = entry;
    } else {
        out->lst_first = entry;
    }
    out->lst_last = entry;
    out->lst_count++;
    (void)ctx;
    return 0;
}

static int32_t
json_dataguide_gen_flat_scalar_result(jlpca* ctx, json_node* range, uint32_t options, uint32_t rows,
                                      int32_t nulls, int32_t freq, FlatPath* p, json_node* out)
{
    json_node* e = json_mem_create(ctx, JSON_KIND_OBJECT);
    if (e == nullptr) {
        return JSON_ERR_OOM;
    }
    int32_t rc = json_dataguide_gen_scalar_result_low(ctx, range, options, rows, nulls, freq,
                                                      p->buf, p->len, e);
    return rc != 0 ? rc : flat_append(ctx, out, e);
}

static int32_t
container_entry(jlpca* ctx, json_node* node, uint32_t options, uint32_t rows, FlatPath* p,
                json_node* out)
{
    json_node* e = json_mem_create(ctx, JSON_KIND_OBJECT);
    if (e == nullptr) {
        return JSON_ERR_OOM;
    }
    int32_t rc = json_dataguide_gen_container_info(ctx, node, options, rows, p->buf, p->len, e);
    return rc != 0 ? rc : flat_append(ctx, out, e);
}

// The members of a guide object, each under its own path.
static int32_t
json_dataguide_gen_flat_object_result_low(jlpca* ctx, json_node* guide, uint32_t options,
                                          uint32_t rows, FlatPath* p, json_node* out)
{
    for (json_keyval* kv = guide->v.obj.first; kv != nullptr; kv = kv->next) {
        // Restoring the length cuts the path back to the parent, so the next key starts from the
        // right prefix. It happens before the error check and therefore also after a push that got
        // only the "." in.
        uint32_t keep = p->len;
        int32_t rc = path_push(ctx, p, ".", 1);
        if (rc == 0) {
            rc = path_push(ctx, p, kv->key, kv->key_len);
        }
        if (rc == 0) {
            rc = flat_walk(ctx, kv->value, options, rows, p, out);
        }
        p->len = keep;
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

static int32_t
json_dataguide_gen_flat_object_result(jlpca* ctx, json_node* guide, uint32_t options, uint32_t rows,
                                      FlatPath* p, json_node* out)
{
    int32_t rc = container_entry(ctx, guide, options, rows, p, out);
    return rc != 0 ? rc
                   : json_dataguide_gen_flat_object_result_low(ctx, guide, options, rows, p, out);
}

static int32_t
json_dataguide_gen_flat_array_result(jlpca* ctx, json_node* arr, uint32_t options, uint32_t rows,
                                     FlatPath* p, json_node* out)
{
    int32_t rc = container_entry(ctx, arr, options, rows, p, out);
    if (rc != 0) {
        return rc;
    }
    // Finds the parts by role rather than by position. The scalars get an entry under the path
    // with "[*]" added, while the members of object elements continue from the array's own path:
    // for "$.a" these are "$.a[*]" and "$.a.b".
    json_node* guide = nullptr;
    json_node* range = nullptr;
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        json_node* it = arr->v.arr.items[i];
        if (it->kind == JSON_KIND_OBJECT && guide == nullptr) {
            guide = it;
        } else if (is_range(it)) {
            range = it;
        }
    }
    if (range != nullptr) {
        uint32_t keep = p->len;
        rc = path_push(ctx, p, "[*]", 3);
        if (rc == 0) {
            rc = json_dataguide_gen_flat_scalar_result(ctx, range, options, rows, arr->null_count,
                                                       arr->freq, p, out);
        }
        p->len = keep;
        if (rc != 0) {
            return rc;
        }
    }
    return guide != nullptr
               ? json_dataguide_gen_flat_object_result_low(ctx, guide, options, rows, p, out)
               : 0;
}

// Writes the entries of one path together before going deeper: scalar, object, array, and only
// then the object's members. If a was a number, an object with b and an array of numbers in
// different rows, the order is "$.a" three times, then "$.a[*]", then "$.a.b". That is why the
// object's entry and its members are written in two separate steps.
static int32_t
json_dataguide_gen_flat_mix_result(jlpca* ctx, json_node* group, uint32_t options, uint32_t rows,
                                   FlatPath* p, json_node* out)
{
    if (group->v.arr.count == 1) {
        return flat_walk(ctx, group->v.arr.items[0], options, rows, p, out);
    }
    json_node* guide = nullptr;
    json_node* range = nullptr;
    json_node* arr = nullptr;
    for (uint32_t i = 0; i < group->v.arr.count; i++) {
        json_node* it = group->v.arr.items[i];
        if (it->kind == JSON_KIND_OBJECT) {
            guide = it;
        } else if (is_range(it)) {
            range = it;
        } else if (is_array_guide(it)) {
            arr = it;
        } else {
            return JSON_ERR_PROC;
        }
    }
    int32_t rc = 0;
    if (range != nullptr) {
        rc = json_dataguide_gen_flat_scalar_result(ctx, range, options, rows, range->null_count,
                                                   range->freq, p, out);
    }
    if (rc == 0 && guide != nullptr) {
        rc = container_entry(ctx, guide, options, rows, p, out);
    }
    if (rc == 0 && arr != nullptr) {
        rc = json_dataguide_gen_flat_array_result(ctx, arr, options, rows, p, out);
    }
    if (rc == 0 && guide != nullptr) {
        rc = json_dataguide_gen_flat_object_result_low(ctx, guide, options, rows, p, out);
    }
    return rc;
}

// Counterpart of gen_hier for the flat form: it picks the writer by role, but results are appended
// to out under the current path instead of being returned.
static int32_t
flat_walk(jlpca* ctx, json_node* node, uint32_t options, uint32_t rows, FlatPath* p, json_node* out)
{
    if (node->kind == JSON_KIND_OBJECT) {
        return json_dataguide_gen_flat_object_result(ctx, node, options, rows, p, out);
    }
    if (is_alternatives(node)) {
        return json_dataguide_gen_flat_mix_result(ctx, node, options, rows, p, out);
    }
    if (is_range(node)) {
        return json_dataguide_gen_flat_scalar_result(ctx, node, options, rows, node->null_count,
                                                     node->freq, p, out);
    }
    if (is_array_guide(node)) {
        return json_dataguide_gen_flat_array_result(ctx, node, options, rows, p, out);
    }
    return JSON_ERR_PROC;
}

// Leaves the entries on out's sibling list, not in its items, so a direct caller has to convert
// the list itself. The walk begins with "$" as the path of the root.
int32_t
json_dataguide_gen_flat_result_low(jlpca* ctx, json_node* guide, uint32_t options, uint32_t rows,
                                   json_node* out)
{
    FlatPath p = {nullptr, 0, 0};
    int32_t rc = path_push(ctx, &p, "$", 1);
    return rc != 0 ? rc : flat_walk(ctx, guide, options, rows, &p, out);
}

int32_t
json_dataguide_gen_flat_result(jlpca* ctx, json_node* guide, uint32_t options, uint32_t rows,
                               json_node** out)
{
    *out = nullptr;
    if (guide == nullptr) {
        return JSON_ERR_PROC;
    }
    json_node* arr = json_mem_create(ctx, JSON_KIND_ARRAY);
    if (arr == nullptr) {
        return JSON_ERR_OOM;
    }
    int32_t rc = json_dataguide_gen_flat_result_low(ctx, guide, options, rows, arr);
    if (rc == 0) {
        rc = json_lst_to_arr(ctx, arr);
    }
    // Cleared on success and on failure alike, so the returned array carries no leftover list and
    // a failed one keeps no links to partial entries. The caller's pointer is set only after this,
    // once everything has worked.
    arr->lst_first = arr->lst_last = nullptr;
    arr->lst_count = 0;
    if (rc != 0) {
        return rc;
    }
    *out = arr;
    return 0;
}

}  // extern "C"
