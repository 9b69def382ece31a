// The path text from the document root to a node of a value tree ($.items[3]), as a
// JSON string node, so the server can return the paths of its selections.
#include <stdio.h>
#include <string.h>

#include "json_fun_int.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

namespace {

// True when a name can follow the dot without quotes: an ASCII letter or underscore, then letters,
// digits or underscores. An empty name, a leading digit or a byte from 0x80 up gives false, and
// jpath_get_from_lst then quotes the name: item_1 stays bare, 1item does not.
bool
bare_name(const char* key, int32_t len)
{
    if (len <= 0) {
        return false;
    }
    auto alpha = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (!alpha(key[0])) {
        return false;
    }
    for (int32_t i = 1; i < len; i++) {
        if (!alpha(key[i]) && !(key[i] >= '0' && key[i] <= '9')) {
            return false;
        }
    }
    return true;
}

// Returns 0 on success; the callers test that result before each further append, so the first
// failure stops the building.
int32_t
put(jlpca* ctx, xqstr* s, const char* text, uint32_t n)
{
    return xqstr_append_with_length(ctx->env, ctx->memobj, s, text, n);
}

// A quoted name, escaped as the path scanner reads it back: the quote, the
// backslash, the slash and control characters. The name is walked by characters
// of the database character set, so a trail byte of a multi-byte character that
// reads as one of those (0x5C under GB18030) stays as it is, inside its character.
int32_t
put_quoted(jlpca* ctx, xqstr* s, const char* key, int32_t len)
{
    int32_t rc = put(ctx, s, "\"", 1);
    // Counts the bytes right before i that need no escape and are not appended yet; they go out in
    // one piece.
    int32_t run = 0;
    // The extra round at i == len reads no character and only flushes the last run. For a"b the
    // rounds append a, then the escaped quote, then b.
    for (int32_t i = 0; rc == 0 && i <= len;) {
        uint8_t c = i < len ? (uint8_t)key[i] : 0;
        const char* esc = nullptr;
        char buf[8];
        if (i < len) {
            int32_t n = xq_mb_char_get_len_ex(key + i, (uint32_t)(len - i));
            if (n <= 0 || n > len - i) {
                n = len - i;  // a cut last character: its bytes as they are
            }
            if (n > 1) {
                run += n;
                i += n;
                continue;
            }
            switch (c) {
            case '"':
                esc = "\\\"";
                break;
            case '\\':
                esc = "\\\\";
                break;
            case '/':
                esc = "\\/";
                break;
            case '\b':
                esc = "\\b";
                break;
            case '\f':
                esc = "\\f";
                break;
            case '\n':
                esc = "\\n";
                break;
            case '\r':
                esc = "\\r";
                break;
            case '\t':
                esc = "\\t";
                break;
            default:
                if (c < 0x20) {
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    esc = buf;
                }
                break;
            }
            if (esc == nullptr) {
                run++;
                i++;
                continue;
            }
        }
        // The pending run stands before the escaped character in the name, so it has to go out
        // first.
        if (run > 0) {
            rc = put(ctx, s, key + i - run, (uint32_t)run);
            run = 0;
        }
        if (rc == 0 && esc != nullptr) {
            rc = put(ctx, s, esc, (uint32_t)strlen(esc));
        }
        i++;
    }
    return rc == 0 ? put(ctx, s, "\"", 1) : rc;
}

// Prepends one component: the child's place in its parent.
int32_t
add_component(jlpca* ctx, json_node* parent, json_node* child, jpath_comp_lst* list)
{
    jpath_comp* c = (jpath_comp*)mem_heap_alloc_low(ctx->env, ctx->heap, sizeof(jpath_comp), 0,
                                                    __FILE__, __LINE__);
    if (c == nullptr) {
        return JSON_ERR_OOM;
    }
    memset(c, 0, sizeof *c);
    if (parent->kind == JSON_KIND_ARRAY) {
        uint32_t i = 0;
        // The child is found by address, not by value, so equal elements still get their own
        // index. The cost grows with the child's place in the array.
        while (i < parent->v.arr.count && parent->v.arr.items[i] != child) {
            i++;
        }
        c->pos = i;
        // A negative key_len marks an array step for jpath_get_from_lst. Zero could not mark it,
        // since an empty member name has that length.
        c->key_len = -1;
    } else {
        json_keyval* kv = parent->v.obj.first;
        while (kv != nullptr && kv->value != child) {
            kv = kv->next;
        }
        // The key is borrowed from the tree, not copied, so the list is good only while the tree's
        // names stay in place.
        c->key = kv != nullptr ? kv->key : "";
        c->key_len = kv != nullptr ? (int32_t)kv->key_len : 0;
    }
    // json_path_gen climbs from the node to the root, so putting each step in front leaves the
    // list in root-first order.
    c->next = list->first;
    if (list->first != nullptr) {
        list->first->prev = c;
    } else {
        list->last = c;
    }
    list->first = c;
    return 0;
}

}  // namespace

extern "C" {

// Writes $ and then one piece per component: [pos] for an array step, a dot and the name for a
// member. An empty list gives $ alone. On success *out is a terminated block from ctx->memobj that
// the caller must free; on failure it stays null.
int32_t
jpath_get_from_lst(jlpca* ctx, mem_heap* heap, jpath_comp_lst* list, char** out, uint32_t* out_len)
{
    (void)heap;
    *out = nullptr;
    *out_len = 0;
    xqstr* s = xqstr_create(ctx->env, ctx->memobj, 100);
    if (s == nullptr) {
        return JSON_ERR_OOM;
    }
    int32_t rc = put(ctx, s, "$", 1);
    for (jpath_comp* c = list->first; rc == 0 && c != nullptr; c = c->next) {
        if (c->key_len < 0) {
            // The largest index, [4294967295], takes 12 characters and the terminator.
            char buf[16];
            int n = snprintf(buf, sizeof buf, "[%u]", c->pos);
            rc = put(ctx, s, buf, (uint32_t)n);
        } else {
            rc = put(ctx, s, ".", 1);
            if (rc == 0) {
                rc = bare_name(c->key, c->key_len) ? put(ctx, s, c->key, (uint32_t)c->key_len)
                                                   : put_quoted(ctx, s, c->key, c->key_len);
            }
        }
    }
    if (rc == 0) {
        char* joined = (char*)json_memobj_alloc(ctx->env, ctx->memobj, (size_t)s->len + 1);
        // The text is fetched only when its destination exists, so a single null test on all
        // covers both failures.
        char* all = joined != nullptr ? xqstr_getstr(ctx->env, ctx->memobj, s) : nullptr;
        if (all == nullptr) {
            json_memobj_free(ctx->env, ctx->memobj, joined);
            rc = JSON_ERR_OOM;
        } else {
            memcpy(joined, all, (size_t)s->len + 1);
            // The joined text may be the string's own first buffer, which xqstr_free deals with
            // below. Only a separate block is freed here.
            if (s->first == nullptr || all != s->first->buf) {
                json_memobj_free(ctx->env, ctx->memobj, all);
            }
            *out = joined;
            *out_len = s->len;
        }
    }
    xqstr_free(ctx->env, ctx->memobj, s);
    return rc;
}

// Builds the path of one node as a new string node. In {"items":[5,6]} the node 6 adds step 1,
// then items in front of it, which gives $.items[1]. The root has no parent, so its path is $.
int32_t
json_path_gen(json_node* node, jlpca* ctx, json_node** out)
{
    *out = nullptr;
    jpath_comp_lst list = {nullptr, nullptr};
    for (json_node* n = node; n->parent != nullptr; n = n->parent) {
        int32_t rc = add_component(ctx, n->parent, n, &list);
        if (rc != 0) {
            return rc;
        }
    }
    char* text = nullptr;
    uint32_t len = 0;
    int32_t rc = jpath_get_from_lst(ctx, ctx->heap, &list, &text, &len);
    if (rc != 0) {
        return rc;
    }
    json_node* s = json_mem_create(ctx, JSON_KIND_STRING);
    rc = s == nullptr ? JSON_ERR_OOM
                      : json_string_set_value_low(ctx->env, ctx->heap, s, text, len, 0, 1);
    // The text is freed whether or not the string node was made, so this comes before the test of
    // rc.
    json_memobj_free(ctx->env, ctx->memobj, text);
    if (rc != 0) {
        return rc;
    }
    *out = s;
    return 0;
}

// An empty list succeeds and leaves *out null, one cell gives a plain string node, and two or more
// give an array of strings in list order.
int32_t
json_lst_to_path_arr(jpath_res_lst* list, jlpca* ctx, json_node** out)
{
    *out = nullptr;
    if (list->count <= 0) {
        return 0;
    }
    if (list->count == 1) {
        return json_path_gen(list->first->node, ctx, out);
    }
    json_node* arr = json_mem_create(ctx, JSON_KIND_ARRAY);
    if (arr == nullptr) {
        return JSON_ERR_OOM;
    }
    // Room is made for list->count items, so the chain of cells must not be longer than that
    // count.
    int32_t rc = json_array_mem_alloc_arr(ctx, (uint32_t)list->count, arr);
    for (jpath_cell* c = list->first; rc == 0 && c != nullptr; c = c->next) {
        json_node* s = nullptr;
        rc = json_path_gen(c->node, ctx, &s);
        if (rc == 0) {
            s->parent = arr;
            arr->v.arr.items[arr->v.arr.count++] = s;
        }
    }
    if (rc != 0) {
        return rc;
    }
    *out = arr;
    return 0;
}

}  // extern "C"
