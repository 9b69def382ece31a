// Containment, overlap, null stripping, depth, length and the option flag words of
// the dialect JSON functions, over value trees.
#include "json_int.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

bool
is_container(const json_node* n)
{
    return n->kind == JSON_KIND_OBJECT || n->kind == JSON_KIND_ARRAY;
}

// Any outcome other than a clean 0 counts as unequal, including an error and the 2 left for a kind
// that has no comparison.
bool
scalar_equal(json_node* a, json_node* b)
{
    int32_t res = 2;
    return json_type_is_same(a, b) && json_compare_same_type(a, b, 2, &res) == 0 && res == 0;
}

// Takes the pair out of the list and keeps first, last and count in step, but does not free it.
// The pair's own links are cleared, so a caller walking the list must save next beforehand.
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

// Whether some member of obj under the candidate's key satisfies match. A text
// mode tree keeps every pair of a repeated key, so the first pair of that name is
// not the only one that may hold the value.
template <typename Match>
bool
some_member(json_node* obj, const json_keyval* want, Match match)
{
    for (json_keyval* kv = obj->v.obj.first; kv != nullptr; kv = kv->next) {
        // Name and value must match on the same pair. In {"a":1,"a":2}, a search for "a" with
        // value 2 passes over the first pair and succeeds on the second.
        if (json_object_keyval_name_equal(kv->key, kv->key_len, want->key, want->key_len) &&
            match(kv->value)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------ pg containment

int32_t
json_contains_pg_object(json_node* container, json_node* candidate)
{
    // Each candidate member needs a match, so an empty candidate is contained in any object.
    // Values go through json_cmp, which refuses different types: {"a":[1]} does not contain
    // {"a":1}.
    for (json_keyval* c = candidate->v.obj.first; c != nullptr; c = c->next) {
        if (!some_member(container, c, [c](json_node* v) { return json_cmp(v, c->value, 1); })) {
            return 0;
        }
    }
    return 1;
}

// Looks for one value at any array depth, because json_contains_pg comes back here for an element
// that is itself an array: [[1,2]] contains the scalar 2.
int32_t
json_contains_pg_array_simple(json_node* container, json_node* candidate)
{
    for (uint32_t i = 0; i < container->v.arr.count; i++) {
        if (json_contains_pg(container->v.arr.items[i], candidate)) {
            return 1;
        }
    }
    return 0;
}

// Each candidate element needs some match, but several may share one, so [1] contains [1,1].
// Elements are compared by json_cmp, which does not look for a scalar inside a nested array:
// [[1,2]] does not contain [2].
int32_t
json_contains_pg_array(json_node* container, json_node* candidate)
{
    for (uint32_t j = 0; j < candidate->v.arr.count; j++) {
        json_node* want = candidate->v.arr.items[j];
        int32_t found = 0;
        for (uint32_t i = 0; i < container->v.arr.count && !found; i++) {
            found = json_cmp(container->v.arr.items[i], want, 1);
        }
        if (!found) {
            return 0;
        }
    }
    return 1;
}

// Entry point for containment, and the place where an array may contain a bare scalar.
int32_t
json_contains_pg(json_node* container, json_node* candidate)
{
    if (container->kind != JSON_KIND_ARRAY) {
        return json_cmp(container, candidate, 1);
    }
    // An object is never found in an array unless it is wrapped: [{"a":1}] contains [{"a":1}] but
    // not {"a":1}.
    if (candidate->kind == JSON_KIND_OBJECT) {
        return 0;
    }
    if (candidate->kind == JSON_KIND_ARRAY) {
        return json_contains_pg_array(container, candidate);
    }
    return json_contains_pg_array_simple(container, candidate);
}

// ------------------------------------------------------------ mysql containment

int32_t
json_contains_mysql_array(json_node* target, json_node* candidate)
{
    // Any candidate that is not an array, an object included, may sit in any element or deeper, so
    // [{"a":1,"b":2}] contains {"a":1}.
    if (candidate->kind != JSON_KIND_ARRAY) {
        for (uint32_t i = 0; i < target->v.arr.count; i++) {
            if (json_contains_mysql(target->v.arr.items[i], candidate)) {
                return 1;
            }
        }
        return 0;
    }
    // Each candidate element is searched for with full recursion: [1,[2,3]] contains [3], because
    // the second element contains 3. An empty candidate array gives 1.
    for (uint32_t j = 0; j < candidate->v.arr.count; j++) {
        int32_t found = 0;
        for (uint32_t i = 0; i < target->v.arr.count && !found; i++) {
            found = json_contains_mysql(target->v.arr.items[i], candidate->v.arr.items[j]);
        }
        if (!found) {
            return 0;
        }
    }
    return 1;
}

// Member values are tested by containment, not equality, so {"a":[1,2]} contains {"a":1}.
int32_t
json_contains_mysql_object(json_node* target, json_node* candidate)
{
    if (candidate->kind != JSON_KIND_OBJECT) {
        return 0;
    }
    for (json_keyval* c = candidate->v.obj.first; c != nullptr; c = c->next) {
        if (!some_member(target, c,
                         [c](json_node* v) { return json_contains_mysql(v, c->value); })) {
            return 0;
        }
    }
    return 1;
}

int32_t
json_contains_mysql(json_node* target, json_node* candidate)
{
    if (target->kind == JSON_KIND_ARRAY) {
        return json_contains_mysql_array(target, candidate);
    }
    if (target->kind == JSON_KIND_OBJECT) {
        return json_contains_mysql_object(target, candidate);
    }
    // A scalar target can only equal a scalar, so 1 does not contain [1].
    return !is_container(candidate) && scalar_equal(target, candidate);
}

// ------------------------------------------------------------ mysql overlap

int32_t
json_overlaps_mysql_object(json_node* left, json_node* right)
{
    // One shared pair is enough, but its values must be fully equal: {"a":1,"b":2} and
    // {"b":2,"c":3} overlap through "b". An empty object overlaps nothing.
    for (json_keyval* r = right->v.obj.first; r != nullptr; r = r->next) {
        if (some_member(left, r, [r](json_node* v) { return json_cmp(v, r->value, 3); })) {
            return 1;
        }
    }
    return 0;
}

int32_t
json_overlaps_mysql_array_simple(json_node* arr, json_node* value)
{
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        // Mode 3 compares whole elements and does not look inside them, so [[1,2]] does not
        // overlap 1.
        if (json_cmp(arr->v.arr.items[i], value, 3)) {
            return 1;
        }
    }
    return 0;
}

int32_t
json_overlaps_mysql_array(json_node* left, json_node* right)
{
    for (uint32_t j = 0; j < right->v.arr.count; j++) {
        if (json_overlaps_mysql_array_simple(left, right->v.arr.items[j])) {
            return 1;
        }
    }
    return 0;
}

// Two values of one type go through json_cmp in mode 2, which tests scalars for equality. With
// different types, the array side is searched for the other value as an element, so the operands
// can be given in either order.
int32_t
json_overlaps_mysql(json_node* left, json_node* right)
{
    if (json_type_is_same(left, right)) {
        return json_cmp(left, right, 2);
    }
    if (left->kind == JSON_KIND_ARRAY) {
        return json_overlaps_mysql_array_simple(left, right);
    }
    if (right->kind == JSON_KIND_ARRAY) {
        return json_overlaps_mysql_array_simple(right, left);
    }
    return 0;
}

// ------------------------------------------------------------ structure

int32_t
jsonb_strip_nulls_array(json_node* node)
{
    // Null elements stay, since removing them would shift the others; only objects further down
    // lose members. [null,{"a":null}] becomes [null,{}].
    for (uint32_t i = 0; i < node->v.arr.count; i++) {
        json_node* e = node->v.arr.items[i];
        if (e->kind == JSON_KIND_OBJECT) {
            jsonb_strip_nulls_object(e);
        } else if (e->kind == JSON_KIND_ARRAY) {
            jsonb_strip_nulls_array(e);
        }
    }
    return 0;
}

int32_t
jsonb_strip_nulls_object(json_node* node)
{
    json_keyval* kv = node->v.obj.first;
    while (kv != nullptr) {
        // Saved before the member is handled, because unlink_member clears kv->next and the walk
        // would end at the first null.
        json_keyval* next = kv->next;
        json_node* v = kv->value;
        if (v->kind == JSON_KIND_NULL) {
            unlink_member(node, kv);
        } else if (v->kind == JSON_KIND_OBJECT) {
            // A child emptied this way is kept: {"a":{"b":null}} becomes {"a":{}}.
            jsonb_strip_nulls_object(v);
        } else if (v->kind == JSON_KIND_ARRAY) {
            jsonb_strip_nulls_array(v);
        }
        kv = next;
    }
    return 0;
}

// A scalar or an empty container has depth 1, and each level adds 1 to its deepest child: [1,[2]]
// gives 1 + (1 + 1) = 3.
int32_t
json_depth(json_node* node)
{
    int32_t best = 0;
    if (node->kind == JSON_KIND_OBJECT) {
        for (json_keyval* kv = node->v.obj.first; kv != nullptr; kv = kv->next) {
            int32_t d = json_depth(kv->value);
            best = d > best ? d : best;
        }
    } else if (node->kind == JSON_KIND_ARRAY) {
        for (uint32_t i = 0; i < node->v.arr.count; i++) {
            int32_t d = json_depth(node->v.arr.items[i]);
            best = d > best ? d : best;
        }
    }
    return 1 + best;
}

// Counts direct children only; nested ones are not added, and any scalar has length 1.
int32_t
json_length(json_node* node)
{
    if (node->kind == JSON_KIND_OBJECT) {
        return (int32_t)node->v.obj.count;
    }
    if (node->kind == JSON_KIND_ARRAY) {
        return (int32_t)node->v.arr.count;
    }
    return 1;
}

// ------------------------------------------------------------ flag words

uint16_t
json_cast_flag_encode(xqenv* env, uint32_t a, uint32_t b, uint32_t c, uint32_t explicit_dialect,
                      uint32_t dialect)
{
    (void)env;
    uint32_t cf = c != 0 ? 1 : 0;
    // Without an explicit dialect, the passed one is replaced by the configured mode. Mode 0 also
    // forces the c field to 2, whatever c was.
    if (explicit_dialect != 1) {
        int32_t mode = ini_get_value2(nullptr, INI_PARA_JSON_MODE);
        dialect = (uint32_t)mode;
        if (mode == 0) {
            cf = 2;
        }
    }
    // Bit 0 holds a, bit 1 holds b, bits 2 and 3 the c field, and the dialect starts at bit 4.
    // With a = 1, b = 0, c = 1 and explicit dialect 2, the word is 1 + 4 + 32 = 37.
    uint32_t w = (a & 1) | ((b & 1) << 1) | (cf << 2) | (dialect << 4);
    return (uint16_t)w;
}

// Reverses json_cast_flag_encode: 37 gives a = 1, b = 0, c = 1 and dialect 2. Dialect 3 is
// refused, but all four outputs are already written by then.
int32_t
json_cast_flag_decode(uint32_t word, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* dialect)
{
    *a = word & 1;
    *b = (word >> 1) & 1;
    *c = (word >> 2) & 3;
    *dialect = (word >> 4) & 3;
    return *dialect == 3 ? -6803 : 0;
}

// The fields are added without masking, so mode must be below 4 and the flags 0 or 1; b = 2 would
// land in the bit of c. Mode 2 with b and d set gives 2 + 4 + 16 = 22.
uint32_t
json_create_fun_encode_flag(uint32_t mode, uint32_t b, uint32_t c, uint32_t d)
{
    return mode + 4 * b + 8 * c + 16 * d;
}

int32_t
json_create_fun_decode_flag(uint32_t word, uint32_t* mode, uint32_t* b, uint32_t* c, uint32_t* d)
{
    *mode = word & 3;
    // Two bits can hold 3, which is not a valid mode. On this error only *mode has been written.
    if (*mode > 2) {
        return JSON_ERR_PROC;
    }
    *b = (word >> 2) & 1;
    *c = (word >> 3) & 1;
    *d = (word >> 4) & 1;
    return 0;
}

}  // extern "C"
