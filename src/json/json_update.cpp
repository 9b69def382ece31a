// Changing one value of a document by path: pg text-array paths ({a,0,b}) for
// jsonb_set-style updates, compiled paths for the mysql-style set, insert and
// replace with their wrap-or-descend rule, and removal by one key or position.
#include <string.h>
#include <strings.h>

#include "json_fun_int.h"
#include "xq/mbs.h"
#include "xq/xdec.h"

namespace {

constexpr uint32_t kSetReplace = 1;
constexpr uint32_t kSetSet = 2;
constexpr uint32_t kSetInsert = 3;

bool
changes_existing(uint32_t mode)
{
    return mode == kSetReplace || mode == kSetSet;
}

bool
creates_missing(uint32_t mode)
{
    return mode == kSetSet || mode == kSetInsert;
}

bool
is_container(const json_node* n)
{
    return n->kind == JSON_KIND_OBJECT || n->kind == JSON_KIND_ARRAY;
}

json_keyval*
find_last_member(json_node* obj, const char* key, uint32_t len)
{
    for (json_keyval* kv = obj->v.obj.last; kv != nullptr; kv = kv->prev) {
        if (json_object_keyval_name_equal(kv->key, kv->key_len, key, len)) {
            return kv;
        }
    }
    return nullptr;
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

void
remove_item(json_node* arr, uint32_t i)
{
    uint32_t n = arr->v.arr.count;
    memmove(arr->v.arr.items + i, arr->v.arr.items + i + 1, (n - i - 1) * sizeof(json_node*));
    arr->v.arr.count = n - 1;
}

void
store(json_node** slot, json_node* parent, json_node* value)
{
    *slot = value;
    value->parent = parent;
}

// Outcome of one step of the set walk.
enum class Walk { Next, Done };

struct SetWalk {
    jlpca* ctx;
    jpath_expr* path;
    json_node* value;
    uint32_t mode;
    json_node* cur;
    jpath_step* step;  // the step handled last; the walk continues after it
};

// The wrap-or-descend rule for the slot holding S, after w->step was handled.
int32_t
set_with_array_path(SetWalk* w, json_node** slot, json_node* parent, Walk* res)
{
    for (;;) {
        jpath_step* nx = w->step->next;
        if (nx == nullptr) {
            *res = Walk::Done;
            return 0;
        }
        json_node* s = *slot;
        if (nx->kind != JPATH_STEP_INDEX || s->kind == JSON_KIND_ARRAY) {
            break;
        }
        if (jsonb_set_is_multi(nx)) {
            return JSON_ERR_PROC;
        }
        if (nx->next == nullptr) {
            *res = Walk::Done;
            if (nx->first_index != 0) {
                if (!creates_missing(w->mode)) {
                    return 0;
                }
                json_node* arr = nullptr;
                int32_t rc = json_wrapper_to_array(w->ctx, s, 2, 0, &arr);
                if (rc == 0) {
                    rc = json_array_append_with_nth(w->ctx, w->value, arr, 2, 1);
                }
                if (rc != 0) {
                    return rc;
                }
                store(slot, parent, arr);
            } else if (changes_existing(w->mode)) {
                store(slot, parent, w->value);
            }
            return 0;
        }
        if (nx->first_index != 0) {
            break;
        }
        w->step = nx;  // S stands for its own element 0
    }
    w->cur = *slot;
    *res = Walk::Next;
    return 0;
}

int32_t
set_object_step(SetWalk* w, Walk* res)
{
    json_node* obj = w->cur;
    jpath_step* st = w->step;
    bool last = st->next == nullptr;
    *res = Walk::Done;
    if (st->kind == JPATH_STEP_INDEX) {
        if (st->first_index == 0) {
            *res = Walk::Next;  // an object is its own element 0
        }
        return 0;
    }
    if (st->kind != JPATH_STEP_MEMBER) {
        return 0;
    }
    json_keyval* kv = find_last_member(obj, st->name, st->name_len);
    if (kv != nullptr) {
        if (last) {
            if (changes_existing(w->mode)) {
                store(&kv->value, obj, w->value);
            }
            return 0;
        }
        if (w->path->syntax == 1) {
            w->cur = kv->value;
            *res = Walk::Next;
            return 0;
        }
        return set_with_array_path(w, &kv->value, obj, res);
    }
    if (last && creates_missing(w->mode)) {
        int32_t rc = json_object_add_keyval(w->ctx, obj, st->name, st->name_len, &kv);
        if (rc != 0) {
            return rc;
        }
        store(&kv->value, obj, w->value);
    }
    return 0;
}

int32_t
set_array_step(SetWalk* w, Walk* res)
{
    json_node* arr = w->cur;
    jpath_step* st = w->step;
    bool last = st->next == nullptr;
    *res = Walk::Done;
    int64_t pos;
    if (w->path->syntax == 1) {
        int64_t v = 0;
        if (st->name_len == 0 || str2int64(w->ctx->env, st->name, st->name_len, &v) != 0 ||
            v < INT32_MIN || v > INT32_MAX) {
            return JSON_ERR_NOT_INTEGER;
        }
        pos = v < 0 ? v + arr->v.arr.count : v;
    } else {
        if (st->kind != JPATH_STEP_INDEX) {
            return 0;
        }
        pos = st->first_index;
    }
    if (pos < 0 || pos >= (int64_t)arr->v.arr.count) {
        if (last && creates_missing(w->mode)) {
            return json_array_append_with_nth(w->ctx, w->value, arr,
                                              arr->v.arr.count + 1 + w->ctx->array_spare,
                                              arr->v.arr.count);
        }
        return 0;
    }
    json_node** slot = &arr->v.arr.items[pos];
    if (last) {
        if (changes_existing(w->mode)) {
            store(slot, arr, w->value);
        }
        return 0;
    }
    if (w->path->syntax == 1) {
        w->cur = *slot;
        *res = Walk::Next;
        return 0;
    }
    return set_with_array_path(w, slot, arr, res);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- text arrays

int32_t
jpath_array_isspace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// One element of a text array, read by characters of the database character set:
// a trail byte of a multi-byte character that reads as a backslash, a quote, a
// brace or a comma (0x5C, 0x7B, 0x7D under GB18030) belongs to its character.
int32_t
jpath_array_element(char* text, uint32_t* pos, char** elem, uint32_t* len, uint32_t* quoted,
                    uint32_t* last)
{
    uint32_t r = *pos;
    while (jpath_array_isspace(text[r])) {
        r++;
    }
    const uint32_t end = r + (uint32_t)strlen(text + r);
    uint32_t start = r;
    uint32_t w = start;
    uint32_t keep = start;  // end of the element without trailing blanks
    bool in_quotes = false;
    bool closed = false;  // a quoted part has ended
    *quoted = 0;
    for (;;) {
        char c = text[r];
        if (c == '\0') {
            return JPATH_ERR_SYNTAX;
        }
        int32_t n = xq_mb_char_get_len_ex(text + r, end - r);
        if (n <= 0 || (uint32_t)n > end - r) {
            return JPATH_ERR_SYNTAX;  // a character cut by the end of the text
        }
        if (n > 1) {
            if (closed) {
                return JPATH_ERR_SYNTAX;
            }
            memmove(text + w, text + r, (size_t)n);
            w += (uint32_t)n;
            r += (uint32_t)n;
            keep = w;
            continue;
        }
        if (c == '\\') {
            int32_t m = r + 1 < end ? xq_mb_char_get_len_ex(text + r + 1, end - r - 1) : -1;
            if (closed || m <= 0 || (uint32_t)m > end - r - 1) {
                return JPATH_ERR_SYNTAX;
            }
            memmove(text + w, text + r + 1, (size_t)m);
            w += (uint32_t)m;
            r += 1 + (uint32_t)m;
            keep = w;
            *quoted = 1;
            continue;
        }
        if (in_quotes) {
            if (c == '"') {
                in_quotes = false;
                closed = true;
            } else {
                text[w++] = c;
                keep = w;
            }
            r++;
            continue;
        }
        if (c == '"') {
            if (w != start || *quoted) {
                return JPATH_ERR_SYNTAX;
            }
            in_quotes = true;
            *quoted = 1;
            r++;
            continue;
        }
        if (c == '{') {
            return JPATH_ERR_SYNTAX;
        }
        if (c == ',' || c == '}') {
            *last = c == '}';
            r++;
            break;
        }
        if (closed && !jpath_array_isspace(c)) {
            return JPATH_ERR_SYNTAX;
        }
        if (!closed) {
            text[w++] = c;
            if (!jpath_array_isspace(c)) {
                keep = w;
            }
        }
        r++;
    }
    *elem = text + start;
    *len = keep - start;
    *pos = r;
    return 0;
}

int32_t
jpath_parse_pg_array(xqenv* env, mem_heap* heap, jpath_expr* path, char* text)
{
    if (path->syntax != 1 || text == nullptr) {
        return JPATH_ERR_SYNTAX;
    }
    uint32_t pos = 0;
    while (jpath_array_isspace(text[pos])) {
        pos++;
    }
    if (text[pos] != '{') {
        return JPATH_ERR_SYNTAX;
    }
    pos++;
    uint32_t probe = pos;
    while (jpath_array_isspace(text[probe])) {
        probe++;
    }
    if (text[probe] == '}') {
        pos = probe + 1;
    } else {
        uint32_t last = 0;
        while (!last) {
            char* elem = nullptr;
            uint32_t len = 0;
            uint32_t quoted = 0;
            int32_t rc = jpath_array_element(text, &pos, &elem, &len, &quoted, &last);
            if (rc != 0) {
                return rc;
            }
            if (!quoted && (len == 0 || (len == 4 && strncasecmp(elem, "null", 4) == 0))) {
                return JPATH_ERR_SYNTAX;
            }
            rc = jpath_add_filter_low(env, heap, path, elem, len, JPATH_STEP_MEMBER);
            if (rc != 0) {
                return rc;
            }
        }
    }
    while (jpath_array_isspace(text[pos])) {
        pos++;
    }
    return text[pos] == '\0' ? 0 : JPATH_ERR_SYNTAX;
}

// ---------------------------------------------------------------- set by path

int32_t
jsonb_set_is_multi(const jpath_step* step)
{
    return step->kind == JPATH_STEP_ALL || step->kind == JPATH_STEP_WILDCARD || step->multi;
}

int32_t
jsonb_set_with_path(xqenv* env, json_node* doc, json_node* value, jpath_expr* path, jlpca* ctx,
                    char** out, uint32_t* out_len)
{
    (void)env;
    *out = nullptr;
    *out_len = 0;
    if (path->syntax == 1 && !is_container(doc)) {
        return JSON_ERR_SCALAR_PATH;
    }
    json_node* root = doc;
    SetWalk w = {ctx, path, value, ctx->set_mode, doc, nullptr};
    int32_t rc = 0;
    for (jpath_step* st = path->step_first; st != nullptr; st = w.step->next) {
        w.step = st;
        Walk res = Walk::Done;
        if (path->syntax == 2 && jsonb_set_is_multi(st)) {
            return JSON_ERR_PROC;
        }
        if (st->kind == JPATH_STEP_ROOT) {
            if (st->next == nullptr) {
                if (changes_existing(w.mode)) {
                    root = value;
                    value->parent = nullptr;
                }
                break;
            }
            rc = set_with_array_path(&w, &root, nullptr, &res);
        } else if (w.cur->kind == JSON_KIND_OBJECT) {
            rc = set_object_step(&w, &res);
        } else if (w.cur->kind == JSON_KIND_ARRAY) {
            rc = set_array_step(&w, &res);
        }
        if (rc != 0) {
            return rc;
        }
        if (res == Walk::Done) {
            break;
        }
    }
    return json_to_jsonb_data(ctx, ctx->memobj, root, out, out_len);
}

// ---------------------------------------------------------------- removal

int32_t
jsonb_remove_object_with_path_element(json_node* obj, jpath_step* step)
{
    if (step->kind == JPATH_STEP_INDEX) {
        return JSON_ERR_NOT_ARRAY;
    }
    if (step->kind == JPATH_STEP_MEMBER) {
        json_keyval* kv = find_last_member(obj, step->name, step->name_len);
        if (kv != nullptr) {
            unlink_member(obj, kv);
        }
    }
    return 0;
}

int32_t
jsonb_remove_array_element_with_path(json_node* arr, jpath_step* step)
{
    int64_t i = step->first_index;
    if (i < 0) {
        i += arr->v.arr.count;
    }
    if (i >= 0 && i < (int64_t)arr->v.arr.count) {
        remove_item(arr, (uint32_t)i);
    }
    return 0;
}

int32_t
jsonb_remove_array_element_with_str(json_node* arr, const char* text, uint32_t len)
{
    uint32_t keep = 0;
    for (uint32_t i = 0; i < arr->v.arr.count; i++) {
        json_node* e = arr->v.arr.items[i];
        bool same = e->kind == JSON_KIND_STRING && e->v.str.len == len &&
                    (len == 0 || memcmp(e->v.str.text, text, len) == 0);
        if (!same) {
            arr->v.arr.items[keep++] = e;
        }
    }
    arr->v.arr.count = keep;
    return 0;
}

int32_t
jsonb_remove_with_path(json_node* doc, jpath_expr* path, jlpca* ctx, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    jpath_step* st = path->step_first;
    if (st != nullptr && st->kind == JPATH_STEP_ROOT) {
        st = st->next;
    }
    int32_t rc = 0;
    // A scalar document has nothing to remove and comes back as it is.
    if (st != nullptr && doc->kind == JSON_KIND_OBJECT) {
        rc = jsonb_remove_object_with_path_element(doc, st);
    } else if (st != nullptr && doc->kind == JSON_KIND_ARRAY) {
        if (st->kind == JPATH_STEP_INDEX) {
            rc = jsonb_remove_array_element_with_path(doc, st);
        } else if (st->kind == JPATH_STEP_MEMBER) {
            rc = jsonb_remove_array_element_with_str(doc, st->name, st->name_len);
        }
    }
    if (rc != 0) {
        return rc;
    }
    return json_to_jsonb_data(ctx, ctx->memobj, doc, out, out_len);
}

}  // extern "C"
