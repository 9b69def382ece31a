/* Growable string over a memory object. */
#include "xq/xqstr.h"

#include <string.h>

#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Records the failure on the env's error stack and hands back the code, so a caller can fail in
// one statement. It also reports text that would outgrow the 32-bit length, not just a failed
// allocation.
int32_t
xqstr_oom(xqenv* env, const char* func)
{
    xqerr_stk_push(env, XQSTR_ERR_OUT_OF_MEMORY, func, XQ_SRC_TAG);
    return XQSTR_ERR_OUT_OF_MEMORY;
}

// Returns null without recording an error, both for an unusable allocator and for a size above
// MEM_ALLOC_MAX. The functions that call it, directly or through xqstr_node_new, report with
// xqstr_oom under their own name.
void*
xqstr_alloc(xqenv* env, rt_memobj* alloc, size_t size)
{
    if (alloc == nullptr || alloc->alloc_fn == nullptr || size > MEM_ALLOC_MAX) {
        return nullptr;
    }
    return alloc->alloc_fn(env, alloc->ctx, size, __FILE__, __LINE__);
}

void
xqstr_give_back(xqenv* env, rt_memobj* alloc, void* block)
{
    if (block != nullptr && alloc != nullptr && alloc->ctx != nullptr &&
        alloc->free_fn != nullptr) {
        alloc->free_fn(env, alloc->ctx, block);
    }
}

/* The chunk record and its buffer (cap bytes and a terminator) in one block. */
xqstr_node*
xqstr_node_new(xqenv* env, rt_memobj* alloc, uint32_t cap)
{
    // Rounds the record size up to a multiple of 16, so that the text starts at an aligned offset:
    // a 40-byte record would give (40 + 15) & ~15 = 48. As buf points into the same block, freeing
    // the node frees its text too.
    size_t head = (sizeof(xqstr_node) + 15) & ~static_cast<size_t>(15);
    auto* node = static_cast<xqstr_node*>(xqstr_alloc(env, alloc, head + cap + 1));
    if (node == nullptr) {
        return nullptr;
    }
    node->buf = reinterpret_cast<char*>(node) + head;
    node->cap = cap;
    node->prev = nullptr;
    node->next = nullptr;
    node->buf[0] = '\0';
    return node;
}

/* Links node right after the current chunk (before any spare chunks). */
void
xqstr_link_after_cur(xqstr* str, xqstr_node* node)
{
    xqstr_node* at = str->cur;
    if (at == nullptr) {
        /* No current chunk means no chunk at all. */
        str->first = str->last = node;
    } else {
        node->prev = at;
        node->next = at->next;
        if (at->next != nullptr) {
            at->next->prev = node;
        } else {
            str->last = node;
        }
        at->next = node;
    }
    str->n_nodes++;
}

/* Room of length more bytes: 1 when the total stays within 32 bits. */
bool
xqstr_len_fits(const xqstr* str, uint64_t length)
{
    // The sum is made in 64 bits so it cannot wrap. The limit stops one short of UINT32_MAX, which
    // leaves len + 1 for a terminator within 32 bits: with len at UINT32_MAX - 3, two more bytes
    // fit and three do not.
    return static_cast<uint64_t>(str->len) + length <= UINT32_MAX - 1;
}

/* Writes length bytes produced by fill(dst, offset, n) across the chunks, taking one
 * new chunk at most when the current one and the spares run out. */
template <typename Fill>
int32_t
xqstr_put(xqenv* env, rt_memobj* alloc, xqstr* str, uint32_t length, const char* func, Fill fill)
{
    // length must be above zero, which the append functions ensure: with no chunk yet and nothing
    // to write, cur would still be null at the terminator below.
    if (!xqstr_len_fits(str, length)) {
        return xqstr_oom(env, func);
    }
    /* Take the chunk before writing anything, so a failure leaves the text as it was. */
    uint64_t room = 0;
    // Room is the free tail of the current chunk plus the full capacity of the spares behind it;
    // the walk ends as soon as that is enough.
    if (str->cur != nullptr) {
        room = str->cur->cap - str->cur_used;
        for (xqstr_node* n = str->cur->next; n != nullptr && room < length; n = n->next) {
            room += n->cap;
        }
    }
    if (room < length) {
        // Only the shortfall is allocated, plus some extra for later appends. With cap 16, 10
        // bytes used and no spares, appending 20 finds room 6 and asks for 14 + XQSTR_CHUNK_EXTRA;
        // the fill then writes 6 bytes here and 14 there.
        xqstr_node* node =
            xqstr_node_new(env, alloc, static_cast<uint32_t>(length - room) + XQSTR_CHUNK_EXTRA);
        if (node == nullptr) {
            return xqstr_oom(env, func);
        }
        /* The new chunk goes after the last spare so the spares fill first. */
        xqstr_node* saved = str->cur;
        // The link helper inserts after cur, so cur points at the last chunk during the call and
        // is put back afterwards. For a string without chunks the saved value is null, and the new
        // node becomes current.
        str->cur = str->last;
        xqstr_link_after_cur(str, node);
        str->cur = saved;
        if (saved == nullptr) {
            str->cur = node;
            str->cur_used = 0;
        }
    }
    uint32_t done = 0;
    while (done < length) {
        xqstr_node* c = str->cur;
        // The room check guarantees a next chunk while bytes remain. Moving on only from a full
        // chunk keeps the rule that chunks before cur are full, which xqstr_trunc and xqstr_getstr
        // rely on.
        if (c->cap == str->cur_used) {
            c = str->cur = c->next;
            str->cur_used = 0;
            continue;
        }
        uint32_t n = c->cap - str->cur_used;
        if (n > length - done) {
            n = length - done;
        }
        fill(c->buf + str->cur_used, done, n);
        str->cur_used += n;
        done += n;
    }
    str->len += length;
    // cur_used may equal cap here; the byte for the terminator was allocated beyond cap.
    str->cur->buf[str->cur_used] = '\0';
    return 0;
}

// Keeps the chunks: those after the first become spares that later appends refill without
// allocating.
void
xqstr_reset(xqstr* str)
{
    str->len = 0;
    str->cur = str->first;
    str->cur_used = 0;
    if (str->first != nullptr) {
        str->first->buf[0] = '\0';
    }
}

}  // namespace

extern "C" {

xqstr*
xqstr_create_empty(xqenv* env, rt_memobj* alloc)
{
    auto* str = static_cast<xqstr*>(xqstr_alloc(env, alloc, sizeof(xqstr)));
    if (str == nullptr) {
        xqstr_oom(env, __func__);
        return nullptr;
    }
    // All-zero fields are the valid empty state: no chunks, cur null, length 0. The first append
    // allocates a chunk.
    memset(str, 0, sizeof(*str));
    return str;
}

xqstr*
xqstr_create(xqenv* env, rt_memobj* alloc, uint32_t cap)
{
    // A failure in here is already on the error stack, so nothing is pushed a second time.
    xqstr* str = xqstr_create_empty(env, alloc);
    if (str == nullptr) {
        return nullptr;
    }
    xqstr_node* node = xqstr_node_new(env, alloc, cap == 0 ? 1 : cap);
    if (node == nullptr) {
        xqstr_give_back(env, alloc, str);
        xqstr_oom(env, __func__);
        return nullptr;
    }
    xqstr_link_after_cur(str, node);
    str->cur = node;
    return str;
}

void
xqstr_init(xqstr* str)
{
    if (str != nullptr) {
        xqstr_reset(str);
    }
}

int32_t
xqstr_append_with_length(xqenv* env, rt_memobj* alloc, xqstr* str, const void* bytes,
                         uint32_t length)
{
    if (length == 0) {
        return 0;
    }
    const char* src = static_cast<const char*>(bytes);
    return xqstr_put(env, alloc, str, length, __func__,
                     [src](char* dst, uint32_t off, uint32_t n) { memcpy(dst, src + off, n); });
}

int32_t
xqstr_append(xqenv* env, rt_memobj* alloc, xqstr* str, const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    size_t n = strlen(text);
    if (n > UINT32_MAX) {
        return xqstr_oom(env, __func__);
    }
    return xqstr_append_with_length(env, alloc, str, text, static_cast<uint32_t>(n));
}

int32_t
xqstr_append_n_const_char(xqenv* env, rt_memobj* alloc, xqstr* str, char c, uint32_t count)
{
    if (count == 0) {
        return 0;
    }
    return xqstr_put(env, alloc, str, count, __func__,
                     [c](char* dst, uint32_t, uint32_t n) { memset(dst, c, n); });
}

// Puts the bytes, followed by pad spaces, in a chunk of their own: "ab" with pad 3 becomes a chunk
// of 5 bytes. The chunk is exactly full, so the next append moves on to a spare or a new one.
// bytes is not read when length is 0.
int32_t
xqstr_node_append(xqenv* env, rt_memobj* alloc, xqstr* str, const void* bytes, uint32_t length,
                  uint32_t pad)
{
    uint64_t total = static_cast<uint64_t>(length) + pad;
    if (!xqstr_len_fits(str, total) || total + 1 > MEM_ALLOC_MAX) {
        return xqstr_oom(env, __func__);
    }
    xqstr_node* node = xqstr_node_new(env, alloc, static_cast<uint32_t>(total));
    if (node == nullptr) {
        return xqstr_oom(env, __func__);
    }
    if (length > 0) {
        memcpy(node->buf, bytes, length);
    }
    memset(node->buf + length, ' ', pad);
    node->buf[total] = '\0';
    if (str->cur != nullptr) {
        /* Chunks before the current one must be full: the unused tail of the current
         * chunk is given up. */
        str->cur->cap = str->cur_used;
    }
    xqstr_link_after_cur(str, node);
    str->cur = node;
    str->cur_used = static_cast<uint32_t>(total);
    str->len += static_cast<uint32_t>(total);
    return 0;
}

// Drops the last n bytes, or empties the string when n reaches its length. No chunk is freed.
void
xqstr_trunc(xqstr* str, uint32_t n)
{
    if (str == nullptr) {
        return;
    }
    if (n >= str->len) {
        xqstr_reset(str);
        return;
    }
    str->len -= n;
    // Steps back over chunks that are dropped whole; they turn into spares. As earlier chunks are
    // full, their cap is their used size. With chunks of 10 and 4 used bytes, cutting 6 leaves n =
    // 2 and cur_used = 8 in the first.
    while (n > str->cur_used) {
        n -= str->cur_used;
        str->cur = str->cur->prev;
        str->cur_used = str->cur->cap;
    }
    str->cur_used -= n;
    str->cur->buf[str->cur_used] = '\0';
}

// With the text in the first chunk this returns that chunk's own buffer, which later appends
// change and xqstr_free releases. Otherwise it returns a separate joined copy from alloc, which
// xqstr_free does not release.
char*
xqstr_getstr(xqenv* env, rt_memobj* alloc, xqstr* str)
{
    if (str == nullptr) {
        return nullptr;
    }
    if (str->first != nullptr && str->cur == str->first) {
        str->first->buf[str->cur_used] = '\0';
        return str->first->buf;
    }
    auto* out = static_cast<char*>(xqstr_alloc(env, alloc, static_cast<size_t>(str->len) + 1));
    if (out == nullptr) {
        xqstr_oom(env, __func__);
        return nullptr;
    }
    size_t at = 0;
    for (xqstr_node* node = str->first; node != nullptr; node = node->next) {
        uint32_t n = node == str->cur ? str->cur_used : node->cap;
        memcpy(out + at, node->buf, n);
        at += n;
        if (node == str->cur) {
            break;
        }
    }
    out[at] = '\0';
    return out;
}

void
xqstr_free(xqenv* env, rt_memobj* alloc, xqstr* str)
{
    if (str == nullptr) {
        return;
    }
    xqstr_node* node = str->first;
    while (node != nullptr) {
        // next is read first because the node is gone after the call. Spares are on the same list
        // and are freed too.
        xqstr_node* next = node->next;
        xqstr_give_back(env, alloc, node);
        node = next;
    }
    xqstr_give_back(env, alloc, str);
}

}  // extern "C"
