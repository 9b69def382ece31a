// JSON text output of a value tree: compact, pretty and indented layouts, escaping
// and unescaping of string texts, and the ASCII (\uXXXX) form.
#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

#include "json_int.h"
#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/ucvt.h"
#include "xq/xqstr.h"
#include "xq/xqtime.h"

namespace {

// Writes JSON as text in two ways. The first walks a finished value tree: json_to_string
// dispatches on node kind, containers recurse back into it with a deeper level, and pieces are
// appended to an xqstr, with the format choosing the layout and the escape mode telling whether
// string texts gain, lose or keep escapes. The second, json_text_sink, builds compact text in one
// growing buffer while tokens arrive: open, key, scalar and attach calls add to it, close ends a
// container and finish copies the result out. Both report failure through a nonzero int32_t, and
// output may then be partly written.
const uint32_t kLocalBuf = 32767;

// Decides whether members and items go on lines of their own. PRETTY is tested as a flag and may
// be combined with others, while INDENT counts only when it is the whole format value.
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

// With PRETTY even an empty container closes on a new line; with INDENT an empty one stays
// together as {} or [].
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

// Returns the letter that follows the backslash in a two-character escape, or 0 when the byte has
// none. The callers use 0 as "copy unchanged", so it must never become a valid letter.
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

// Maps a value from 0 to 15 to its upper-case hex digit. Larger values give a zero byte, so
// callers mask to four bits first.
char
ascii_value(uint32_t v)
{
    static const char kHex[] = "0123456789ABCDEF";
    return v < 16 ? kHex[v] : 0;
}

// Starts a new line and fills it with n blanks. n is a column, not a nesting level: callers pass
// twice the level.
int32_t
json_out_indent(xqenv* env, rt_memobj* alloc, xqstr* out, uint32_t n)
{
    int32_t rc = put(env, alloc, out, "\n", 1);
    return rc != 0 ? rc : xqstr_append_n_const_char(env, alloc, out, ' ', n);
}

// Walks the text one character at a time and writes the escaped form to a buffer the caller owns;
// no terminator is added. The callers here give a buffer of twice the text length, since at worst
// each byte turns into two. An incomplete or invalid character ends the work with an error, and
// out_len is then left unset.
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
        // Only single-byte characters are looked up. In encodings such as GBK the second byte of a
        // character can equal a backslash, and escaping it would break the character apart.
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

// Decodes escapes by putting quotes around the text and running the regular JSON parser over it,
// so the decoding rules live in one place. The result is a block from alloc that the caller must
// free. An empty text, or one that decodes to nothing, succeeds with a null pointer and length 0.
int32_t
json_string_to_value_remove_escape(xqenv* env, rt_memobj* alloc, const char* text, uint32_t length,
                                   char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    if (length == 0) {
        return 0;
    }
    // The length handed to the parser is length + 2 in 32 bits; without this bound it could wrap
    // to a tiny value.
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
        // The wrapped text has to parse to exactly one string node; anything else means the input
        // was not the inside of a string literal.
        if (rc == 0 && (tree == nullptr || tree->kind != JSON_KIND_STRING)) {
            rc = JSON_ERR_SYNTAX;
        }
        if (rc == 0 && tree->v.str.len > 0) {
            // The node's text belongs to the temporary parse, so it is copied to alloc before the
            // heap goes away. The extra byte carries the terminator along.
            char* b = (char*)json_memobj_alloc(env, alloc, (size_t)tree->v.str.len + 1);
            if (b == nullptr) {
                rc = JSON_ERR_OOM;
            } else {
                memcpy(b, tree->v.str.text, tree->v.str.len + 1);
                *out = b;
                *out_len = tree->v.str.len;
            }
        }
        // The context itself lives in the heap, so it has to be shut down before the heap is
        // freed.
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
    // Three output bytes per input byte are enough: a two-byte character becomes one group of 6,
    // and a four-byte character becomes at most a surrogate pair of 12.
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
        // The code page matters only once a multi-byte character turns up, so plain ASCII text
        // passes even when it is 0. An odd byte count cannot be whole UTF-16 units and is refused.
        if (cp == 0 ||
            xq_LocalToUtf16(text + i, (uint64_t)n, (pg_encoding)cp, units, sizeof units, nullptr,
                            nullptr, &written) != 0 ||
            written == 0 || written % 2 != 0) {
            rc = JSON_ERR_SYNTAX;
            break;
        }
        // Prints each unit from its highest four bits down: 0x4E2D gives the digits 4, E, 2, D. A
        // character outside the basic plane takes two rounds, one per surrogate.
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

// Writes one string text, with quotes if asked. Mode 2 adds escapes, mode 1 removes them, and mode
// 0 takes the text as it stands. The ASCII conversion runs after that step, so the backslashes it
// produces are not escaped a second time.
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
    // Escaping can double the length, so texts up to 16383 bytes fit the stack buffer (2 * 16383 =
    // 32766) and longer ones take a block from alloc.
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
        // The decoded text arrives in owned and is released below with the same call as the block
        // of mode 2.
        rc = json_string_to_value_remove_escape(env, alloc, text, length, &owned, &n);
        t = owned;
    }
    // Removing escapes may leave nothing; then t is null and only the quotes are written.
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

// Writes a value that has no children. String text goes out bare, without quotes or escape
// handling; json_to_string therefore handles string nodes itself and sends only the other kinds
// here.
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
        // Copies the smaller of the two sizes, so neither the node's record nor the local is
        // overrun; the memset leaves any remainder zero.
        memcpy(&t, node->v.dt, sizeof t < sizeof node->v.dt ? sizeof t : sizeof node->v.dt);
        buf[0] = '"';
        xqtime_to_char(env, &t, 16, node->kind == JSON_KIND_DATETIME ? 8192 : 6, buf + 1);
        // The length already includes the opening quote at buf[0]. The closing quote replaces the
        // terminator, hence n + 1 bytes and no further use of buf as a C string.
        size_t n = strlen(buf);
        buf[n] = '"';
        return put(env, alloc, out, buf, (uint32_t)n + 1);
    }
    default:
        return JSON_ERR_SYNTAX;
    }
}

// Writes an object whose own brace stands at level, members one level deeper. In PRETTY,
// {"a":{"b":1}} at level 0 puts "a" at column 2, the inner brace on its own line at column 2, "b"
// at column 4 and the inner closing brace at column 2 again.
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
        // Only PRETTY moves a container value below its key; scalars, and every value in the other
        // formats, follow the separator on the same line.
        uint32_t nl = (format & JSON_FMT_PRETTY) && v != nullptr &&
                      (v->kind == JSON_KIND_OBJECT || v->kind == JSON_KIND_ARRAY);
        // A member without a value node is a broken tree, not a JSON null, which has a node of its
        // own kind.
        rc = v == nullptr ? JSON_ERR_PROC
                          : json_to_string(ctx, alloc, out, v, format, level + 1, nl, mode);
    }
    if (rc == 0 && closes_on_new_line(format, node->v.obj.count)) {
        rc = json_out_indent(env, alloc, out, 2 * level);
    }
    return rc != 0 ? rc : put(env, alloc, out, "}", 1);
}

// Writes the items with commas but without brackets. The caller chooses the level, the line breaks
// and the escape mode, which is how json_array_to_string puts its items one level deeper.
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

// Entry point of the recursion for every node kind. newline asks for a line break and indent
// before the value and has effect only in the layout formats. esc_mode is the wish of the caller;
// for strings it is adjusted to how the context stores its texts.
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
    // A text without escapes needs no conversion. A raw text (kind 1) already carries its escapes,
    // so a wish to add them becomes 0; a decoded text has none left, so a wish to remove them
    // becomes 0. Either step done twice would change the value. Mode 1 asks for the plain text and
    // so also drops the quotes.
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

// ---------------------------------------------------------------- streaming writer
//
// Compact text written while the text is parsed, without a tree: the loader's road
// for JSON text columns, where the tree cost several times the text in memory.
// Every value goes out in its final form as it arrives, a comma behind each member
// that the container's close overwrites. Only where repeated keys matter are the
// keys of the open objects kept (decoded, as the tree compares them), and an object
// that repeats a key under replacement is rewritten at its close.

namespace {

// One key of an open object, kept only when keys are tracked. Positions are offsets, not pointers,
// because the buffers behind them move when they grow.
struct TextMember {
    uint32_t key_off;  // the decoded key in the key store
    uint32_t key_len;
    uint32_t hash;
    uint32_t first;  // the member it repeats, or kNoMember
    uint32_t out_key;  // its text: the quoted key from here, the value from out_val
    uint32_t out_val;
    uint32_t out_end;  // up to the comma behind it
};

// State of one open container: how many members and key bytes existed when it opened. Closing it
// cuts both stores back to these marks, so they hold only the keys of containers still open.
struct TextFrame {
    uint32_t member_start;
    uint32_t key_start;
    uint32_t repeats;  // a member repeats a key (replacement)
};

// Cannot clash with a real index, since json_text_sink_key limits the member store to about half
// the 32-bit range.
const uint32_t kNoMember = 0xFFFFFFFFu;
const uint32_t kFramesInline = 64;
// The longest text written: the result's length is a 32-bit count.
const uint64_t kTextMax = 0xFFFFFFF0u;

}  // namespace

// State of one streaming write. Inside a container each member is a key call (objects only), then
// its value, then attach; close ends the container, and the parent's attach follows. The sink owns
// buf, members, keys and any frames block outside inline_frames, and borrows ctx, which must
// outlive it.
struct json_text_sink {
    jlpca* ctx;
    char* buf;
    uint64_t len;
    uint64_t cap;
    uint32_t track;  // keys are compared: refused or replaced repeats
    uint32_t depth;  // open containers
    // Points to inline_frames until nesting goes past kFramesInline, then to a malloc block. The
    // two cases must be told apart before freeing.
    TextFrame* frames;
    uint32_t n_frames;
    uint32_t cap_frames;
    TextMember* members;
    uint32_t n_members;
    uint64_t members_cap;  // in bytes
    // Key bytes one after another without terminators; TextMember holds offset and length.
    char* keys;
    uint64_t keys_len;
    uint64_t keys_cap;
    // Set when escaping a text failed, so the caller can tell this from errors that are final.
    int32_t fallback;
    mem_heap_top mark;  // token texts above this are dropped once written
    uint32_t lit_count;
    TextFrame inline_frames[kFramesInline];
};

namespace {

// Makes room for need bytes by doubling from the current size, or from first for an empty block.
// first must not be 0 or the loop would not end. The last step is cut to limit, which is still
// enough because need was checked against it. On failure the old block and its size stay valid.
int32_t
text_grow(void** p, uint64_t* cap, uint64_t need, uint64_t first, uint64_t limit)
{
    if (need <= *cap) {
        return 0;
    }
    if (need > limit) {
        return JSON_ERR_OOM;
    }
    uint64_t ncap = *cap == 0 ? first : *cap * 2;
    while (ncap < need) {
        ncap *= 2;
    }
    if (ncap > limit) {
        ncap = limit;
    }
    void* n = realloc(*p, (size_t)ncap);
    if (n == nullptr) {
        return JSON_ERR_OOM;
    }
    *p = n;
    *cap = ncap;
    return 0;
}

// Ensures room for more bytes behind len. The buffer may move, so pointers from text_at must be
// taken after this call. For an input of 1600 bytes the first block is 1600 + 100 + 64 = 1764
// bytes.
inline int32_t
text_reserve(json_text_sink* s, uint64_t more)
{
    if (s->len + more <= s->cap) {
        return 0;
    }
    // The text bounds its compact form closely (blanks go, a few quotes come), so
    // the first block is sized from it and growth stays rare.
    return text_grow((void**)&s->buf, &s->cap, s->len + more,
                     (uint64_t)s->ctx->input_len + (s->ctx->input_len >> 4) + 64, kTextMax);
}

inline char*
text_at(json_text_sink* s)
{
    return s->buf + s->len;
}

// A quoted text, escaped (mode 2) or as it stands (mode 0); an empty text is two
// quotes in both.
int32_t
text_quoted(json_text_sink* s, const char* text, uint32_t n, uint32_t mode)
{
    uint64_t room = mode == 2 ? 2ull * n : n;
    if (room > 0xFFFFFFF0u) {
        return JSON_ERR_OOM;
    }
    // Reserves the worst case plus two quotes; len later grows only by what was really written.
    int32_t rc = text_reserve(s, room + 2);
    if (rc != 0) {
        return rc;
    }
    char* o = text_at(s);
    *o++ = '"';
    uint32_t w = n;
    if (n > 0 && mode == 2) {
        rc =
            json_string_from_value_add_escape(s->ctx->env, nullptr, text, n, o, (uint32_t)room, &w);
        if (rc != 0) {
            // Only a whole parse tells whether the tree road reaches this fault.
            s->fallback = 1;
            return rc;
        }
    } else if (n > 0) {
        memcpy(o, text, n);
    }
    o[w] = '"';
    s->len += (uint64_t)w + 2;
    return 0;
}

// 32-bit FNV-1a over the key bytes. It only sorts out unequal keys quickly; equal hashes still go
// through a name comparison.
uint32_t
key_hash(const char* key, uint32_t len)
{
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < len; i++) {
        h = (h ^ (uint8_t)key[i]) * 16777619u;
    }
    return h;
}

// The object being closed, rewritten with each repeated key in its first place
// holding its last value.
int32_t
text_resolve(json_text_sink* s, const TextFrame* f)
{
    TextMember* m = s->members + f->member_start;
    uint32_t n = s->n_members - f->member_start;
    // The hash of each first member, no longer wanted, comes to hold its last repeat.
    for (uint32_t i = 0; i < n; i++) {
        if (m[i].first == kNoMember) {
            m[i].hash = i;
        }
    }
    // Runs upward, so with several repeats the latest index stays. Each repeat names the first
    // occurrence directly, never another repeat, so one step is enough.
    for (uint32_t i = 0; i < n; i++) {
        if (m[i].first != kNoMember) {
            m[m[i].first - f->member_start].hash = i;
        }
    }
    uint64_t start = m[0].out_key;
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (m[i].first == kNoMember) {
            const TextMember& v = m[m[i].hash];
            // Key text including its colon, the value text, and one byte for the comma.
            total += (uint64_t)(m[i].out_val - m[i].out_key) + (v.out_end - v.out_val) + 1;
        }
    }
    // Done before the copying starts, as it may move buf; the members' offsets stay right.
    int32_t rc = text_reserve(s, total);
    if (rc != 0) {
        return rc;
    }
    m = s->members + f->member_start;
    char* o = text_at(s);
    for (uint32_t i = 0; i < n; i++) {
        if (m[i].first == kNoMember) {
            const TextMember& v = m[m[i].hash];
            memcpy(o, s->buf + m[i].out_key, m[i].out_val - m[i].out_key);
            o += m[i].out_val - m[i].out_key;
            memcpy(o, s->buf + v.out_val, v.out_end - v.out_val);
            o += v.out_end - v.out_val;
            *o++ = ',';
        }
    }
    memmove(s->buf + start, text_at(s), (size_t)total);
    s->len = start + total;
    return 0;
}

}  // namespace

extern "C" {

// The sink reads its duplicate-key settings once here, so later changes to them in ctx do not
// alter whether keys are tracked. The caller releases it with json_text_sink_free.
int32_t
json_text_sink_create(jlpca* ctx, json_text_sink** out)
{
    *out = nullptr;
    json_text_sink* s = (json_text_sink*)malloc(sizeof(json_text_sink));
    if (s == nullptr) {
        return JSON_ERR_OOM;
    }
    // Clears everything up to the inline frames; those are filled in on open, so clearing them
    // would be wasted work.
    memset(s, 0, offsetof(json_text_sink, inline_frames));
    s->ctx = ctx;
    s->track = ctx->unique_keys != 0 || ctx->replace_dup != 0;
    s->frames = s->inline_frames;
    s->cap_frames = kFramesInline;
    // Mark and literal count are taken together, before the first token, and
    // json_text_sink_token_done passes them as a pair.
    s->mark = mem_heap_get_heap_top(ctx->heap);
    s->lit_count = ctx->lit.count;
    *out = s;
    return 0;
}

void
json_text_sink_free(json_text_sink* s)
{
    if (s != nullptr) {
        free(s->buf);
        if (s->frames != s->inline_frames) {
            free(s->frames);
        }
        free(s->members);
        free(s->keys);
        free(s);
    }
}

// To be called once the current token has been written, since its text may not be used afterwards.
// Tracked keys are unaffected because the key store holds copies.
void
json_text_sink_token_done(json_text_sink* s)
{
    json_token_texts_drop(s->ctx, &s->mark, &s->lit_count);
}

// Writes the opening bracket and, when keys are tracked, pushes a frame. Arrays get a frame too,
// so that frames match containers one to one when they close.
int32_t
json_text_sink_open(json_text_sink* s, int32_t kind)
{
    int32_t rc = text_reserve(s, 1);
    if (rc != 0) {
        return rc;
    }
    s->buf[s->len++] = kind == JSON_KIND_OBJECT ? '{' : '[';
    s->depth++;
    if (!s->track) {
        return 0;
    }
    // The first block is part of the sink and cannot go to realloc, so growth copies by hand: 64
    // frames, then 128, and so on.
    if (s->n_frames == s->cap_frames) {
        uint32_t ncap = s->cap_frames * 2;
        TextFrame* nf = (TextFrame*)malloc(sizeof(TextFrame) * ncap);
        if (nf == nullptr) {
            return JSON_ERR_OOM;
        }
        memcpy(nf, s->frames, sizeof(TextFrame) * s->n_frames);
        if (s->frames != s->inline_frames) {
            free(s->frames);
        }
        s->frames = nf;
        s->cap_frames = ncap;
    }
    TextFrame* f = &s->frames[s->n_frames++];
    f->member_start = s->n_members;
    f->key_start = (uint32_t)s->keys_len;
    f->repeats = 0;
    return 0;
}

// Writes the quoted key and its colon, then records the member when keys are tracked. The value
// must come next, because out_val is set to the position right behind the colon.
int32_t
json_text_sink_key(json_text_sink* s, const char* key, uint32_t len)
{
    jlpca* ctx = s->ctx;
    uint32_t out_key = (uint32_t)s->len;
    // Keys are written escaped when the context holds texts decoded, as they stand
    // when it holds them raw.
    int32_t rc = text_quoted(s, key, len, ctx->text_kind == 0 ? 2 : 0);
    if (rc == 0) {
        rc = text_reserve(s, 1);
    }
    if (rc != 0) {
        return rc;
    }
    s->buf[s->len++] = ':';
    if (!s->track) {
        return 0;
    }
    TextFrame* f = &s->frames[s->n_frames - 1];
    uint32_t h = key_hash(key, len);
    uint32_t first = kNoMember;
    // Looks only at members of the innermost open object; the same key in an outer object is no
    // repeat. Comparing with first occurrences alone makes every repeat point to the same member.
    // The scan is linear, so the cost grows with the square of an object's key count.
    for (uint32_t i = f->member_start; i < s->n_members; i++) {
        const TextMember& m = s->members[i];
        if (m.hash == h && m.first == kNoMember &&
            json_object_keyval_name_equal(s->keys + m.key_off, m.key_len, key, len)) {
            first = i;
            break;
        }
    }
    if (first != kNoMember) {
        // Refusing repeats takes precedence when both settings are on.
        if (ctx->unique_keys) {
            jlpca_set_error(ctx, JSON_ERR_DUPKEY, "Duplicate key names in JSON object",
                            ctx->err.err_line);
            return JSON_ERR_DUPKEY;
        }
        f->repeats = 1;
    }
    rc = text_grow((void**)&s->members, &s->members_cap,
                   ((uint64_t)s->n_members + 1) * sizeof(TextMember), 16 * sizeof(TextMember),
                   (uint64_t)UINT32_MAX * sizeof(TextMember) / 2);
    if (rc != 0) {
        return rc;
    }
    rc = text_grow((void**)&s->keys, &s->keys_cap, s->keys_len + len, 256, kTextMax);
    if (rc != 0) {
        return rc;
    }
    TextMember* m = &s->members[s->n_members++];
    m->key_off = (uint32_t)s->keys_len;
    m->key_len = len;
    m->hash = h;
    m->first = first;
    m->out_key = out_key;
    m->out_val = (uint32_t)s->len;
    // Filled in by json_text_sink_attach once the value has been written.
    m->out_end = 0;
    if (len > 0) {
        memcpy(s->keys + s->keys_len, key, len);
    }
    s->keys_len += len;
    return 0;
}

// Writes one scalar token. For integers lit_value is the number itself; for decimals and strings
// it is the length of lit_text. Tokens not listed come out as null.
int32_t
json_text_sink_scalar(json_text_sink* s, int32_t tok)
{
    jlpca* ctx = s->ctx;
    int32_t rc;
    switch (tok) {
    case JSON_TOK_INTEGER:
    case JSON_TOK_BIGINT: {
        // The longest int64_t, -9223372036854775808, has 20 characters, so to_chars cannot run out
        // of room and its error code needs no check.
        if ((rc = text_reserve(s, 24)) != 0) {
            return rc;
        }
        char* o = text_at(s);
        std::to_chars_result r = std::to_chars(o, o + 24, (int64_t)ctx->lit_value);
        s->len += (uint64_t)(r.ptr - o);
        return 0;
    }
    case JSON_TOK_DECIMAL: {
        uint32_t n = ctx->lit_text != nullptr && ctx->lit_value > 0 ? (uint32_t)ctx->lit_value : 0;
        if ((rc = text_reserve(s, n)) != 0) {
            return rc;
        }
        if (n > 0) {
            memcpy(text_at(s), ctx->lit_text, n);
        }
        s->len += n;
        return 0;
    }
    case JSON_TOK_STRING:
    case JSON_TOK_SQ_STRING: {
        uint32_t n = ctx->lit_text != nullptr && ctx->lit_value > 0 ? (uint32_t)ctx->lit_value : 0;
        // The escape mode the tree's writer applies: escaping asked for at the top,
        // and inside containers for decoded texts only; a text without escapes, or
        // a raw text, goes as it stands.
        uint32_t asked = s->depth == 0 || ctx->text_kind == 0 ? 2 : 0;
        uint32_t mode = ctx->lit_escaped && ctx->text_kind != 1 ? asked : 0;
        return text_quoted(s, ctx->lit_text, n, mode);
    }
    case JSON_TOK_TRUE:
    case JSON_TOK_FALSE:
    case JSON_TOK_NULL:
    default: {
        const char* w = tok == JSON_TOK_TRUE ? "true" : tok == JSON_TOK_FALSE ? "false" : "null";
        uint32_t n = tok == JSON_TOK_FALSE ? 5 : 4;
        if ((rc = text_reserve(s, n)) != 0) {
            return rc;
        }
        memcpy(text_at(s), w, n);
        s->len += n;
        return 0;
    }
    }
}

// Ends a member or item after its value, nested containers included. It must be called only while
// a container is open. The end is recorded before the comma is added, so out_end leaves the comma
// out.
int32_t
json_text_sink_attach(json_text_sink* s)
{
    if (s->track) {
        const TextFrame* f = &s->frames[s->n_frames - 1];
        // Only objects hold members: the last one is the one whose value ended.
        if (s->n_members > f->member_start) {
            s->members[s->n_members - 1].out_end = (uint32_t)s->len;
        }
    }
    int32_t rc = text_reserve(s, 1);
    if (rc != 0) {
        return rc;
    }
    s->buf[s->len++] = ',';
    return 0;
}

// Ends the innermost container. No comma is added behind it; that is left to the parent's attach.
// For {"a":1} the buffer goes from {"a":1, to {"a":1} by replacing one byte.
int32_t
json_text_sink_close(json_text_sink* s, int32_t kind)
{
    s->depth--;
    if (s->track) {
        TextFrame f = s->frames[--s->n_frames];
        // Repeats are resolved before the member store is cut back, since text_resolve still reads
        // those entries. The rewritten text ends in a comma again, as the step below expects.
        if (f.repeats && s->ctx->replace_dup) {
            int32_t rc = text_resolve(s, &f);
            if (rc != 0) {
                return rc;
            }
        }
        s->n_members = f.member_start;
        s->keys_len = f.key_start;
    }
    char close = kind == JSON_KIND_OBJECT ? '}' : ']';
    // A member's comma becomes the close; an empty container only gains it.
    if (s->buf[s->len - 1] == ',') {
        s->buf[s->len - 1] = close;
        return 0;
    }
    int32_t rc = text_reserve(s, 1);
    if (rc != 0) {
        return rc;
    }
    s->buf[s->len++] = close;
    return 0;
}

// Nonzero after an escaping failure in this sink; meant to be read when a call has returned an
// error, to decide whether the tree should be tried instead.
int32_t
json_text_sink_fallback(const json_text_sink* s)
{
    return s->fallback;
}

// Copies the text to a block from alloc and adds a terminator that out_len does not count. The
// sink keeps its own buffer and still has to be freed. On failure out is null and out_len 0.
int32_t
json_text_sink_finish(json_text_sink* s, rt_memobj* alloc, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    // The result is a block of its own, so the caller may give it back.
    char* p = (char*)json_memobj_alloc(s->ctx->env, alloc, (size_t)s->len + 1);
    if (p == nullptr) {
        return JSON_ERR_OOM;
    }
    if (s->len > 0) {
        memcpy(p, s->buf, (size_t)s->len);
    }
    p[s->len] = '\0';
    *out = p;
    *out_len = (uint32_t)s->len;
    return 0;
}

}  // extern "C"
