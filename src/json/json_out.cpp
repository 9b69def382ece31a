// JSON text output of a value tree: compact, pretty and indented layouts, escaping
// and unescaping of string texts, and the ASCII (\uXXXX) form.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "json_int.h"
#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/ucvt.h"
#include "xq/xqstr.h"
#include "xq/xqtime.h"

namespace {

const uint32_t kLocalBuf = 32767;

bool
layout(uint32_t format)
{
    return (format & JSON_FMT_PRETTY) != 0 || format == JSON_FMT_INDENT;
}

const char*
separator(uint32_t format)
{
    if (format & JSON_FMT_PRETTY) {
        return " : ";
    }
    return format == JSON_FMT_INDENT ? ": " : ":";
}

bool
closes_on_new_line(uint32_t format, uint32_t count)
{
    return (format & JSON_FMT_PRETTY) != 0 || (format == JSON_FMT_INDENT && count > 0);
}

int32_t
put(xqenv* env, rt_memobj* alloc, xqstr* out, const char* text, uint32_t n)
{
    return xqstr_append_with_length(env, alloc, out, text, n);
}

// Escape mode of nested strings and keys: stored decoded (text kind 0) they need
// escapes added; stored raw (text kind 1) they already carry them.
uint32_t
nested_mode(const jlpca* ctx)
{
    return ctx->text_kind == 0 ? 2 : 0;
}

}  // namespace

char
json_get_lit_escape(uint8_t c)
{
    switch (c) {
    case 8:
        return 'b';
    case 9:
        return 't';
    case 10:
        return 'n';
    case 12:
        return 'f';
    case 13:
        return 'r';
    case '"':
        return '"';
    case '\\':
        return '\\';
    default:
        return 0;
    }
}

char
ascii_value(uint32_t v)
{
    static const char kHex[] = "0123456789ABCDEF";
    return v < 16 ? kHex[v] : 0;
}

int32_t
json_out_indent(xqenv* env, rt_memobj* alloc, xqstr* out, uint32_t n)
{
    int32_t rc = put(env, alloc, out, "\n", 1);
    return rc != 0 ? rc : xqstr_append_n_const_char(env, alloc, out, ' ', n);
}

int32_t
json_string_from_value_add_escape(xqenv* env, rt_memobj* alloc, const char* text, uint32_t length,
                                  char* buf, uint32_t size, uint32_t* out_len)
{
    (void)env;
    (void)alloc;
    uint32_t o = 0;
    uint32_t i = 0;
    while (i < length) {
        int32_t n = xq_mb_char_get_len_ex(text + i, length - i);
        if (n <= 0 || (uint32_t)n > length - i) {
            return JSON_ERR_NOT_INTEGRATED;
        }
        char e = n == 1 ? json_get_lit_escape((uint8_t)text[i]) : 0;
        if (o + 2 > size && (e != 0 || o + (uint32_t)n > size)) {
            return JSON_ERR_NOT_INTEGRATED;
        }
        if (e != 0) {
            buf[o++] = '\\';
            buf[o++] = e;
        } else {
            memcpy(buf + o, text + i, (size_t)n);
            o += (uint32_t)n;
        }
        i += (uint32_t)n;
    }
    *out_len = o;
    return 0;
}

int32_t
json_string_to_value_remove_escape(xqenv* env, rt_memobj* alloc, const char* text, uint32_t length,
                                   char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    if (length == 0) {
        return 0;
    }
    if (length > UINT32_MAX - 3) {
        return JSON_ERR_OOM;
    }
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return JSON_ERR_OOM;
    }
    int32_t rc = JSON_ERR_OOM;
    char* quoted = (char*)mem_heap_alloc_low(env, heap, (size_t)length + 2, 0, __FILE__, __LINE__);
    // The context is large (its first literal chunk is inline): keep it off the stack.
    jlpca* tmp = (jlpca*)mem_heap_alloc_low(env, heap, sizeof(jlpca), 0, __FILE__, __LINE__);
    if (quoted != nullptr && tmp != nullptr) {
        quoted[0] = '"';
        memcpy(quoted + 1, text, length);
        quoted[length + 1] = '"';
        jlpca_init(env, tmp, heap, alloc, JSON_OUT_TEXT_DECODED, 1, 0, 0, 1);
        json_node* tree = nullptr;
        rc = jlpca_reinit(tmp, quoted, length + 2);
        if (rc == 0) {
            rc = json_flex(tmp, &tree);
        }
        if (rc == 0 && (tree == nullptr || tree->kind != JSON_KIND_STRING)) {
            rc = JSON_ERR_SYNTAX;
        }
        if (rc == 0 && tree->v.str.len > 0) {
            char* b = (char*)json_memobj_alloc(env, alloc, (size_t)tree->v.str.len + 1);
            if (b == nullptr) {
                rc = JSON_ERR_OOM;
            } else {
                memcpy(b, tree->v.str.text, tree->v.str.len + 1);
                *out = b;
                *out_len = tree->v.str.len;
            }
        }
        jlpca_deinit(tmp);
    }
    mem_heap_free(env, heap);
    return rc;
}

int32_t
json_string_convert_ascii(xqenv* env, rt_memobj* alloc, xqstr* out, uint32_t format,
                          const char* text, uint32_t length)
{
    (void)format;
    uint32_t cp = jlpca_code_page();
    uint64_t size = 3ull * length + 2;
    if (size > 0xFFFFFFF0u) {
        return JSON_ERR_OOM;
    }
    char* buf = (char*)json_memobj_alloc(env, alloc, size);
    if (buf == nullptr) {
        return JSON_ERR_OOM;
    }
    uint32_t o = 0;
    uint32_t i = 0;
    int32_t rc = 0;
    while (i < length) {
        int32_t n = xq_mb_char_get_len_ex(text + i, length - i);
        if (n <= 0 || (uint32_t)n > length - i) {
            // Dropping the rest of the text would lose data silently.
            rc = JSON_ERR_NOT_INTEGRATED;
            break;
        }
        if (n == 1) {
            buf[o++] = text[i++];
            continue;
        }
        uint8_t units[16];
        uint64_t written = 0;
        if (cp == 0 ||
            xq_LocalToUtf16(text + i, (uint64_t)n, (pg_encoding)cp, units, sizeof units, nullptr,
                            nullptr, &written) != 0 ||
            written == 0 || written % 2 != 0) {
            rc = JSON_ERR_SYNTAX;
            break;
        }
        for (uint64_t k = 0; k < written; k += 2) {
            uint32_t u = cpu_read_2bytes(units + k);
            buf[o++] = '\\';
            buf[o++] = 'u';
            buf[o++] = ascii_value(u >> 12 & 15);
            buf[o++] = ascii_value(u >> 8 & 15);
            buf[o++] = ascii_value(u >> 4 & 15);
            buf[o++] = ascii_value(u & 15);
        }
        i += (uint32_t)n;
    }
    if (rc == 0) {
        rc = put(env, alloc, out, buf, o);
    }
    json_memobj_free(env, alloc, buf);
    return rc;
}

int32_t
json_string_convert(xqenv* env, rt_memobj* alloc, xqstr* out, uint32_t format, const char* text,
                    uint32_t length, uint32_t quote, uint32_t esc_mode)
{
    int32_t rc;
    if (length == 0) {
        return quote ? put(env, alloc, out, "\"\"", 2) : 0;
    }
    if (quote && (rc = put(env, alloc, out, "\"", 1)) != 0) {
        return rc;
    }
    char local[kLocalBuf];
    char* owned = nullptr;
    const char* t = text;
    uint32_t n = length;
    rc = 0;
    if (esc_mode == 2) {
        uint64_t size = 2ull * length;
        char* buf = local;
        if (size > kLocalBuf) {
            if (size > 0xFFFFFFF0u) {
                return JSON_ERR_OOM;
            }
            buf = owned = (char*)json_memobj_alloc(env, alloc, size);
            if (buf == nullptr) {
                return JSON_ERR_OOM;
            }
        }
        rc = json_string_from_value_add_escape(env, alloc, text, length, buf, (uint32_t)size, &n);
        t = buf;
    } else if (esc_mode == 1) {
        rc = json_string_to_value_remove_escape(env, alloc, text, length, &owned, &n);
        t = owned;
    }
    if (rc == 0 && n > 0) {
        rc = (format & JSON_FMT_ASCII) ? json_string_convert_ascii(env, alloc, out, format, t, n)
                                       : put(env, alloc, out, t, n);
    }
    json_memobj_free(env, alloc, owned);
    if (rc == 0 && quote) {
        rc = put(env, alloc, out, "\"", 1);
    }
    return rc;
}

int32_t
json_scalar_to_string(xqenv* env, rt_memobj* alloc, xqstr* out, json_node* node, uint32_t format)
{
    char buf[XQTIME_TEXT_MAX + 2];
    switch (node->kind) {
    case JSON_KIND_INT64: {
        int n = snprintf(buf, sizeof buf, "%" PRId64, node->v.i64);
        return put(env, alloc, out, buf, (uint32_t)n);
    }
    case JSON_KIND_DECIMAL:
    case JSON_KIND_STRING:
        if (format & JSON_FMT_ASCII) {
            return json_string_convert_ascii(env, alloc, out, format, node->v.str.text,
                                             node->v.str.len);
        }
        return put(env, alloc, out, node->v.str.text, node->v.str.len);
    case JSON_KIND_BOOL:
        return node->v.b ? put(env, alloc, out, "true", 4) : put(env, alloc, out, "false", 5);
    case JSON_KIND_NULL:
        return put(env, alloc, out, "null", 4);
    case JSON_KIND_DATETIME:
    case JSON_KIND_DATETIME2: {
        xqtime t;
        memset(&t, 0, sizeof t);
        static_assert(sizeof node->v.dt >= 13, "a date-time record fits the node");
        memcpy(&t, node->v.dt, sizeof t < sizeof node->v.dt ? sizeof t : sizeof node->v.dt);
        buf[0] = '"';
        xqtime_to_char(env, &t, 16, node->kind == JSON_KIND_DATETIME ? 8192 : 6, buf + 1);
        size_t n = strlen(buf);
        buf[n] = '"';
        return put(env, alloc, out, buf, (uint32_t)n + 1);
    }
    default:
        return JSON_ERR_SYNTAX;
    }
}

int32_t
json_object_to_string(jlpca* ctx, rt_memobj* alloc, xqstr* out, json_node* node, uint32_t format,
                      uint32_t level)
{
    xqenv* env = ctx->env;
    int32_t rc = put(env, alloc, out, "{", 1);
    const char* sep = separator(format);
    uint32_t seplen = (uint32_t)strlen(sep);
    uint32_t mode = nested_mode(ctx);
    for (json_keyval* kv = node->v.obj.first; kv != nullptr && rc == 0; kv = kv->next) {
        if (kv != node->v.obj.first && (rc = put(env, alloc, out, ",", 1)) != 0) {
            break;
        }
        if (layout(format) && (rc = json_out_indent(env, alloc, out, 2 * (level + 1))) != 0) {
            break;
        }
        if ((rc = json_string_convert(env, alloc, out, format, kv->key, kv->key_len, 1, mode)) !=
                0 ||
            (rc = put(env, alloc, out, sep, seplen)) != 0) {
            break;
        }
        json_node* v = kv->value;
        uint32_t nl = (format & JSON_FMT_PRETTY) && v != nullptr &&
                      (v->kind == JSON_KIND_OBJECT || v->kind == JSON_KIND_ARRAY);
        rc = v == nullptr ? JSON_ERR_PROC
                          : json_to_string(ctx, alloc, out, v, format, level + 1, nl, mode);
    }
    if (rc == 0 && closes_on_new_line(format, node->v.obj.count)) {
        rc = json_out_indent(env, alloc, out, 2 * level);
    }
    return rc != 0 ? rc : put(env, alloc, out, "}", 1);
}

int32_t
json_array_items_to_string(jlpca* ctx, rt_memobj* alloc, xqstr* out, json_node* arr,
                           uint32_t format, uint32_t level, uint32_t newline, uint32_t esc_mode)
{
    int32_t rc = 0;
    for (uint32_t i = 0; i < arr->v.arr.count && rc == 0; i++) {
        if (i > 0 && (rc = put(ctx->env, alloc, out, ",", 1)) != 0) {
            break;
        }
        json_node* e = arr->v.arr.items[i];
        rc = e == nullptr ? JSON_ERR_PROC
                          : json_to_string(ctx, alloc, out, e, format, level, newline, esc_mode);
    }
    return rc;
}

int32_t
json_array_to_string(jlpca* ctx, rt_memobj* alloc, xqstr* out, json_node* node, uint32_t format,
                     uint32_t level)
{
    int32_t rc = put(ctx->env, alloc, out, "[", 1);
    if (rc == 0) {
        rc = json_array_items_to_string(ctx, alloc, out, node, format, level + 1, 1,
                                        nested_mode(ctx));
    }
    if (rc == 0 && closes_on_new_line(format, node->v.arr.count)) {
        rc = json_out_indent(ctx->env, alloc, out, 2 * level);
    }
    return rc != 0 ? rc : put(ctx->env, alloc, out, "]", 1);
}

int32_t
json_to_string(jlpca* ctx, rt_memobj* alloc, xqstr* out, json_node* node, uint32_t format,
               uint32_t level, uint32_t newline, uint32_t esc_mode)
{
    int32_t rc;
    if (newline && layout(format) && (rc = json_out_indent(ctx->env, alloc, out, 2 * level)) != 0) {
        return rc;
    }
    switch (node->kind) {
    case JSON_KIND_OBJECT:
        return json_object_to_string(ctx, alloc, out, node, format, level);
    case JSON_KIND_ARRAY:
        return json_array_to_string(ctx, alloc, out, node, format, level);
    case JSON_KIND_STRING: {
        uint32_t mode;
        if (!node->v.str.escaped) {
            mode = 0;
        } else if (ctx->text_kind == 1) {
            mode = esc_mode == 2 ? 0 : esc_mode;
        } else {
            mode = esc_mode == 1 ? 0 : esc_mode;
        }
        return json_string_convert(ctx->env, alloc, out, format, node->v.str.text, node->v.str.len,
                                   esc_mode != 1, mode);
    }
    default:
        return json_scalar_to_string(ctx->env, alloc, out, node, format);
    }
}
