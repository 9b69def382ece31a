// Binary JSON: the writer from a value tree, the reader back into a tree, the type
// probe and the header check. All words are little-endian at explicit offsets.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "json_int.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq/utl.h"
#include "xq/xdec.h"
#include "xq/xqstr.h"

namespace {

// The writer's output: one flat buffer from the allocator, patched by offset once a
// child's length is known, so entry words need no second pass.
struct Out {
    xqenv* env;
    rt_memobj* alloc;
    // Growth replaces this block, so code that writes children keeps offsets from the start and
    // adds them to p again after each call that may append.
    char* p;
    uint32_t len;
    // Bytes allocated at p; len never passes it, and it stays at or below 0xFFFFFFF0.
    uint32_t cap;
};

// Makes room for more bytes behind len without changing len. A larger block is allocated, the used
// bytes are copied and the old block is freed, so pointers into p taken before the call are stale
// after it. On failure the old buffer is left as it was and still has to be freed by the owner.
int32_t
out_reserve(Out* o, uint64_t more)
{
    uint64_t need = (uint64_t)o->len + more;
    if (need <= o->cap) {
        return 0;
    }
    if (need > 0xFFFFFFF0u) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    // Doubling runs in 64 bits so it cannot wrap before the clamp below. With cap 256, len 200 and
    // more 400, need is 600 and the capacity goes 512, then 1024.
    uint64_t ncap = o->cap < 256 ? 256 : (uint64_t)o->cap * 2;
    while (ncap < need) {
        ncap *= 2;
    }
    if (ncap > 0xFFFFFFF0u) {
        ncap = 0xFFFFFFF0u;
    }
    char* n = (char*)json_memobj_alloc(o->env, o->alloc, ncap);
    if (n == nullptr) {
        return JSON_ERR_OOM;
    }
    if (o->len > 0) {
        memcpy(n, o->p, o->len);
    }
    json_memobj_free(o->env, o->alloc, o->p);
    o->p = n;
    o->cap = (uint32_t)ncap;
    return 0;
}

// Appends n bytes, growing first. A failed reserve leaves len untouched, so the buffer still ends
// at the last complete piece.
int32_t
out_put(Out* o, const void* bytes, uint32_t n)
{
    int32_t rc = out_reserve(o, n);
    if (rc != 0) {
        return rc;
    }
    // A zero length may come with a null source, which memcpy must not be given.
    if (n > 0) {
        memcpy(o->p + o->len, bytes, n);
    }
    o->len += n;
    return 0;
}

int32_t
out_word(Out* o, uint32_t w)
{
    uint8_t b[4];
    cpu_write_4bytes(b, w);
    return out_put(o, b, 4);
}

// Declared ahead because the container writers and this dispatcher call each other. On success
// word receives the child's entry word: kind bits plus length, with kind 0 for a container.
int32_t write_node(jlpca* ctx, Out* o, json_node* node, uint32_t level, uint32_t* word);

// Chooses what an entry word stores. Entries 0, 32, 64 and so on hold the end offset from the
// container's start, with the end flag set; the others hold the child's own length. A lookup can
// then sum lengths from the nearest flagged entry instead of from the first one.
uint32_t
entry_word(uint32_t index, uint32_t child, uint32_t running)
{
    if (index % 32 == 0) {
        return (child & JSONB_WORD_KIND) | running | JSONB_WORD_END;
    }
    return child;
}

// Lays down the header, a zeroed table of entry words, then the items, filling each entry once its
// item is written. For [1,2] the head is 12 bytes, entry 0 is 0x90000014 (int, end at 20), entry 1
// is 0x10000008, and the container is 28 bytes long.
int32_t
write_array(jlpca* ctx, Out* o, json_node* node, uint32_t level, uint32_t* word)
{
    uint32_t n = node->v.arr.count;
    // The count shares its word with the type bits, so it has to stay below 28 bits.
    if (n >= 0x10000000u) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    uint32_t h = o->len;
    uint64_t head = 4 + 4ull * n;
    int32_t rc = out_reserve(o, head);
    if (rc != 0) {
        return rc;
    }
    memset(o->p + h, 0, head);
    // The head must count as used before any item is written, since items are appended at len.
    o->len += (uint32_t)head;
    cpu_write_4bytes(o->p + h, n | 0x40000000u);
    // The running offset counts from the container's header, not from the buffer start, so the
    // encoded bytes mean the same wherever they are placed.
    uint64_t running = head;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t w = 0;
        rc = write_node(ctx, o, node->v.arr.items[i], level + 1, &w);
        if (rc != 0) {
            return rc;
        }
        // A container's word has no kind bits and a scalar's has, so the mask leaves the byte
        // length in both cases.
        running += w & JSONB_WORD_LEN;
        if (running > JSONB_WORD_LEN) {
            return JSON_ERR_JSONB_OVERFLOW;
        }
        // The address is built from o->p again because writing the item may have moved the buffer.
        cpu_write_4bytes(o->p + h + 4 + 4 * i, entry_word(i, w, (uint32_t)running));
    }
    *word = (uint32_t)running;
    return 0;
}

// Same layout as an array, but with two entry words per member, key then value, and the key bytes
// directly before the value bytes. For {"a":1} the head is 12, the key word is 0xB000000D (string,
// end at 13), the value word is 0x10000008, and the whole is 21 bytes.
int32_t
write_object(jlpca* ctx, Out* o, json_node* node, uint32_t level, uint32_t* word)
{
    uint32_t n = node->v.obj.count;
    if (n >= 0x10000000u) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    uint32_t h = o->len;
    uint64_t head = 4 + 8ull * n;
    int32_t rc = out_reserve(o, head);
    if (rc != 0) {
        return rc;
    }
    memset(o->p + h, 0, head);
    o->len += (uint32_t)head;
    cpu_write_4bytes(o->p + h, n | 0x20000000u);
    uint64_t running = head;
    uint32_t j = 0;
    // j counts entry words, not members, so it moves by two. The head was sized from count, and
    // the bound on j keeps the entry writes inside it even if the list is longer.
    for (json_keyval* kv = node->v.obj.first; kv != nullptr && j < 2 * n; kv = kv->next, j += 2) {
        rc = out_put(o, kv->key, kv->key_len);
        if (rc != 0) {
            return rc;
        }
        running += kv->key_len;
        if (running > JSONB_WORD_LEN) {
            return JSON_ERR_JSONB_OVERFLOW;
        }
        // 0xB0000000 is the string kind with the end flag, 0x30000000 the string kind alone. As j
        // is even, a flagged key comes once in sixteen members.
        uint32_t kw = j % 32 == 0 ? (uint32_t)running | 0xB0000000u : kv->key_len | 0x30000000u;
        cpu_write_4bytes(o->p + h + 4 + 4 * j, kw);
        uint32_t w = 0;
        rc = write_node(ctx, o, kv->value, level + 1, &w);
        if (rc != 0) {
            return rc;
        }
        running += w & JSONB_WORD_LEN;
        if (running > JSONB_WORD_LEN) {
            return JSON_ERR_JSONB_OVERFLOW;
        }
        // j + 1 is odd and so never a multiple of 32: a value's word keeps its plain length here,
        // and just key words carry end offsets.
        cpu_write_4bytes(o->p + h + 4 + 4 * (j + 1), entry_word(j + 1, w, (uint32_t)running));
    }
    *word = (uint32_t)running;
    return 0;
}

// Writes the payload and returns its entry word. Bool and null have no payload; their word says it
// all. Numbers other than 64-bit integers are kept as their text.
int32_t
write_scalar(Out* o, json_node* node, uint32_t level, uint32_t* word)
{
    uint32_t wrap = o->len;
    int32_t rc;
    // A scalar at the root has no parent to hold its entry word, so it gets a container of its
    // own: a header with count 1 and one entry word, zero until the payload is written.
    if (level == 1) {
        if ((rc = out_word(o, 0x10000001u)) != 0 || (rc = out_word(o, 0)) != 0) {
            return rc;
        }
    }
    uint32_t w;
    uint64_t data = 0;
    switch (node->kind) {
    case JSON_KIND_INT64: {
        uint8_t b[8];
        cpu_write_lint64(b, (uint64_t)node->v.i64);
        rc = out_put(o, b, 8);
        data = 8;
        w = 0x10000008u;
        break;
    }
    case JSON_KIND_DECIMAL:
    case JSON_KIND_STRING:
        data = node->v.str.len;
        // The root wrapper's 8 bytes count against the 28-bit limit too, so a root text may be 8
        // bytes shorter than a nested one.
        if (data + (level == 1 ? 8 : 0) >= 0x10000000u) {
            return JSON_ERR_JSONB_OVERFLOW;
        }
        rc = out_put(o, node->v.str.text, node->v.str.len);
        w = (uint32_t)data | (node->kind == JSON_KIND_DECIMAL ? 0x20000000u : 0x30000000u);
        break;
    case JSON_KIND_BOOL:
        rc = 0;
        w = node->v.b == 1 ? 0x50000000u : 0x40000000u;
        break;
    case JSON_KIND_NULL:
        rc = 0;
        w = 0x60000000u;
        break;
    default:
        return JSON_ERR_PROC;
    }
    if (rc != 0) {
        return rc;
    }
    if (level == 1) {
        // Patched through the saved offset, since appending the payload may have moved the buffer.
        // The word holds a plain length without the end flag, which is what the reader demands of
        // a root scalar.
        cpu_write_4bytes(o->p + wrap + 4, w);
    }
    *word = w;
    return 0;
}

// Dispatches on the node kind. Level is 1 for the root and grows by one per container; its one
// effect on the output is the wrapper around a root scalar.
int32_t
write_node(jlpca* ctx, Out* o, json_node* node, uint32_t level, uint32_t* word)
{
    // A missing child, such as a member without a value, stops the whole write.
    if (node == nullptr) {
        return JSON_ERR_PROC;
    }
    switch (node->kind) {
    case JSON_KIND_OBJECT:
        return write_object(ctx, o, node, level, word);
    case JSON_KIND_ARRAY:
        return write_array(ctx, o, node, level, word);
    default:
        return write_scalar(o, node, level, word);
    }
}

// The bytes write_node will give the tree, so that the output is one block of
// the right size: growing it by doubling copied it and left the smaller blocks
// behind in an arena. Only a size hint: the writer still checks every length.
uint64_t
jsonb_size(const json_node* node, uint32_t level)
{
    if (node == nullptr) {
        return 0;
    }
    uint64_t n = 0;
    switch (node->kind) {
    case JSON_KIND_OBJECT: {
        n = 4 + 8ull * node->v.obj.count;
        uint32_t j = 0;
        // Stops at the member count like the writer does, so both walk the same members.
        for (const json_keyval* kv = node->v.obj.first; kv != nullptr && j < node->v.obj.count;
             kv = kv->next, j++) {
            n += kv->key_len + jsonb_size(kv->value, level + 1);
        }
        return n;
    }
    case JSON_KIND_ARRAY:
        n = 4 + 4ull * node->v.arr.count;
        for (uint32_t i = 0; i < node->v.arr.count; i++) {
            n += jsonb_size(node->v.arr.items[i], level + 1);
        }
        return n;
    case JSON_KIND_INT64:
        n = 8;
        break;
    case JSON_KIND_DECIMAL:
    case JSON_KIND_STRING:
        n = node->v.str.len;
        break;
    default:
        break;
    }
    // The extra 8 bytes are the wrapper of a root scalar. Bool and null arrive here with 0 bytes,
    // giving 8 at the root and 0 when nested.
    return n + (level == 1 ? 8 : 0);
}

}  // namespace

// Encodes one value without the document header and hands back its entry word, so the caller can
// place the bytes inside a container of its own. Nothing is appended to out if the encoding fails.
int32_t
json_to_jsonb_data_low(jlpca* ctx, rt_memobj* alloc, json_node* node, xqstr* out, uint32_t level,
                       uint32_t* word)
{
    // The writer keeps its own flat buffer; this form exists for callers that hold
    // a growable string: the encoded value is appended to it.
    Out o = {ctx->env, alloc, nullptr, 0, 0};
    int32_t rc = write_node(ctx, &o, node, level, word);
    if (rc == 0) {
        rc = xqstr_append_with_length(ctx->env, alloc, out, o.p, o.len);
    }
    // The bytes were handed over by the append, so the scratch buffer is released on success and
    // on failure alike.
    json_memobj_free(ctx->env, alloc, o.p);
    return rc;
}

// Produces a complete document: a 16-byte header of magic, flags, checksum and a zero word, then
// the body. On success the caller gets a block from alloc; on failure the block is freed and out
// stays null.
int32_t
json_to_jsonb_data(jlpca* ctx, rt_memobj* alloc, json_node* tree, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    Out o = {ctx->env, alloc, nullptr, 0, 0};
    uint32_t flags = 0;
    if (tree != nullptr) {
        // A null tree gives a bare header with flags 0, which jsonb_check_header refuses because
        // the value flag is missing.
        flags = JSONB_FLAG_VALUE | (ctx->jsonb_crc ? JSONB_FLAG_CRC : 0);
    }
    uint64_t guess = JSONB_HEADER_LEN + jsonb_size(tree, 1);
    // The cap bounds just the first allocation; out_reserve can still grow the buffer when the
    // body needs more.
    int32_t rc = out_reserve(&o, guess > 0x10000000u ? 0x10000000u : guess);
    if (rc == 0) {
        cpu_write_4bytes(o.p, JSONB_MAGIC);
        cpu_write_4bytes(o.p + 4, flags);
        cpu_write_4bytes(o.p + 8, 0);
        cpu_write_4bytes(o.p + 12, 0);
        // The header was written at fixed offsets, so len is moved past it by hand before
        // write_node starts appending.
        o.len = JSONB_HEADER_LEN;
        if (tree != nullptr) {
            uint32_t w = 0;
            rc = write_node(ctx, &o, tree, 1, &w);
        }
    }
    if (rc != 0) {
        json_memobj_free(ctx->env, alloc, o.p);
        return rc;
    }
    // Has to come after the last patch of an entry word, as the checksum covers all bytes from
    // offset 16 on. The header is not covered, so storing the result at offset 8 does not disturb
    // it.
    if (flags & JSONB_FLAG_CRC) {
        cpu_write_4bytes(o.p + 8, utl_calc_crc32(o.p + 16, o.len - 16));
    }
    *out = o.p;
    *out_len = o.len;
    return 0;
}

// ---------------------------------------------------------------- reading

int32_t
jsonb_check_header(const char* data, uint32_t length)
{
    if (data == nullptr || length <= 15) {
        return JSON_ERR_SYNTAX;
    }
    uint32_t flags = cpu_read_4bytes(data + 4);
    if (!(flags & JSONB_FLAG_VALUE)) {
        return JSON_ERR_SYNTAX;
    }
    if ((flags & JSONB_FLAG_CRC) &&
        cpu_read_4bytes(data + 8) != utl_calc_crc32(data + 16, length - 16)) {
        return JSON_ERR_SYNTAX;
    }
    return 0;
}

// Turns an entry word into the byte length of the element at pos. With h 16 and pos 28, the word
// 0xB000000D ends at 16 + 13, so the length is 1. Callers must walk entries in order, because a
// flagged word gives an end and the length follows from where the previous element stopped.
int32_t
jsonb_entry_extent(uint32_t word, uint32_t h, uint32_t pos, uint32_t end, uint32_t* len)
{
    uint32_t n;
    if (word & JSONB_WORD_END) {
        uint32_t e = word & JSONB_WORD_LEN;
        // An end before pos would make the subtraction wrap to a huge length. An end equal to pos
        // is fine and means an empty element.
        if ((uint64_t)h + e < pos) {
            return JSON_ERR_SYNTAX;
        }
        n = (uint32_t)((uint64_t)h + e - pos);
    } else {
        n = word & JSONB_WORD_LEN;
    }
    // Summed in 64 bits so that a large length cannot wrap round and slip under end.
    if ((uint64_t)pos + n > end) {
        return JSON_ERR_SYNTAX;
    }
    *len = n;
    return 0;
}

// A decimal's text as the number check takes it. The text reader keeps any number
// whose double does not overflow, whatever its exponent (0e4654 is 0, 1e-4654
// rounds to 0), so what it wrote must read back here too: a text the double reader
// refuses only for an exponent beyond its range is judged by its value.
static int32_t
check_decimal_text(jlpca* ctx, const char* text, uint32_t len)
{
    double d;
    int rc = xq_double_from_char(text, len, &d, 1);
    // Just the invalid-number result gets a second look; any other negative code is returned and
    // the rest count as accepted.
    if (rc != XDEC_ERR_INVALID_NUM) {
        return rc < 0 ? rc : 0;
    }
    // A JSON number: -?digits(.digits)?([eE][+-]?digits)?
    uint32_t i = len > 0 && text[0] == '-' ? 1 : 0;
    uint32_t digits = 0;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; i++) {
        digits++;
    }
    if (i < len && text[i] == '.') {
        for (i++; i < len && text[i] >= '0' && text[i] <= '9'; i++) {
            digits++;
        }
    }
    // Without an exponent the refusal had another cause, so the first verdict stands.
    if (digits == 0 || i == len || (text[i] != 'e' && text[i] != 'E')) {
        return rc;
    }
    i++;
    if (i < len && (text[i] == '+' || text[i] == '-')) {
        i++;
    }
    const uint32_t exp_start = i;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; i++) {
    }
    // The exponent needs at least one digit and must run to the end of the text: 1e and 1e5x are
    // both refused.
    if (i == exp_start || i != len) {
        return rc;
    }
    // The text lies inside the document with no terminator, and strtod needs one.
    char* copy =
        (char*)mem_heap_alloc_low(ctx->env, ctx->heap, (size_t)len + 1, 0, __FILE__, __LINE__);
    if (copy == nullptr) {
        return JSON_ERR_OOM;
    }
    memcpy(copy, text, len);
    copy[len] = '\0';
    d = strtod(copy, nullptr);
    // 1e-4654 underflows to 0 and is accepted, while 1e4654 becomes infinite and is reported as an
    // overflow.
    return isinf(d) ? XDEC_ERR_OVERFLOW : 0;
}

static int32_t
read_scalar(jlpca* ctx, const char* data, uint32_t pos, uint32_t len, uint32_t kind,
            json_node** out)
{
    *out = nullptr;
    int32_t nk;
    switch (kind) {
    case 0x10000000u:
        nk = JSON_KIND_INT64;
        break;
    case 0x20000000u:
        nk = JSON_KIND_DECIMAL;
        break;
    case 0x30000000u:
        nk = JSON_KIND_STRING;
        break;
    case 0x40000000u:
    case 0x50000000u:
        nk = JSON_KIND_BOOL;
        break;
    case 0x60000000u:
        nk = JSON_KIND_NULL;
        break;
    default:
        // An unknown kind returns success with out still null. read_element turns that into a
        // syntax error; json_create_from_jsonb_data_low passes it on for a root scalar.
        return 0;
    }
    // Needed before the fixed 8-byte read below, since the caller has bounds-checked len bytes and
    // no more.
    if (nk == JSON_KIND_INT64 && len != 8) {
        return JSON_ERR_SYNTAX;
    }
    // The text is examined just in these two modes; otherwise it is taken into the node as it
    // stands.
    if (nk == JSON_KIND_DECIMAL && (ctx->json_mode == 2 || ctx->number_check == 2)) {
        int32_t rc = check_decimal_text(ctx, data + pos, len);
        if (rc < 0) {
            return rc;
        }
    }
    json_node* n = json_mem_create(ctx, nk);
    if (n == nullptr) {
        return JSON_ERR_OOM;
    }
    switch (nk) {
    case JSON_KIND_INT64:
        n->v.i64 = (int64_t)cpu_read_lint64(data + pos);
        break;
    case JSON_KIND_DECIMAL:
    case JSON_KIND_STRING: {
        int32_t rc = json_string_set_value_low(ctx->env, ctx->heap, n, data + pos, len, 0,
                                               nk == JSON_KIND_STRING);
        if (rc != 0) {
            return rc;
        }
        break;
    }
    case JSON_KIND_BOOL:
        n->v.b = kind == 0x50000000u;
        break;
    default:
        break;
    }
    *out = n;
    return 0;
}

// Reads an element at pos of len bytes: a nested container for kind 0, else a
// scalar. Elements of an unknown kind are malformed data.
static int32_t
read_element(jlpca* ctx, const char* data, uint32_t pos, uint32_t len, uint32_t word,
             uint32_t depth, json_node** out)
{
    uint32_t kind = word & JSONB_WORD_KIND;
    int32_t rc;
    if (kind == 0) {
        // The element's end, pos + len, is passed as the limit, so a nested container cannot read
        // into its siblings even when its own counts are wrong.
        rc = json_create_from_jsonb_data_low(ctx, data, pos + len, pos, depth + 1, out);
    } else {
        rc = read_scalar(ctx, data, pos, len, kind, out);
    }
    if (rc == 0 && *out == nullptr) {
        rc = JSON_ERR_SYNTAX;
    }
    return rc;
}

// Builds a tree from the container whose header is at h. Here length is the absolute end offset of
// the readable bytes, not a size counted from h, and h is also the base for end offsets in the
// entries. Nodes made before an error are not released here.
int32_t
json_create_from_jsonb_data_low(jlpca* ctx, const char* data, uint32_t length, uint32_t h,
                                uint32_t depth, json_node** out)
{
    *out = nullptr;
    // The depth limit bounds the recursion through read_element, so deeply nested input fails
    // instead of exhausting the stack.
    if (depth > JSONB_MAX_DEPTH || (uint64_t)h + 4 > length) {
        return JSON_ERR_SYNTAX;
    }
    uint32_t hdr = cpu_read_4bytes(data + h);
    uint32_t type = hdr & JSONB_WORD_KIND;
    uint32_t n = hdr & JSONB_WORD_LEN;
    if (type == 0x10000000u) {
        if ((uint64_t)h + 8 > length) {
            return JSON_ERR_SYNTAX;
        }
        uint32_t w = cpu_read_4bytes(data + h + 4);
        uint32_t len = w & JSONB_WORD_LEN;
        // A wrapped scalar must carry a plain length, so a word with the end flag is refused.
        if ((w & JSONB_WORD_END) || (uint64_t)h + 8 + len > length) {
            return JSON_ERR_SYNTAX;
        }
        return read_scalar(ctx, data, h + 8, len, w & JSONB_WORD_KIND, out);
    }
    // An unknown container type gives success with a null out; for a nested element read_element
    // makes it a syntax error.
    if (type != 0x20000000u && type != 0x40000000u) {
        return 0;
    }
    bool obj = type == 0x20000000u;
    // 64-bit arithmetic matters: a count near 2^28 times 8 does not fit 32 bits. The comparison
    // after it ties n to the bytes really present before anything is allocated for n items.
    uint64_t head = 4 + (obj ? 8ull : 4ull) * n;
    if ((uint64_t)h + head > length) {
        return JSON_ERR_SYNTAX;
    }
    json_node* node = json_mem_create(ctx, obj ? JSON_KIND_OBJECT : JSON_KIND_ARRAY);
    if (node == nullptr) {
        return JSON_ERR_OOM;
    }
    int32_t rc;
    if (!obj) {
        // array_spare adds free slots beyond the n items; the sum is checked before it is narrowed
        // to 32 bits.
        uint64_t cap = (uint64_t)n + ctx->array_spare;
        if (cap > UINT32_MAX) {
            return JSON_ERR_SYNTAX;
        }
        if ((rc = json_array_mem_alloc_arr(ctx, (uint32_t)cap, node)) != 0) {
            return rc;
        }
    }
    // Elements follow the entry table without gaps, so pos starts behind it and moves on by each
    // element's length.
    uint32_t pos = h + (uint32_t)head;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t len;
        if (obj) {
            uint32_t kw = cpu_read_4bytes(data + h + 4 + 8 * (uint64_t)i);
            if ((rc = jsonb_entry_extent(kw, h, pos, length, &len)) != 0) {
                return rc;
            }
            json_keyval* pair = nullptr;
            uint32_t saved = ctx->lit_escaped;
            ctx->lit_escaped = 1;  // keys hold decoded text: escapes go back on output
            rc = json_object_add_keyval(ctx, node, data + pos, len, &pair);
            // Restored before the result is tested, so a failed add does not leave the context
            // switched.
            ctx->lit_escaped = saved;
            if (rc != 0) {
                return rc;
            }
            pos += len;
            // The value's word sits 4 bytes behind its key's word: for member 1 the key word is at
            // h + 12 and the value word at h + 16.
            uint32_t vw = cpu_read_4bytes(data + h + 8 + 8 * (uint64_t)i);
            if ((rc = jsonb_entry_extent(vw, h, pos, length, &len)) != 0) {
                return rc;
            }
            json_node* v = nullptr;
            if ((rc = read_element(ctx, data, pos, len, vw, depth, &v)) != 0) {
                return rc;
            }
            pos += len;
            pair->value = v;
            v->parent = node;
        } else {
            uint32_t w = cpu_read_4bytes(data + h + 4 + 4 * (uint64_t)i);
            if ((rc = jsonb_entry_extent(w, h, pos, length, &len)) != 0) {
                return rc;
            }
            json_node* v = nullptr;
            if ((rc = read_element(ctx, data, pos, len, w, depth, &v)) != 0) {
                return rc;
            }
            pos += len;
            node->v.arr.items[node->v.arr.count++] = v;
            v->parent = node;
        }
    }
    *out = node;
    return 0;
}

int32_t
json_create_from_jsonb_data(jlpca* ctx, const char* data, uint32_t length, json_node** tree)
{
    *tree = nullptr;
    int32_t rc = jsonb_check_header(data, length);
    if (rc != 0) {
        return rc;
    }
    // The root container starts right behind the 16-byte header and is depth 1, and its end
    // offsets count from there.
    return json_create_from_jsonb_data_low(ctx, data, length, 16, 1, tree);
}

// Reports what the root is without building a tree. A container gives its type and count, skind 0
// and the whole body from offset 16. A scalar gives its kind in skind and its payload from offset
// 24. For the integer 5 in 32 bytes, skind is 0x10000000, vlen 8 and voff 24.
int32_t
jsonb_get_type(const char* data, uint32_t length, int32_t* ctype, uint32_t* count, int32_t* skind,
               uint32_t* vlen, uint32_t* voff)
{
    // 20 bytes is the header plus one container word. Shorter input returns before the outputs are
    // set, so callers must not read them after that error.
    if (data == nullptr || length <= 19) {
        return JSON_ERR_SYNTAX;
    }
    *ctype = -1;
    *count = 0;
    *skind = -1;
    *vlen = 0;
    *voff = 0;
    if (cpu_read_4bytes(data) != JSONB_MAGIC || jsonb_check_header(data, length) != 0) {
        return JSON_ERR_SYNTAX;
    }
    *vlen = length - 16;
    *voff = 16;
    uint32_t hdr = cpu_read_4bytes(data + 16);
    *ctype = (int32_t)(hdr & JSONB_WORD_KIND);
    *count = hdr & JSONB_WORD_LEN;
    if ((hdr & JSONB_WORD_KIND) == 0x10000000u) {
        // A scalar root needs its entry word at 20 to 23 as well.
        if (length < 24) {
            return JSON_ERR_SYNTAX;
        }
        uint32_t w = cpu_read_4bytes(data + 20);
        *skind = (int32_t)(w & JSONB_WORD_KIND);
        *vlen = w & JSONB_WORD_LEN;
        *voff = 24;
    } else if ((hdr & JSONB_WORD_KIND) == 0x20000000u || (hdr & JSONB_WORD_KIND) == 0x40000000u) {
        *skind = 0;
    }
    return 0;
}

// Returns 1 or 0, not an error code. It covers the magic, the flags and a flagged checksum; the
// entries of the body are not walked.
int32_t
jsonb_check_is_valid(const char* data, uint32_t length)
{
    if (data == nullptr || length < 16 || cpu_read_4bytes(data) != JSONB_MAGIC) {
        return 0;
    }
    return jsonb_check_header(data, length) == 0 ? 1 : 0;
}

jsonb_node*
jsonb_node_create(jlpca* ctx, const char* data, uint32_t length, uint32_t pos1, uint32_t pos2,
                  uint32_t pos3)
{
    jsonb_node* n = (jsonb_node*)mem_heap_alloc_low(ctx->env, ctx->heap, sizeof(jsonb_node), 0,
                                                    __FILE__, __LINE__);
    if (n == nullptr) {
        return nullptr;
    }
    // The pointer is stored and the bytes are not copied, so the document has to outlive the node.
    n->data = data;
    n->length = length;
    n->pos1 = pos1;
    n->pos2 = pos2;
    n->pos3 = pos3;
    n->next = nullptr;
    return n;
}

// ---------------------------------------------------------------- streaming writer
//
// Binary JSON written while the text is parsed, without a tree: the loader's road
// for large documents, where the tree cost many times the text in memory. Values
// are laid down in one scratch buffer as they arrive; a container, once closed, is
// rewritten in place as its binary form (header, entry words, members), with the
// members in the order and the repeated keys resolved as the tree would hold them.

namespace {

// One finished child of an open container. Positions are offsets into the scratch buffer, because
// growing it may move it. The key fields stay 0 for array items.
struct Member {
    uint32_t key_off;
    uint32_t key_len;
    uint32_t val_off;
    uint32_t val_len;
    // The child's entry word as its parent will store it, before any change to an end offset.
    uint32_t word;
};

struct Frame {
    int32_t kind;
    uint32_t data_start;  // where the container's members begin in the scratch
    // Members of all open containers share one stack; a container owns those from here to the top,
    // and closing it cuts the stack back to this point.
    uint32_t member_start;  // its first member on the member stack
    uint32_t key_off;  // the key waiting for its value
    uint32_t key_len;
};

}  // namespace

// State of one streaming parse. For a member the calls run key, then a scalar or an open and close
// pair, then attach; a root value is not attached but picked up by finish. The buffers come from
// malloc and not from the context heap, which jsonb_sink_token_done cuts back while they are in
// use.
struct jsonb_sink {
    jlpca* ctx;
    char* buf;
    uint64_t len;
    uint64_t cap;
    Member* members;
    uint32_t n_members;
    uint32_t cap_members;
    Frame* frames;
    uint32_t n_frames;
    uint32_t cap_frames;
    uint32_t* order;  // the members of the container being closed, in output order
    uint32_t cap_order;
    // The hand-over point: scalar and close fill it, and attach or finish takes it before the next
    // value replaces it.
    Member value;  // the value last completed
    int32_t err;  // sticky: an overflow of the binary form, reported after the parse
    mem_heap_top mark;  // token texts above this are dropped once written
    uint32_t lit_count;
};

namespace {

// Grows an array of unit-sized elements by doubling, starting at 16. With 20-byte elements and
// need 17 the capacity becomes 32, or 640 bytes. On failure the pointer and capacity are
// unchanged, so jsonb_sink_free can still release the old block.
int32_t
sink_grow(void** p, uint32_t* cap, uint32_t need, size_t unit)
{
    if (need <= *cap) {
        return 0;
    }
    uint64_t ncap = *cap < 16 ? 16 : (uint64_t)*cap * 2;
    while (ncap < need) {
        ncap *= 2;
    }
    // Keeps the total size in bytes within 32 bits, so the multiplication for realloc cannot
    // overflow.
    if (ncap > UINT32_MAX / unit) {
        return JSON_ERR_OOM;
    }
    void* n = realloc(*p, (size_t)ncap * unit);
    if (n == nullptr) {
        return JSON_ERR_OOM;
    }
    *p = n;
    *cap = (uint32_t)ncap;
    return 0;
}

// Makes room behind len and may move buf, so pointers into it must be taken again afterwards. On
// failure the old block remains valid.
int32_t
sink_reserve(jsonb_sink* s, uint64_t more)
{
    uint64_t need = s->len + more;
    if (need <= s->cap) {
        return 0;
    }
    // The text's length bounds what a parse of it can need, so the first block
    // is sized from it and growth stays rare.
    uint64_t ncap = s->cap == 0 ? (uint64_t)s->ctx->input_len + 256 : s->cap * 2;
    while (ncap < need) {
        ncap *= 2;
    }
    if (need > 0xFFFFFFF0u) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    if (ncap > 0xFFFFFFF0u) {
        ncap = 0xFFFFFFF0u;
    }
    char* n = (char*)realloc(s->buf, (size_t)ncap);
    if (n == nullptr) {
        return JSON_ERR_OOM;
    }
    s->buf = n;
    s->cap = ncap;
    return 0;
}

// An overflow of the binary form is kept and the parse goes on: like the tree's
// writer, it is only reported for a text that parses.
int32_t
sink_fail(jsonb_sink* s, int32_t rc)
{
    if (rc == JSON_ERR_JSONB_OVERFLOW) {
        s->err = rc;
        return 0;
    }
    return rc;
}

int32_t
sink_put(jsonb_sink* s, const void* bytes, uint32_t n)
{
    // Reserve comes first, so a failure leaves len and the bytes already laid down as they were.
    int32_t rc = sink_reserve(s, n);
    if (rc != 0) {
        return rc;
    }
    if (n > 0) {
        memcpy(s->buf + s->len, bytes, n);
    }
    s->len += n;
    return 0;
}

// The output order of the members of the object being closed, with a repeated key
// keeping its first place and its last value (sorted: in key order, a key that
// compares equal but is not the same going before the one already there).
int32_t
sink_object_order(jsonb_sink* s, const Frame* f, uint32_t* count)
{
    uint32_t total = s->n_members - f->member_start;
    // Sized for all members, repeated ones included, so the insertions below need no further
    // check.
    int32_t rc = sink_grow((void**)&s->order, &s->cap_order, total, sizeof(uint32_t));
    if (rc != 0) {
        return rc;
    }
    bool sorted = s->ctx->sorted_keys != 0;
    const Member* m = s->members + f->member_start;
    uint32_t* ord = s->order;
    uint32_t n = 0;
    for (uint32_t i = 0; i < total; i++) {
        const char* key = s->buf + m[i].key_off;
        uint32_t klen = m[i].key_len;
        // Gives the key at position k of the output order. The scratch does not grow in this
        // function, so the returned pointers stay good throughout.
        auto key_of = [&](uint32_t k, uint32_t* kl) {
            *kl = m[ord[k]].key_len;
            return (const char*)s->buf + m[ord[k]].key_off;
        };
        uint32_t kl = 0;
        if (sorted) {
            if (n > 0) {
                const char* last = key_of(n - 1, &kl);
                // Keys that arrive in ascending order are appended after one comparison, without a
                // search.
                if (json_object_key_cmp(last, kl, key, klen) < 0) {
                    ord[n++] = i;
                    continue;
                }
            }
            // The first member not below the key; the same key can only lie in the
            // run that compares equal from there.
            uint32_t lo = 0;
            uint32_t hi = n;
            while (lo < hi) {
                uint32_t mid = lo + (hi - lo) / 2;
                const char* mk = key_of(mid, &kl);
                if (json_object_key_cmp(mk, kl, key, klen) < 0) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
            uint32_t at = lo;
            bool replaced = false;
            for (uint32_t k = at; k < n; k++) {
                const char* mk = key_of(k, &kl);
                if (json_object_key_cmp(mk, kl, key, klen) != 0) {
                    break;
                }
                if (json_object_keyval_name_equal(mk, kl, key, klen)) {
                    // The place is kept and the member index replaced: in unsorted mode too,
                    // {"a":1,"b":2,"a":3} ends with order 2, 1, that is a:3, b:2.
                    ord[k] = i;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                memmove(ord + at + 1, ord + at, (size_t)(n - at) * sizeof *ord);
                ord[at] = i;
                n++;
            }
            continue;
        }
        bool replaced = false;
        // Without sorting there is no order to search by, so the key is compared with every key
        // kept so far.
        for (uint32_t k = 0; k < n; k++) {
            const char* mk = key_of(k, &kl);
            if (json_object_keyval_name_equal(mk, kl, key, klen)) {
                ord[k] = i;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            ord[n++] = i;
        }
    }
    *count = n;
    return 0;
}

uint32_t
sink_entry_word(uint32_t index, uint32_t child, uint32_t running)
{
    if (index % 32 == 0) {
        return (child & JSONB_WORD_KIND) | running | JSONB_WORD_END;
    }
    return child;
}

// Rewrites the members as a finished object. For {"a":1,"a":2} the scratch holds 18 bytes, one
// member remains, and the 21-byte object is built at offset 18, moved to the start and becomes the
// new value; the dropped member's bytes vanish with the move.
int32_t
sink_close_object(jsonb_sink* s, const Frame* f)
{
    uint32_t n = 0;
    int32_t rc = sink_object_order(s, f, &n);
    if (rc != 0) {
        return rc;
    }
    if (n >= 0x10000000u) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    const Member* m = s->members + f->member_start;
    uint64_t head = 4 + 8ull * n;
    uint64_t total = head;
    for (uint32_t k = 0; k < n; k++) {
        // Sums the kept members only, so a repeated key does not count towards the size limit.
        total += (uint64_t)m[s->order[k]].key_len + m[s->order[k]].val_len;
    }
    if (total > JSONB_WORD_LEN) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    // Built behind the members, then moved down over them.
    rc = sink_reserve(s, total);
    if (rc != 0) {
        return rc;
    }
    m = s->members + f->member_start;
    // len is not advanced while building: the area behind it is borrowed until the move below.
    char* out = s->buf + s->len;
    cpu_write_4bytes(out, n | 0x20000000u);
    uint64_t running = head;
    uint64_t at = head;
    for (uint32_t k = 0, j = 0; k < n; k++, j += 2) {
        const Member& e = m[s->order[k]];
        memcpy(out + at, s->buf + e.key_off, e.key_len);
        at += e.key_len;
        running += e.key_len;
        if (running > JSONB_WORD_LEN) {
            return JSON_ERR_JSONB_OVERFLOW;
        }
        uint32_t kw = j % 32 == 0 ? (uint32_t)running | 0xB0000000u : e.key_len | 0x30000000u;
        cpu_write_4bytes(out + 4 + 4 * j, kw);
        memcpy(out + at, s->buf + e.val_off, e.val_len);
        at += e.val_len;
        running += e.val_len;
        if (running > JSONB_WORD_LEN) {
            return JSON_ERR_JSONB_OVERFLOW;
        }
        cpu_write_4bytes(out + 4 + 4 * (j + 1), sink_entry_word(j + 1, e.word, (uint32_t)running));
    }
    // The object can be longer than the members it replaces, so source and target may overlap and
    // memcpy would not do.
    memmove(s->buf + f->data_start, out, (size_t)total);
    s->len = f->data_start + total;
    s->value.val_off = f->data_start;
    s->value.val_len = (uint32_t)total;
    s->value.word = (uint32_t)running;
    return 0;
}

// Array items have no keys between them and so already form the body; only the head has to be put
// in front. For [1,2] the 16 bytes move up by 12 and the container is 28 bytes.
int32_t
sink_close_array(jsonb_sink* s, const Frame* f)
{
    uint32_t n = s->n_members - f->member_start;
    if (n >= 0x10000000u) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    uint64_t head = 4 + 4ull * n;
    uint64_t data = s->len - f->data_start;
    if (data > JSONB_WORD_LEN || head + data > JSONB_WORD_LEN) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    int32_t rc = sink_reserve(s, head);
    if (rc != 0) {
        return rc;
    }
    // The items already lie in order: they move up to make room for the head.
    char* base = s->buf + f->data_start;
    // The ranges overlap whenever the items are longer than the head. The move must come before
    // the header and entry words are written, or they would overwrite the first items.
    memmove(base + head, base, (size_t)data);
    cpu_write_4bytes(base, n | 0x40000000u);
    const Member* m = s->members + f->member_start;
    uint64_t running = head;
    for (uint32_t i = 0; i < n; i++) {
        // The sizes were checked as a whole above, so the running offset ends at head + data
        // without a test per item.
        running += m[i].word & JSONB_WORD_LEN;
        cpu_write_4bytes(base + 4 + 4 * i, sink_entry_word(i, m[i].word, (uint32_t)running));
    }
    s->len = f->data_start + head + data;
    s->value.val_off = f->data_start;
    s->value.val_len = (uint32_t)(head + data);
    s->value.word = (uint32_t)running;
    return 0;
}

}  // namespace

extern "C" {

int32_t
jsonb_sink_create(jlpca* ctx, jsonb_sink** out)
{
    *out = nullptr;
    // Zeroed memory is a valid empty state here: no buffers, no open frames, no error.
    jsonb_sink* s = (jsonb_sink*)calloc(1, sizeof(jsonb_sink));
    if (s == nullptr) {
        return JSON_ERR_OOM;
    }
    s->ctx = ctx;
    // Whatever is put on the context heap after this point is dropped by the next
    // jsonb_sink_token_done, so data that must last belongs below the mark.
    s->mark = mem_heap_get_heap_top(ctx->heap);
    s->lit_count = ctx->lit.count;
    *out = s;
    return 0;
}

void
jsonb_sink_free(jsonb_sink* s)
{
    if (s != nullptr) {
        free(s->buf);
        free(s->members);
        free(s->frames);
        free(s->order);
        free(s);
    }
}

void
json_token_texts_drop(jlpca* ctx, mem_heap_top* mark, uint32_t* lit_count)
{
    // A literal chunk taken for a long text stays with the context for the next
    // literal, so the heap is only cut back while no chunk was added.
    if (ctx->lit.count != *lit_count) {
        *lit_count = ctx->lit.count;
        *mark = mem_heap_get_heap_top(ctx->heap);
        return;
    }
    mem_heap_free_heap_top(ctx->env, ctx->heap, *mark);
}

// To be called once the token has been handed to the sink, which copies key and string bytes into
// the scratch; the token's own text may be gone afterwards.
void
jsonb_sink_token_done(jsonb_sink* s)
{
    json_token_texts_drop(s->ctx, &s->mark, &s->lit_count);
}

int32_t
jsonb_sink_open(jsonb_sink* s, int32_t kind)
{
    // Every open gets its frame, even past an overflow, so that closes stay paired
    // (the scratch never passes 0xFFFFFFF0 bytes, so offsets fit 32 bits).
    int32_t rc = sink_grow((void**)&s->frames, &s->cap_frames, s->n_frames + 1, sizeof(Frame));
    if (rc != 0) {
        return rc;
    }
    Frame* f = &s->frames[s->n_frames++];
    f->kind = kind;
    // A member's key is written before its container is opened, so the key lies below data_start
    // and survives the rewrite at close.
    f->data_start = (uint32_t)s->len;
    f->member_start = s->n_members;
    f->key_off = 0;
    f->key_len = 0;
    return 0;
}

// Copies the key into the scratch and notes it in the innermost frame until attach. It needs an
// open object, since the frame is taken without a test.
int32_t
jsonb_sink_key(jsonb_sink* s, const char* key, uint32_t len)
{
    if (s->err != 0) {
        return 0;
    }
    Frame* f = &s->frames[s->n_frames - 1];
    // Noted before the put, because the key begins where the scratch ends now.
    f->key_off = (uint32_t)s->len;
    f->key_len = len;
    return sink_fail(s, sink_put(s, key, len));
}

// Appends one scalar's payload and leaves it in value. lit_value has two meanings: for integer
// tokens it is the number, for texts the length in bytes.
int32_t
jsonb_sink_scalar(jsonb_sink* s, int32_t tok)
{
    if (s->err != 0) {
        return 0;
    }
    jlpca* ctx = s->ctx;
    // With no open frame this is the root, whose 8-byte wrapper counts towards the size limit
    // although finish writes it.
    bool top = s->n_frames == 0;
    uint64_t start = s->len;
    int32_t rc = 0;
    uint32_t w;
    switch (tok) {
    case JSON_TOK_INTEGER:
    case JSON_TOK_BIGINT: {
        uint8_t b[8];
        cpu_write_lint64(b, (uint64_t)ctx->lit_value);
        rc = sink_put(s, b, 8);
        w = 0x10000008u;
        break;
    }
    case JSON_TOK_DECIMAL:
    case JSON_TOK_STRING:
    case JSON_TOK_SQ_STRING: {
        uint64_t n = 0;
        if (ctx->lit_text != nullptr && ctx->lit_value > 0) {
            n = (uint64_t)ctx->lit_value;
        }
        if (n > UINT32_MAX - 1) {
            return JSON_ERR_OOM;
        }
        if (n + (top ? 8 : 0) >= 0x10000000u) {
            return sink_fail(s, JSON_ERR_JSONB_OVERFLOW);
        }
        rc = sink_put(s, ctx->lit_text, (uint32_t)n);
        w = (uint32_t)n | (tok == JSON_TOK_DECIMAL ? 0x20000000u : 0x30000000u);
        break;
    }
    case JSON_TOK_TRUE:
        w = 0x50000000u;
        break;
    case JSON_TOK_FALSE:
        w = 0x40000000u;
        break;
    // Any token not listed above is written as null, so the caller must pass value tokens only.
    default:
        w = 0x60000000u;
        break;
    }
    if (rc != 0) {
        return sink_fail(s, rc);
    }
    if (s->len > UINT32_MAX) {
        return sink_fail(s, JSON_ERR_JSONB_OVERFLOW);
    }
    s->value.val_off = (uint32_t)start;
    s->value.val_len = (uint32_t)(s->len - start);
    s->value.word = w;
    return 0;
}

int32_t
jsonb_sink_close(jsonb_sink* s)
{
    // Copied out and popped first, so that after the close the top frame is the parent, which is
    // where attach puts the finished value.
    Frame f = s->frames[--s->n_frames];
    if (s->err != 0) {
        // Past an overflow nothing is encoded, but frame and member stack are still unwound to
        // keep the nesting paired.
        s->n_members = f.member_start;
        return 0;
    }
    int32_t rc = f.kind == JSON_KIND_OBJECT ? sink_close_object(s, &f) : sink_close_array(s, &f);
    // Cut back only after the close, which counts its members from the stack top.
    s->n_members = f.member_start;
    return sink_fail(s, rc);
}

// Adds the completed value to the innermost open container, with the key waiting there. For a
// nested container it must follow that container's close; before it, the top frame would be the
// child itself.
int32_t
jsonb_sink_attach(jsonb_sink* s)
{
    if (s->err != 0) {
        return 0;
    }
    const Frame* f = &s->frames[s->n_frames - 1];
    int32_t rc = sink_grow((void**)&s->members, &s->cap_members, s->n_members + 1, sizeof(Member));
    if (rc != 0) {
        return rc;
    }
    Member* m = &s->members[s->n_members++];
    *m = s->value;
    // Set after the copy, because value carries no key of its own.
    m->key_off = f->key_off;
    m->key_len = f->key_len;
    return 0;
}

// Builds the final document from the completed root value, in a block from alloc that passes to
// the caller. The sink is not released here. An overflow kept during the parse is returned now.
int32_t
jsonb_sink_finish(jsonb_sink* s, rt_memobj* alloc, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    if (s->err != 0) {
        return s->err;
    }
    jlpca* ctx = s->ctx;
    // Containers have kind 0 in their word, scalars do not, so this tells whether the root needs
    // the wrapper. A root integer takes 16 + 8 + 8 = 32 bytes.
    bool scalar = (s->value.word & JSONB_WORD_KIND) != 0;
    uint64_t total = JSONB_HEADER_LEN + (scalar ? 8 : 0) + (uint64_t)s->value.val_len;
    if (total > 0xFFFFFFF0u) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    char* p = (char*)json_memobj_alloc(ctx->env, alloc, (size_t)total);
    if (p == nullptr) {
        return JSON_ERR_OOM;
    }
    uint32_t flags = JSONB_FLAG_VALUE | (ctx->jsonb_crc ? JSONB_FLAG_CRC : 0);
    cpu_write_4bytes(p, JSONB_MAGIC);
    cpu_write_4bytes(p + 4, flags);
    cpu_write_4bytes(p + 8, 0);
    cpu_write_4bytes(p + 12, 0);
    uint32_t at = JSONB_HEADER_LEN;
    if (scalar) {
        cpu_write_4bytes(p + at, 0x10000001u);
        cpu_write_4bytes(p + at + 4, s->value.word);
        at += 8;
    }
    // A root bool or null has no payload, and the scratch may not have been allocated at all.
    if (s->value.val_len > 0) {
        memcpy(p + at, s->buf + s->value.val_off, s->value.val_len);
    }
    // Last, as the checksum covers the wrapper and the payload from offset 16 to the end.
    if (flags & JSONB_FLAG_CRC) {
        cpu_write_4bytes(p + 8, utl_calc_crc32(p + 16, (uint32_t)total - 16));
    }
    *out = p;
    *out_len = (uint32_t)total;
    return 0;
}

}  // extern "C"
