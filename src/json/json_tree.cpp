// The JSON value tree: nodes, object pairs and their key policies, array storage,
// deep copies and the cached number forms.
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "json_int.h"
#include "xq/mem.h"
#include "xq/xdec.h"

// Builds and edits trees whose nodes, keys and texts come from the context's heap, so failure
// paths return without freeing what they had built. During a parse json_create gives each node its
// parent and chains the arrays, whose elements sit in sibling lists; json_adjust_array must then
// turn these lists into the item arrays that the other array methods index. Item arrays come
// either from the heap or from the context's memobj callbacks. Numbers keep their int64 or their
// text, and json_get_number_value derives the decimal and double forms, storing them in the node
// when it has a cache.
static void*
heap_alloc(jlpca* ctx, size_t size)
{
    return mem_heap_alloc_low(ctx->env, ctx->heap, size, 0, __FILE__, __LINE__);
}

// Returns null both when no allocator is set and when the callback does, so callers treat the two
// alike as out of memory.
void*
json_memobj_alloc(xqenv* env, rt_memobj* alloc, size_t size)
{
    if (alloc == nullptr || alloc->alloc_fn == nullptr) {
        return nullptr;
    }
    return alloc->alloc_fn(env, alloc->ctx, size, __FILE__, __LINE__);
}

// Does nothing for a null block or an incomplete allocator, so callers may pass the item pointer
// of an empty array.
void
json_memobj_free(xqenv* env, rt_memobj* alloc, void* block)
{
    if (block != nullptr && alloc != nullptr && alloc->ctx != nullptr &&
        alloc->free_fn != nullptr) {
        alloc->free_fn(env, alloc->ctx, block);
    }
}

// Returns a zeroed node: no parent, no status mark, empty lists. A number also gets a zeroed cache
// unless the tree is transient, so num can be null and readers must check it.
json_node*
json_mem_create(jlpca* ctx, int32_t kind)
{
    json_node* n = (json_node*)heap_alloc(ctx, sizeof(json_node));
    if (n == nullptr) {
        return nullptr;
    }
    memset(n, 0, sizeof *n);
    n->kind = kind;
    // A tree that is written out and dropped at once is never compared: its numbers
    // go without the cache, which was a large share of a document's memory.
    if ((kind == JSON_KIND_INT64 || kind == JSON_KIND_DECIMAL) && !ctx->tree_transient) {
        n->num = (json_num_cache*)heap_alloc(ctx, sizeof(json_num_cache));
        if (n->num == nullptr) {
            return nullptr;
        }
        memset(n->num, 0, sizeof *n->num);
    }
    return n;
}

// Creates a node during a parse, as a child of the current node, and makes it the current one.
// Only the parent pointer is set here; the parent's own list of children is not touched.
int32_t
json_create(jlpca* ctx, int32_t kind)
{
    json_node* n = json_mem_create(ctx, kind);
    if (n == nullptr) {
        return JSON_ERR_OOM;
    }
    n->parent = ctx->current_node;
    ctx->last_node = n;
    ctx->current_node = n;
    if (ctx->first_node == nullptr) {
        ctx->first_node = n;
    }
    if (kind == JSON_KIND_ARRAY) {
        if (ctx->arr_last != nullptr) {
            // Until json_adjust_array runs, the items field of an array holds the next array node
            // of the parse, not an item array. Nothing may index the elements before then.
            ctx->arr_last->v.arr.items = (json_node**)(void*)n;
        } else {
            ctx->arr_first = n;
        }
        ctx->arr_last = n;
    }
    return 0;
}

// Copies the text into the heap with pad spaces after it and a closing zero byte: "ab" with pad 2
// becomes "ab  " with length 4. The length does not count the zero byte. An empty result is stored
// as a null pointer with length 0, so readers must look at the length first.
int32_t
json_string_set_value_low(xqenv* env, mem_heap* heap, json_node* node, const char* text,
                          uint32_t length, uint32_t pad, int32_t escaped)
{
    node->v.str.escaped = escaped;
    if (length == 0 && pad == 0) {
        node->v.str.text = nullptr;
        node->v.str.len = 0;
        return 0;
    }
    uint64_t total = (uint64_t)length + pad;
    // The sum is made in 64 bits, and the limit leaves room for the closing zero byte within 32
    // bits.
    if (total > UINT32_MAX - 1) {
        return JSON_ERR_OOM;
    }
    char* t = (char*)mem_heap_alloc_low(env, heap, total + 1, 0, __FILE__, __LINE__);
    if (t == nullptr) {
        return JSON_ERR_OOM;
    }
    // An all-padding string may come with a null text, which memcpy must not be given.
    if (length > 0) {
        memcpy(t, text, length);
    }
    memset(t + length, ' ', pad);
    t[total] = '\0';
    node->v.str.text = t;
    node->v.str.len = (uint32_t)total;
    return 0;
}

int32_t
json_string_set_value(jlpca* ctx)
{
    // The token's text is a fresh zero-terminated copy in the same heap that no one
    // else keeps: the node takes it over instead of copying it once more.
    json_node* node = ctx->current_node;
    node->v.str.escaped = (int32_t)ctx->lit_escaped;
    // lit_value carries the length of the token's text.
    if (ctx->lit_value <= 0 || ctx->lit_text == nullptr) {
        node->v.str.text = nullptr;
        node->v.str.len = 0;
        return 0;
    }
    if ((uint64_t)ctx->lit_value > UINT32_MAX - 1) {
        return JSON_ERR_OOM;
    }
    node->v.str.text = ctx->lit_text;
    node->v.str.len = (uint32_t)ctx->lit_value;
    return 0;
}

// A decimal is kept as its text, copied here, so no digits are lost; the numeric forms are worked
// out when asked for.
int32_t
json_decimal_set_value(jlpca* ctx)
{
    return json_string_set_value_low(ctx->env, ctx->heap, ctx->current_node, ctx->lit_text,
                                     (uint32_t)ctx->lit_value, 0, (int32_t)ctx->lit_escaped);
}

// Creates an unlinked member whose value is still null. Returns null both for an overlong key and
// for lack of memory.
json_keyval*
json_object_keyval_mem_create(jlpca* ctx, const char* key, uint32_t length, uint32_t pad,
                              int32_t escaped)
{
    uint64_t klen = (uint64_t)length + pad;
    if (klen > UINT32_MAX) {
        return nullptr;
    }
    // The member and its key share one block, with the key bytes right behind the struct. The key
    // has no closing zero byte, so it has to be used together with key_len.
    json_keyval* kv = (json_keyval*)heap_alloc(ctx, sizeof(json_keyval) + klen);
    if (kv == nullptr) {
        return nullptr;
    }
    memset(kv, 0, sizeof *kv);
    kv->key = (char*)(kv + 1);
    if (length > 0) {
        memcpy(kv->key, key, length);
    }
    memset(kv->key + length, ' ', pad);
    kv->key_len = (uint32_t)klen;
    kv->escaped = escaped;
    return kv;
}

// Equality is by exact bytes, including zero bytes, which makes it stricter than
// json_object_key_cmp. Null pointers are fine when both lengths are 0.
int32_t
json_object_keyval_name_equal(const char* a, uint32_t alen, const char* b, uint32_t blen)
{
    return alen == blen && (alen == 0 || memcmp(a, b, alen) == 0);
}

// Walks the members from the front, so with duplicate keys the first one is found.
json_keyval*
json_object_find_keyval_by_name(json_node* obj, const char* key, uint32_t length)
{
    for (json_keyval* kv = obj->v.obj.first; kv != nullptr; kv = kv->next) {
        if (json_object_keyval_name_equal(kv->key, kv->key_len, key, length)) {
            return kv;
        }
    }
    return nullptr;
}

// Key order of binary objects: shorter first, then the bytes as strncmp compares
// them (unsigned, stopping at a zero byte).
int32_t
json_object_key_cmp(const char* a, uint32_t alen, const char* b, uint32_t blen)
{
    // Length decides before content, so "b" sorts before "aa".
    if (alen != blen) {
        return alen < blen ? -1 : 1;
    }
    for (uint32_t i = 0; i < alen; i++) {
        uint8_t x = (uint8_t)a[i];
        uint8_t y = (uint8_t)b[i];
        if (x != y) {
            return x < y ? -1 : 1;
        }
        // Both bytes are zero here, and what follows is not compared. A result of 0 therefore does
        // not prove that two keys are equal.
        if (x == 0) {
            break;
        }
    }
    return 0;
}

// Adds nothing itself: it finds the member before which the key belongs, or null when the key goes
// last. Among equal keys it picks the first, so a new one lands in front of them. The list must
// already be in key order.
json_keyval*
jsonb_object_add_keyval_sort_by_name(json_node* obj, const char* key, uint32_t length)
{
    for (json_keyval* kv = obj->v.obj.first; kv != nullptr; kv = kv->next) {
        if (json_object_key_cmp(kv->key, kv->key_len, key, length) >= 0) {
            return kv;
        }
    }
    return nullptr;
}

// Finds or creates the member for a key and returns it in out; the caller sets its value. With
// unique_keys a repeated key is an error, with replace_dup the existing member comes back in its
// old place, and with neither a second member is added.
int32_t
json_object_add_keyval(jlpca* ctx, json_node* obj, const char* key, uint32_t length,
                       json_keyval** out)
{
    *out = nullptr;
    bool sorted = ctx->binary_output && ctx->sorted_keys;
    // Keys that arrive in order go last without a walk: everything before them sorts
    // lower, so none of them can be the same key.
    bool after_last =
        sorted && obj->v.obj.last != nullptr &&
        json_object_key_cmp(obj->v.obj.last->key, obj->v.obj.last->key_len, key, length) < 0;
    if ((ctx->unique_keys || ctx->replace_dup) && !after_last) {
        json_keyval* found = json_object_find_keyval_by_name(obj, key, length);
        if (found != nullptr) {
            if (ctx->unique_keys) {
                jlpca_set_error(ctx, JSON_ERR_DUPKEY, "Duplicate key names in JSON object",
                                ctx->err.err_line);
                return JSON_ERR_DUPKEY;
            }
            *out = found;
            return 0;
        }
    }
    json_keyval* at = nullptr;
    if (sorted && !after_last) {
        at = jsonb_object_add_keyval_sort_by_name(obj, key, length);
    }
    // The member is created before the count or any link changes, so running out of memory leaves
    // the object intact.
    json_keyval* kv = json_object_keyval_mem_create(ctx, key, length, 0, (int32_t)ctx->lit_escaped);
    if (kv == nullptr) {
        return JSON_ERR_OOM;
    }
    obj->v.obj.count++;
    // Links the new member in front of at, mending first when at was the head. Without at it goes
    // to the end, which covers unsorted objects, empty ones and keys that sort last.
    if (at != nullptr) {
        kv->next = at;
        kv->prev = at->prev;
        if (at->prev != nullptr) {
            at->prev->next = kv;
        } else {
            obj->v.obj.first = kv;
        }
        at->prev = kv;
    } else {
        kv->prev = obj->v.obj.last;
        if (obj->v.obj.last != nullptr) {
            obj->v.obj.last->next = kv;
        } else {
            obj->v.obj.first = kv;
        }
        obj->v.obj.last = kv;
    }
    *out = kv;
    return 0;
}

// Puts a value under a key. With replace set to 1 an existing member takes the new value;
// otherwise json_object_add_keyval decides about duplicates by the context's flags. value->parent
// stays as the caller set it.
int32_t
json_object_add_one_node(jlpca* ctx, json_node* obj, const char* key, uint32_t length,
                         json_node* value, int32_t replace)
{
    if (replace == 1) {
        json_keyval* kv = json_object_find_keyval_by_name(obj, key, length);
        if (kv != nullptr) {
            kv->value = value;
            // In text output a replaced member moves to the end: setting a to 3 in {"a":1,"b":2}
            // gives {"b":2,"a":3}. Binary output keeps the place, since moving a member could
            // break the key order.
            if (!ctx->binary_output && kv != obj->v.obj.last) {
                if (kv->prev != nullptr) {
                    kv->prev->next = kv->next;
                } else {
                    obj->v.obj.first = kv->next;
                }
                // kv is not the last member here, so kv->next is not null.
                kv->next->prev = kv->prev;
                kv->prev = obj->v.obj.last;
                kv->next = nullptr;
                obj->v.obj.last->next = kv;
                obj->v.obj.last = kv;
            }
            return 0;
        }
    }
    json_keyval* kv = nullptr;
    int32_t rc = json_object_add_keyval(ctx, obj, key, length, &kv);
    if (rc != 0) {
        return rc;
    }
    kv->value = value;
    return 0;
}

// Turns the sibling list into an item array with array_spare free slots: three elements and a
// spare of 2 give count 3 and cap 5. lst_count must match the length of the list, since it sets
// both the size and the count.
int32_t
json_lst_to_arr(jlpca* ctx, json_node* arr)
{
    uint64_t slots = (uint64_t)(uint32_t)arr->lst_count + ctx->array_spare;
    // Keeps the byte size of the array within 32 bits.
    if (slots > UINT32_MAX / sizeof(json_node*)) {
        return JSON_ERR_OOM;
    }
    json_node** items =
        (json_node**)json_memobj_alloc(ctx->env, ctx->memobj, slots * sizeof(json_node*));
    if (items == nullptr) {
        return JSON_ERR_OOM;
    }
    uint32_t i = 0;
    for (json_node* n = arr->lst_first; n != nullptr && i < slots; n = n->next_sib) {
        items[i++] = n;
    }
    arr->v.arr.items = items;
    arr->v.arr.count = (uint32_t)arr->lst_count;
    arr->v.arr.cap = (uint32_t)slots;
    return 0;
}

// Runs once after a parse, before anything reads the elements of an array. It follows the chain
// json_create threaded through the items fields and gives each array its real item array; an empty
// array ends with null items and cap 0.
int32_t
json_adjust_array(jlpca* ctx)
{
    // Only the arrays, not every node of the parse: the walk stays off the rest of
    // the tree's memory.
    json_node* next = nullptr;
    for (json_node* n = ctx->arr_first; n != nullptr; n = next) {
        // The link sits in the field that is about to be overwritten, so it has to be read first.
        next = (json_node*)(void*)n->v.arr.items;
        n->v.arr.items = nullptr;
        if (n->lst_count > 0) {
            int32_t rc = json_lst_to_arr(ctx, n);
            if (rc != 0) {
                return rc;
            }
        } else {
            n->v.arr.count = 0;
            n->v.arr.cap = 0;
        }
    }
    // The chain is used up; clearing both ends lets a later parse in this context start a new one.
    ctx->arr_first = ctx->arr_last = nullptr;
    return 0;
}

// Gives the array new storage and sets its count to 0, dropping whatever it held, so it is meant
// for arrays without elements. A cap of 0 is allowed and leaves items null.
int32_t
json_array_mem_alloc_arr(jlpca* ctx, uint32_t cap, json_node* arr)
{
    arr->v.arr.cap = cap;
    arr->v.arr.count = 0;
    arr->v.arr.group = 0;
    arr->v.arr.items = nullptr;
    if (cap == 0) {
        return 0;
    }
    arr->v.arr.items = (json_node**)heap_alloc(ctx, (size_t)cap * sizeof(json_node*));
    return arr->v.arr.items == nullptr ? JSON_ERR_OOM : 0;
}

// Inserts value before position pos, or at the end when pos is past it, and sets its parent. In
// spite of the name it is also used to insert in the middle. cap matters only for an empty array.
int32_t
json_array_append_with_nth(jlpca* ctx, json_node* value, json_node* arr, uint32_t cap, uint32_t pos)
{
    // An empty array gets fresh storage even if it already had some, because cap says how much
    // room the caller wants.
    if (arr->v.arr.count == 0) {
        int32_t rc = json_array_mem_alloc_arr(ctx, cap, arr);
        if (rc != 0) {
            return rc;
        }
    }
    uint32_t n = arr->v.arr.count;
    // A full array doubles but gets at least four slots: 1 becomes 4, and 3 becomes 6. The same
    // path helps an empty array whose caller passed a cap of 0.
    if (n >= arr->v.arr.cap) {
        // Appends by path may meet an item array without a spare slot: grow it in
        // the heap (the old one goes with the heap).
        uint64_t grown = (uint64_t)n * 2 < 4 ? 4 : (uint64_t)n * 2;
        if (grown > UINT32_MAX / sizeof(json_node*)) {
            return JSON_ERR_OOM;
        }
        json_node** items = (json_node**)heap_alloc(ctx, (size_t)grown * sizeof(json_node*));
        if (items == nullptr) {
            return JSON_ERR_OOM;
        }
        if (n > 0) {
            memcpy(items, arr->v.arr.items, n * sizeof(json_node*));
        }
        arr->v.arr.items = items;
        arr->v.arr.cap = (uint32_t)grown;
    }
    if (pos > n) {
        pos = n;
    }
    // The ranges overlap, so memmove is needed. Inserting at 1 in [a,b,c] moves b and c up and
    // leaves slot 1 free for the value.
    memmove(arr->v.arr.items + pos + 1, arr->v.arr.items + pos, (n - pos) * sizeof(json_node*));
    arr->v.arr.items[pos] = value;
    arr->v.arr.count = n + 1;
    value->parent = arr;
    return 0;
}

// Adds, inserts or overwrites one element, with storage from the memobj callbacks instead of the
// heap. Without replace, a position past the end adds at the end; with replace it is an error.
// value->parent is not set here.
int32_t
json_array_add_one_node(jlpca* ctx, json_node* arr, uint32_t pos, json_node* value, int32_t replace)
{
    uint32_t n = arr->v.arr.count;
    json_node** old = arr->v.arr.items;
    json_node** dst = old;
    bool grown = false;
    // Position 0xFFFFFFFF adds after the last element with the replace flag too, so
    // a full array (or an empty parsed one, which has no item array) grows for it.
    bool adds = pos == 0xFFFFFFFFu || !replace;
    if (adds && n == arr->v.arr.cap) {
        dst = (json_node**)json_memobj_alloc(ctx->env, ctx->memobj,
                                             ((size_t)arr->v.arr.cap + 5) * sizeof(json_node*));
        if (dst == nullptr) {
            return JSON_ERR_OOM;
        }
        grown = true;
    }
    if (pos == 0xFFFFFFFFu || (!replace && pos >= n)) {
        // dst is still the old array when nothing was allocated, and then the elements are already
        // in place.
        if (grown && n > 0) {
            memcpy(dst, old, n * sizeof(json_node*));
        }
        dst[n] = value;
        arr->v.arr.count = n + 1;
    } else if (replace) {
        if (pos >= n) {
            // No new block can be pending here, because overwriting at a given position does not
            // grow the array.
            return JSON_ERR_PROC;
        }
        dst[pos] = value;
    } else {
        if (grown && pos > 0) {
            memcpy(dst, old, pos * sizeof(json_node*));
        }
        // One move serves both cases: in the old array it shifts the tail up, and in a new one it
        // copies the tail past the gap. With five elements, a new block and pos 2, the two leading
        // pointers were copied above, three go to slots 3 to 5, and slot 2 takes the value.
        memmove(dst + pos + 1, old + pos, (n - pos) * sizeof(json_node*));
        dst[pos] = value;
        arr->v.arr.count = n + 1;
    }
    if (grown) {
        // The old block is released only now, since the copies above read from it.
        json_memobj_free(ctx->env, ctx->memobj, old);
        arr->v.arr.items = dst;
        arr->v.arr.cap += 5;
    }
    return 0;
}

// Places value at a position at or past the end and fills the gap with JSON nulls: [1,2] with pos
// 5 gets nulls at 2, 3 and 4 and ends with count 6. The value node is linked in itself.
int32_t
json_array_insert_out_range(jlpca* ctx, json_node* value, json_node* arr, uint32_t pos)
{
    // UINT32_MAX is refused because pos + 1 is needed as the new count and would wrap to 0.
    if (arr->kind != JSON_KIND_ARRAY || pos < arr->v.arr.count || pos == UINT32_MAX) {
        return JSON_ERR_PROC;
    }
    if (pos >= arr->v.arr.cap) {
        json_node** items = (json_node**)heap_alloc(ctx, ((size_t)pos + 1) * sizeof(json_node*));
        if (items == nullptr) {
            return JSON_ERR_OOM;
        }
        if (arr->v.arr.count > 0) {
            memcpy(items, arr->v.arr.items, arr->v.arr.count * sizeof(json_node*));
        }
        arr->v.arr.items = items;
        arr->v.arr.cap = pos + 1;
    }
    for (uint32_t i = arr->v.arr.count; i < pos; i++) {
        json_node* nul = json_mem_create(ctx, JSON_KIND_NULL);
        if (nul == nullptr) {
            return JSON_ERR_OOM;
        }
        nul->parent = arr;
        arr->v.arr.items[i] = nul;
    }
    arr->v.arr.items[pos] = value;
    value->parent = arr;
    // The count is raised last, so if creating a null fails, the array still shows only its old
    // elements.
    arr->v.arr.count = pos + 1;
    return 0;
}

// Copies a tree recursively, as deep as the values are nested. The copy shares no text or keys
// with the source, and its top node has no parent until the caller sets one. Null is returned for
// a null node as well as for a failure, so a caller that passes null cannot tell them apart.
json_node*
json_mem_copy(jlpca* ctx, json_node* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    json_node* c = json_mem_create(ctx, node->kind);
    if (c == nullptr) {
        return nullptr;
    }
    switch (node->kind) {
    case JSON_KIND_OBJECT:
        for (json_keyval* kv = node->v.obj.first; kv != nullptr; kv = kv->next) {
            json_keyval* nk =
                json_object_keyval_mem_create(ctx, kv->key, kv->key_len, 0, kv->escaped);
            if (nk == nullptr) {
                return nullptr;
            }
            nk->value = json_mem_copy(ctx, kv->value);
            // A member without a value is copied as such; only a value that was there and did not
            // come through means failure.
            if (kv->value != nullptr && nk->value == nullptr) {
                return nullptr;
            }
            nk->prev = c->v.obj.last;
            if (c->v.obj.last != nullptr) {
                c->v.obj.last->next = nk;
            } else {
                c->v.obj.first = nk;
            }
            c->v.obj.last = nk;
            c->v.obj.count++;
        }
        break;
    case JSON_KIND_ARRAY:
        for (uint32_t i = 0; i < node->v.arr.count; i++) {
            json_node* e = json_mem_copy(ctx, node->v.arr.items[i]);
            if (e == nullptr) {
                return nullptr;
            }
            // Elements are first collected in the sibling list, as in a parse, so that
            // json_lst_to_arr can build the item array with its spare slots.
            if (c->lst_last != nullptr) {
                c->lst_last->next_sib = e;
            } else {
                c->lst_first = e;
            }
            c->lst_last = e;
            c->lst_count++;
        }
        if (c->lst_count > 0 && json_lst_to_arr(ctx, c) != 0) {
            return nullptr;
        }
        break;
    case JSON_KIND_INT64:
        c->v.i64 = node->v.i64;
        // The cached forms belong to the same number and can be taken over. Either side may lack a
        // cache, for instance when the copy is made for a transient tree.
        if (node->num != nullptr && c->num != nullptr) {
            *c->num = *node->num;
        }
        break;
    case JSON_KIND_DECIMAL:
    case JSON_KIND_STRING:
        if (json_string_set_value_low(ctx->env, ctx->heap, c, node->v.str.text, node->v.str.len, 0,
                                      node->v.str.escaped) != 0) {
            return nullptr;
        }
        if (node->kind == JSON_KIND_DECIMAL && node->num != nullptr && c->num != nullptr) {
            *c->num = *node->num;
        }
        break;
    case JSON_KIND_BOOL:
        c->v.b = node->v.b;
        break;
    case JSON_KIND_DATETIME:
    case JSON_KIND_DATETIME2:
        memcpy(c->v.dt, node->v.dt, sizeof c->v.dt);
        break;
    default:
        break;
    }
    return c;
}

// Makes a new array whose only element is node itself, not a copy, and becomes its parent. The
// array's own parent is left null for the caller to set.
int32_t
json_wrapper_to_array(jlpca* ctx, json_node* node, uint32_t cap, int32_t group, json_node** out)
{
    *out = nullptr;
    json_node* a = json_mem_create(ctx, JSON_KIND_ARRAY);
    if (a == nullptr) {
        return JSON_ERR_OOM;
    }
    // At least one slot is needed for the node, so a cap of 0 counts as 1.
    int32_t rc = json_array_mem_alloc_arr(ctx, cap == 0 ? 1 : cap, a);
    if (rc != 0) {
        return rc;
    }
    a->v.arr.group = group;
    a->v.arr.items[0] = node;
    a->v.arr.count = 1;
    node->parent = a;
    if (node->kind == JSON_KIND_NULL) {
        a->null_count = 1;
    }
    *out = a;
    return 0;
}

// Turns a scalar into a string node in place: 42 becomes "42", and null becomes the text "null".
// Strings stay as they are; objects, arrays and datetimes are refused.
int32_t
json_scalar_convert_to_json_string(jlpca* ctx, json_node* node)
{
    char buf[32];
    const char* text = nullptr;
    uint32_t len = 0;
    switch (node->kind) {
    case JSON_KIND_OBJECT:
    case JSON_KIND_ARRAY:
        return JSON_ERR_PROC;
    case JSON_KIND_STRING:
        return 0;
    case JSON_KIND_INT64:
        // The longest int64, -9223372036854775808, takes 20 characters, so it fits the buffer with
        // its zero byte.
        len = (uint32_t)snprintf(buf, sizeof buf, "%" PRId64, node->v.i64);
        text = buf;
        break;
    case JSON_KIND_BOOL:
        text = node->v.b ? "true" : "false";
        len = (uint32_t)strlen(text);
        break;
    case JSON_KIND_NULL:
        text = "null";
        len = 4;
        break;
    case JSON_KIND_DECIMAL:
        // A decimal already holds its text in v.str, so a change of kind is enough.
        node->kind = JSON_KIND_STRING;
        node->v.str.escaped = 0;
        return 0;
    default:
        return JSON_ERR_PROC;
    }
    // The value has been turned into text by now and may be cleared. The text is then copied into
    // the heap, since buf ends with this call.
    memset(&node->v, 0, sizeof node->v);
    node->kind = JSON_KIND_STRING;
    return json_string_set_value_low(ctx->env, ctx->heap, node, text, len, 0, 0);
}

// Converts the text of a decimal node; empty text counts as zero. Overflow is reported as it is,
// while other conversion failures get a second try through a double, which may lose digits.
int32_t
json_decimal_string_to_xdec(xqenv* env, json_node* node, xdec* out)
{
    if (node->v.str.len == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    int rc = xdec_from_char(out, node->v.str.text, node->v.str.len);
    if (rc >= 0 || rc == JSON_ERR_OVERFLOW) {
        return rc < 0 ? rc : 0;
    }
    // strtod needs the closing zero byte that the string setters provide.
    double d = strtod(node->v.str.text, nullptr);
    return xdec_from_double(env, out, d);
}

int32_t
json_decimal_string_to_double(json_node* node, double* out)
{
    double d = 0;
    if (node->v.str.len != 0) {
        d = strtod(node->v.str.text, nullptr);
        // Text such as 1e999 comes back from strtod as infinity and is reported as overflow.
        if (isinf(d)) {
            return JSON_ERR_OVERFLOW;
        }
    }
    if (out != nullptr) {
        *out = d;
    }
    return 0;
}

// Gives a number as a decimal when form is 1 and as a double otherwise. The result and its return
// code are kept in the node's cache, so a conversion that failed is not tried again but fails the
// same way. A changed value would therefore need its done flags reset. The output is written only
// on success, and its pointer may be null.
int32_t
json_get_number_value(json_node* node, int32_t form, xdec* out_dec, double* out_dbl)
{
    if (node->kind != JSON_KIND_INT64 && node->kind != JSON_KIND_DECIMAL) {
        return JSON_ERR_PROC;
    }
    // Without a kept cache the forms are worked out afresh each time: the same
    // values, from the same text.
    json_num_cache local;
    json_num_cache* c = node->num;
    if (c == nullptr) {
        memset(&local, 0, sizeof local);
        c = &local;
    }
    static_assert(sizeof(c->dec) >= sizeof(xdec), "the cache holds a decimal");
    if (form == 1) {
        if (!c->dec_done) {
            xdec x;
            if (node->kind == JSON_KIND_INT64) {
                c->dec_rc = xdec_from_int64(&x, node->v.i64, 255);
            } else {
                c->dec_rc = node->v.str.len == 0
                                ? 0
                                : xdec_from_char(&x, node->v.str.text, node->v.str.len);
                if (node->v.str.len == 0) {
                    xdec_fill_zero(&x);
                }
            }
            // Positive codes from the conversion count as success, so only 0 and negative codes
            // are kept.
            if (c->dec_rc > 0) {
                c->dec_rc = 0;
            }
            memcpy(c->dec, &x, sizeof x);
            c->dec_done = 1;
        }
        if (c->dec_rc == 0 && out_dec != nullptr) {
            memcpy(out_dec, c->dec, sizeof(xdec));
        }
        return c->dec_rc;
    }
    if (!c->dbl_done) {
        if (node->kind == JSON_KIND_INT64) {
            // Large integers are rounded to the nearest double: 9007199254740993 becomes
            // 9007199254740992. The decimal form suits exact comparison better.
            c->dbl = (double)node->v.i64;
            c->dbl_rc = 0;
        } else {
            c->dbl_rc = json_decimal_string_to_double(node, &c->dbl);
        }
        c->dbl_done = 1;
    }
    if (c->dbl_rc == 0 && out_dbl != nullptr) {
        *out_dbl = c->dbl;
    }
    return c->dbl_rc;
}

// The two number kinds count as one type, so an int64 1 can be compared with a decimal 1.0. Other
// kinds must be equal, which keeps the two datetime kinds apart.
int32_t
json_type_is_same(const json_node* a, const json_node* b)
{
    if (a->kind == b->kind) {
        return 1;
    }
    bool an = a->kind == JSON_KIND_INT64 || a->kind == JSON_KIND_DECIMAL;
    bool bn = b->kind == JSON_KIND_INT64 || b->kind == JSON_KIND_DECIMAL;
    return an && bn;
}
