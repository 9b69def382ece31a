/* Bucket sorts of one key column: most-significant-byte passes per key type over a
 * shared link buffer of 2n nodes, writing the sorted rows straight into the caller's
 * row list. Numeric, DATE and TIMESTAMP passes mark the output rows equal to their
 * predecessor; character keys fall back to a three-way quick sort for dominant or
 * deep buckets and to the column sort for small ones. */
#include <math.h>
#include <string.h>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/xdec.h"

namespace {

// Sorts row numbers by the first key column without moving cells: items are threaded into
// per-bucket node lists, and each list is split by the next byte or settled by comparison.
// bdta3_sort_args_init must prepare the arguments before bdta3_bucket_sort_col, which allocates
// the nodes, runs the pass for the column type and releases them. The recursive passes share
// a->head for the input list, a->links_free for the first writable node and a->same_pos for the
// flag position, so these must be right before each descent. After success the caller still has to
// free the same-key flags.
constexpr int32_t kNoMemory = -503;
// Stands both for no node and for no dominant bucket.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kHeapFirst = 2000;
constexpr uint32_t kSmallBucket = 500;
constexpr uint16_t kDeepLevel = 20;
constexpr uint16_t kQuickLevel = 8;

// Nodes lie in a->links as pairs of uint32_t, which is why pointer distances are halved to get
// node indexes. The item field is an index into the items array. The last node of a list links to
// itself, so walks are bounded by a count and not by an end marker.
struct Node {
    uint32_t next;
    uint32_t item;
};

bool
numeric_type(int16_t t)
{
    return (t >= 5 && t <= 11) || t == 13 || t == 14 || t == 16;
}

bool
char_type(int16_t t)
{
    return t == 0 || t == 1 || t == 2;
}

double
mb_of(uint64_t bytes)
{
    // Counts whole megabytes only: 3,000,000 bytes count as 2, and anything under 1,048,576 as 0.
    return (double)(bytes >> 20);
}

void*
take(xqenv* env, rt_memobj* m, uint64_t bytes, double* mb)
{
    *mb = mb_of(bytes);
    // The budget is reserved before the memory is requested and handed back when the allocation
    // fails, so a null result leaves nothing to return.
    if (sort_alloc_global_sort_buf(*mb) != 1) {
        return nullptr;
    }
    void* p = m->alloc_fn(env, m->ctx, (size_t)bytes, __FILE__, __LINE__);
    if (p == nullptr) {
        sort_free_global_sort_buf(*mb);
    }
    return p;
}

void
give(xqenv* env, rt_memobj* m, void* p, double mb)
{
    if (p == nullptr) {
        return;
    }
    // The budget is returned even when the memory object has no free function. The mb passed in
    // must be the figure take stored for this pointer, or the global count drifts.
    if (m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, p);
    }
    sort_free_global_sort_buf(mb);
}

const bdta3_col*
key_col(const bdta3_sort_args* a)
{
    return &a->block->cols[a->keys[0]];
}

int16_t
key_type(const bdta3_sort_args* a)
{
    return a->block->types[a->keys[0]];
}

Node*
nodes(const bdta3_sort_args* a)
{
    return (Node*)a->links;
}

void
mark_same(bdta3_sort_args* a, bool same)
{
    if (same && a->same_flags != nullptr) {
        a->same_flags[a->same_pos >> 3] |= (uint8_t)(1u << (a->same_pos & 7));
    }
    // The position moves on even without a flag array, so the passes run the same way whether
    // flags are wanted or not. Position 10 is bit 2 of byte 1.
    a->same_pos++;
}

/* The bucket rules, shared by the passes and the exported bucket functions. */
inline uint32_t
int32_first(int32_t v)
{
    /* Unsigned magnitude: the smallest value has no signed one. */
    if (v < 0) {
        uint32_t mag = 0u - (uint32_t)v;
        // Negative values fill buckets 0 to 128 and the rest 129 to 256: the smallest value gives
        // 128 - 128 = 0, -1 gives 128 and 0 gives 129.
        return 128 - (mag >> 24);
    }
    return 129 + ((uint32_t)v >> 24);
}

inline uint32_t
int32_deeper(int32_t v, uint16_t level)
{
    uint32_t shift = 24 - 8 * (uint32_t)level;
    if (v < 0) {
        uint32_t mag = 0u - (uint32_t)v;
        // Inverting the magnitude's byte puts larger magnitudes first: at level 3, -2 gives 253
        // and -1 gives 254.
        return 255 - ((mag >> shift) & 0xFF);
    }
    return ((uint32_t)v >> shift) & 0xFF;
}

inline uint32_t
int64_first(int64_t v)
{
    if (v < 0) {
        uint64_t mag = 0u - (uint64_t)v;
        return (uint32_t)(128 - (mag >> 56));
    }
    return (uint32_t)(129 + ((uint64_t)v >> 56));
}

inline uint32_t
int64_deeper(int64_t v, uint16_t level)
{
    // Level 1 reads bits 48 to 55 and level 7 the lowest eight. Level 0 belongs to int64_first,
    // which also separates the signs.
    uint32_t shift = 56 - 8 * (uint32_t)level;
    if (v < 0) {
        uint64_t mag = 0u - (uint64_t)v;
        return (uint32_t)(255 - ((mag >> shift) & 0xFF));
    }
    return (uint32_t)(((uint64_t)v >> shift) & 0xFF);
}

/* The bucket of one cell at one level and the type's shape. */
using BucketFn = uint32_t (*)(const void* cell, uint16_t level, uint16_t width);
// The passes clear only n_buckets counters, so a bucket function must return less than that. At
// last_level the members of one bucket count as equal keys.
struct Shape {
    uint32_t n_buckets;
    uint16_t last_level;
};

int32_t
int_of(const void* cell, uint16_t width)
{
    // Narrow integers are widened with their sign and so share the four-byte pass: a one-byte -1
    // lands in bucket 128 at level 0, just as a four-byte -1 does.
    switch (width) {
    case 1: {
        int8_t v;
        memcpy(&v, cell, 1);
        return v;
    }
    case 2: {
        int16_t v;
        memcpy(&v, cell, 2);
        return v;
    }
    default: {
        int32_t v;
        memcpy(&v, cell, 4);
        return v;
    }
    }
}

uint32_t
b_int32(const void* cell, uint16_t level, uint16_t width)
{
    int32_t v = int_of(cell, width);
    return level == 0 ? int32_first(v) : int32_deeper(v, level);
}

uint32_t
b_int64(const void* cell, uint16_t level, uint16_t)
{
    int64_t v;
    memcpy(&v, cell, 8);
    return level == 0 ? int64_first(v) : int64_deeper(v, level);
}

uint32_t
b_float(const void* cell, uint16_t level, uint16_t)
{
    uint32_t v;
    memcpy(&v, cell, 4);
    return level == 0 ? sort_get_bucket_seq_float_first(v) : sort_get_bucket_seq_float(v, level);
}

uint32_t
b_double(const void* cell, uint16_t level, uint16_t)
{
    uint64_t v;
    memcpy(&v, cell, 8);
    return level == 0 ? sort_get_bucket_seq_double_first(v) : sort_get_bucket_seq_double(v, level);
}

uint32_t
b_date(const void* cell, uint16_t level, uint16_t)
{
    const uint8_t* p = (const uint8_t*)cell;
    return level == 0 ? sort_get_bucket_seq_date_first(p) : sort_get_bucket_seq_date(p, level);
}

uint32_t
b_datetime(const void* cell, uint16_t level, uint16_t)
{
    const uint8_t* p = (const uint8_t*)cell;
    return level == 0 ? sort_get_bucket_seq_datetime_first(p)
                      : sort_get_bucket_seq_datetime(p, level);
}

uint32_t
b_dec(const void* cell, uint16_t level, uint16_t)
{
    const uint8_t* p = (const uint8_t*)cell;
    return level == 0 ? sort_get_bucket_seq_dec_first(p) : sort_get_bucket_seq_dec(p, level);
}

/* One pass of a fixed-width key at one level: members read from the items (level 0)
 * or from the list at a->head, nodes written from a->links_free on. */
template <BucketFn Bucket>
int32_t
pass(xqenv* env, rt_memobj* m, bdta3_sort_args* a, uint32_t* pn, bdta3_sort_item* items,
     uint32_t* out, uint16_t level, const Shape& s)
{
    // First spreads the members over bucket lists, then emits the buckets in sort direction,
    // descending into those with more than one member.
    uint32_t n = *pn;
    if (n == 0) {
        return 0;
    }
    Node* base = nodes(a);
    uint32_t wbase = (uint32_t)(a->links_free - a->links) / 2;
    // A buffer of twice the row count is enough: a bucket sorted behind this level holds at most
    // half its members, so 1000 rows need 1000 + 500 + 250 and so on, which stays below 2000.
    if ((uint64_t)wbase + n > a->links_cap) {
        return kNoMemory;
    }
    uint16_t width = key_col(a)->data->funs->width;
    /* A bucket's head and tail are read only once its count is not 0. */
    uint32_t heads[257], tails[257], counts[257];
    // The three arrays above take 3 * 257 * 4 = 3084 bytes of stack at each level of recursion.
    memset(counts, 0, sizeof(uint32_t) * s.n_buckets);
    uint32_t big = kNone, most = 0, lo = s.n_buckets, hi = 0;
    uint32_t cur = a->head;
    for (uint32_t t = 0; t < n; t++) {
        uint32_t it = t;
        if (level > 0) {
            /* Read before writing: the t-th member lies at or past node wbase + t. */
            it = base[cur].item;
            cur = base[cur].next;
        }
        uint32_t b = Bucket(items[it].cell, level, width);
        uint32_t idx = wbase + t;
        base[idx] = Node{idx, it};
        if (counts[b] == 0) {
            heads[b] = idx;
            lo = b < lo ? b : lo;
            hi = b > hi ? b : hi;
        } else {
            base[tails[b]].next = idx;
        }
        tails[b] = idx;
        if (++counts[b] > most) {
            most = counts[b];
            big = b;
        }
    }
    bool last = level >= s.last_level;
    // Only a bucket with more than half the members is put off until the end. At the last level
    // nothing descends, so no bucket needs the space.
    if (last || most * 2 <= n) {
        big = kNone;
    }
    bool desc = xsort2_is_desc(a->dirs[0]) != 0;
    uint32_t pos = 0, big_pos = 0, big_same = 0;
    for (uint32_t k = lo; k <= hi && pos < n; k++) {
        // Descending order mirrors the index: with lo 3 and hi 7 the buckets run 7, 6, 5, 4, 3.
        uint32_t b = desc ? hi - (k - lo) : k;
        uint32_t c = counts[b];
        if (c == 0) {
            continue;
        }
        // Its slice of out and its range of flag positions are reserved now, so the buckets after
        // it land in their final places although this one is sorted last.
        if (b == big) {
            big_pos = pos;
            big_same = a->same_pos;
            pos += c;
            a->same_pos += c;
            continue;
        }
        if (last) {
            uint32_t x = heads[b];
            for (uint32_t i = 0; i < c; i++) {
                out[pos++] = items[base[x].item].row;
                // No level is left to tell these members apart, so each one after the first
                // repeats its predecessor: three members mark 0, 1, 1.
                mark_same(a, i > 0);
                x = base[x].next;
            }
            continue;
        }
        if (c == 1) {
            out[pos++] = items[base[heads[b]].item].row;
            mark_same(a, false);
            continue;
        }
        // The child writes behind this level's nodes, because the lists of the buckets still to
        // come must survive the call.
        a->links_free = a->links + (size_t)(wbase + n) * 2;
        a->head = heads[b];
        uint32_t cnt = c;
        int32_t rc = pass<Bucket>(env, m, a, &cnt, items, out + pos, (uint16_t)(level + 1), s);
        if (rc < 0) {
            return rc;
        }
        pos += c;
    }
    if (big != kNone) {
        /* Every other bucket is done: the big one reuses this level's area. */
        uint32_t end_same = a->same_pos;
        // The flag position returns to the start of the reserved range for this descent.
        // Afterwards it is set to the end of this level's output, where the calling level carries
        // on.
        a->same_pos = big_same;
        a->links_free = a->links + (size_t)wbase * 2;
        a->head = heads[big];
        uint32_t cnt = counts[big];
        int32_t rc = pass<Bucket>(env, m, a, &cnt, items, out + big_pos, (uint16_t)(level + 1), s);
        if (rc < 0) {
            return rc;
        }
        a->same_pos = end_same;
    }
    *pn = n;
    return 0;
}

/* ---- character keys ---- */

uint32_t
b_char(const bdta3_sort_args* a, const void* cell, uint16_t level)
{
    const bdta3_colstr* s = (const bdta3_colstr*)cell;
    uint32_t len = s->len > 0 ? (uint32_t)s->len : 0;
    if (level < len) {
        uint8_t c = (uint8_t)s->data[level];
        // Folding touches only A to Z; other bytes, including those above 127, keep their own
        // buckets.
        if (a->fold_case != 0 && c >= 'A' && c <= 'Z') {
            c = (uint8_t)(c - 'A' + 'a');
        }
        // The shift by one leaves bucket 0 to text that has ended, which puts a prefix before its
        // extensions: at level 1, a plain a without blanks gives 0 and ab gives 98 + 1 = 99.
        return (uint32_t)c + 1;
    }
    uint32_t blanks = s->n_blanks > 0 ? (uint32_t)s->n_blanks : 0;
    if (a->blank_sig != 0 && level < len + blanks) {
        return 32;
    }
    return 0;
}

/* The members of a list into the scratch items, in list order. */
int32_t
to_heap(xqenv* env, rt_memobj* m, bdta3_sort_args* a, const bdta3_sort_item* items, uint32_t head,
        uint32_t c)
{
    // The sort reorders this scratch copy. The items array itself must keep its order, because
    // nodes still to be read refer to it by index.
    int32_t rc = bucket_extend_heap_size(env, m, a, c);
    if (rc < 0) {
        return rc;
    }
    Node* base = nodes(a);
    uint32_t x = head;
    for (uint32_t i = 0; i < c; i++) {
        a->heap[i] = items[base[x].item];
        x = base[x].next;
    }
    return 0;
}

int32_t
heap_bucket(xqenv* env, rt_memobj* m, bdta3_sort_args* a, const bdta3_sort_item* items,
            uint32_t head, uint32_t c, uint32_t* out)
{
    int32_t rc = to_heap(env, m, a, items, head, c);
    if (rc < 0) {
        return rc;
    }
    // The comparer is given whole cells, not the text from some byte on, so a list can be finished
    // here at any level.
    bdta3_sort_col(env, m, (uint16_t)key_type(a), c, a->heap, key_col(a), a->cmp, a->dirs[0],
                   a->key_flags);
    for (uint32_t i = 0; i < c; i++) {
        out[i] = a->heap[i].row;
    }
    return 0;
}

/* A list of c members sorted from level on, into out; nodes from a->links_free. */
int32_t
char_list(xqenv* env, rt_memobj* m, bdta3_sort_args* a, bdta3_sort_item* items, uint32_t head,
          uint32_t c, uint32_t* out, uint16_t level)
{
    if (c == 1) {
        out[0] = items[nodes(a)[head].item].row;
        return 0;
    }
    uint32_t wbase = (uint32_t)(a->links_free - a->links) / 2;
    // Testing the room here turns a full buffer into a slower sort; bdta3_bucket_sort_varchar
    // would return an error for the same list.
    if (level >= kDeepLevel || c <= kSmallBucket || (uint64_t)wbase + c > a->links_cap) {
        /* Small, deep, or no room left in the link buffer: the column sort. */
        return heap_bucket(env, m, a, items, head, c, out);
    }
    // The pass reads its input list from a->head only above level 0, which holds here since the
    // callers pass their own level plus one.
    a->head = head;
    uint32_t cnt = c;
    return bdta3_bucket_sort_varchar(env, m, a, &cnt, items, out, level);
}

}  // namespace

extern "C" {

/* ---- bucket numbers ---- */

uint32_t
sort_get_bucket_seq_int32_first(int32_t v)
{
    return int32_first(v);
}

uint32_t
sort_get_bucket_seq_int32(int32_t v, uint16_t level)
{
    return int32_deeper(v, level);
}

uint32_t
sort_get_bucket_seq_int64_first(int64_t v)
{
    return int64_first(v);
}

uint32_t
sort_get_bucket_seq_int64(int64_t v, uint16_t level)
{
    return int64_deeper(v, level);
}

static bool
float_nan(uint32_t b)
{
    // Infinity has the same exponent bits but a zero fraction, so it is not caught here and keeps
    // its ordinary place.
    return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0;
}

uint32_t
sort_get_bucket_seq_float_first(uint32_t b)
{
    // 1.0 is 0x3F800000 and gives 128 + 63 = 191, while -1.0 gives 127 - 63 = 64. A NaN of either
    // sign gets 255, the bucket of positive infinity, and the deeper bytes then set it behind.
    if ((b & 0x80000000u) == 0) {
        return 128 + (b >> 24);
    }
    if (float_nan(b)) {
        return 255;
    }
    return 127 - ((b & 0x7FFFFFFFu) >> 24);
}

uint32_t
sort_get_bucket_seq_float(uint32_t b, uint16_t level)
{
    uint32_t byte = (b >> (24 - 8 * (uint32_t)level)) & 0xFF;
    // Negative values are inverted so that larger magnitudes come first: at level 1, -1.5 gives 63
    // and -1.0 gives 127. NaN bytes stay as they are, or a NaN with the sign bit set would sort
    // below infinity.
    if ((b & 0x80000000u) != 0 && !float_nan(b)) {
        return 255 - byte;
    }
    return byte;
}

static bool
double_nan(uint64_t b)
{
    uint32_t hi = (uint32_t)(b >> 32);
    return (hi & 0x7FF00000u) == 0x7FF00000u && (hi & 0x000FFFFFu) != 0;
}

uint32_t
sort_get_bucket_seq_double_first(uint64_t b)
{
    uint32_t hi = (uint32_t)(b >> 32);
    // The top byte of 1.0 is 0x3F here as well, so 1.0 gives 191 and -1.0 gives 64, as in the
    // float version.
    if ((hi & 0x80000000u) == 0) {
        return 128 + (hi >> 24);
    }
    if (double_nan(b)) {
        return 255;
    }
    return 127 - ((hi & 0x7FFFFFFFu) >> 24);
}

uint32_t
sort_get_bucket_seq_double(uint64_t b, uint16_t level)
{
    // Level 1 reads the second highest byte and level 7 the lowest.
    uint32_t byte = (uint32_t)((b >> (56 - 8 * (uint32_t)level)) & 0xFF);
    if ((b >> 63) != 0 && !double_nan(b)) {
        return 255 - byte;
    }
    return byte;
}

// Turns a level into a byte offset in the cell. From level 7 on the offsets no longer rise, so the
// order of the entries is itself the sort order and must not be rearranged.
static const uint8_t kDtByte[11] = {0, 0, 2, 3, 4, 5, 6, 12, 9, 8, 7};
static const uint8_t kDtRange[11] = {58, 255, 12, 31, 24, 60, 60, 255, 255, 255, 255};

uint32_t
sort_get_bucket_seq_date_first(const uint8_t* dt)
{
    // The byte is read as signed, so values below zero come first: 0xFF is -1 and gives 18, just
    // under the 19 of a zero byte. The mask keeps the result inside the 256 buckets of the date
    // passes.
    return (uint32_t)((int32_t)(int8_t)dt[1] + 19) & 0xFF;
}

uint32_t
sort_get_bucket_seq_date(const uint8_t* dt, uint16_t level)
{
    // Level 0 of a pass has already used byte 1 through the first-bucket function, so a date pass
    // reads bytes 1, 0, 2 and 3 at its levels 0 to 3. Levels past the table use its last entry.
    return dt[kDtByte[level < 11 ? level : 10]];
}

uint32_t
sort_get_bucket_seq_datetime_first(const uint8_t* dt)
{
    return sort_get_bucket_seq_date_first(dt);
}

uint32_t
sort_get_bucket_seq_datetime(const uint8_t* dt, uint16_t level)
{
    return sort_get_bucket_seq_date(dt, level);
}

uint32_t
sort_get_bucket_range_date(uint16_t level)
{
    // Levels after the last one of the date pass have no range and give 0.
    return level < 4 ? kDtRange[level] : 0;
}

uint32_t
sort_get_bucket_range_datetime(uint16_t level)
{
    return level < 11 ? kDtRange[level] : 0;
}

static bool
dec_exhausted(const xdec* x, uint16_t level)
{
    if (x->sign == 128) {
        return true;
    }
    uint32_t len = x->len;
    // A closing 102 is left out of the length unless the sign byte is 193, so four stored bytes
    // ending in 102 are exhausted from level 3 on.
    if (x->sign != 193 && len > 0 && x->value[len - 1] == 102) {
        len--;
    }
    return len <= level;
}

uint32_t
sort_get_bucket_seq_dec_first(const uint8_t* dec)
{
    const xdec* x = (const xdec*)dec;
    /* Zero sits between the negative values (first stored byte at most 62) and the
     * positive ones (at least 193): its own sign byte. */
    if (x->sign == 128) {
        return 128;
    }
    return x->len == 0 ? (x->sign == 62 ? 101 : 1) : x->value[0];
}

uint32_t
sort_get_bucket_seq_dec(const uint8_t* dec, uint16_t level)
{
    const xdec* x = (const xdec*)dec;
    if (dec_exhausted(x, level)) {
        // A value that has run out still needs a bucket at each remaining level: 101 under sign
        // byte 62 and 1 otherwise, the same pair the first pass uses for an empty value.
        return x->sign == 62 ? 101 : 1;
    }
    return x->value[level];
}

/* ---- eligibility and set-up ---- */

int32_t
bdta3_sort_need_bucket(xqenv* env, const bdta3* b, const uint16_t* keys, uint16_t n,
                       uint16_t key_flags)
{
    // The first key alone decides; no key, or a key outside the block, gives 0.
    if (n == 0 || keys[0] >= b->n_cols) {
        return 0;
    }
    int16_t t = b->types[keys[0]];
    // Type 13 gets 0 here, while bdta3_bucket_sort_col does accept it.
    if (numeric_type(t) && t != 13) {
        return 1;
    }
    if (char_type(t)) {
        // A character key is turned down only when flag 0x200 is set and the charset parameter is
        // 0; either condition alone still gives 1.
        return (key_flags & 0x200) != 0 && ini_get_value2(env, INI_PARA_GLOBAL_CHARSET) == 0 ? 0
                                                                                             : 1;
    }
    return 0;
}

void
bdta3_sort_args_init(bdta3_sort_args* a, bdta3* b, const uint16_t* keys, void* spare,
                     sort2_cmp_fun cmp, const uint8_t* dirs, uint16_t key_flags, uint16_t n_keys)
{
    (void)spare;
    // Zeroing leaves the heap, links and flags null, which the grow and release helpers take as
    // nothing held. The block, keys and directions are kept as pointers and must outlive the sort.
    memset(a, 0, sizeof(*a));
    a->block = b;
    a->keys = keys;
    a->cmp = cmp;
    a->dirs = dirs;
    a->key_flags = key_flags;
    a->n_keys = n_keys;
}

int32_t
bucket_extend_heap_size(xqenv* env, rt_memobj* m, bdta3_sort_args* a, uint32_t size)
{
    if (a->heap != nullptr && (uint32_t)a->heap_cap >= size) {
        return 0;
    }
    // The first allocation takes at least 2000 items and later ones double. When doubling falls
    // short the request wins: from 2000, a request for 4500 exceeds 4000 and gives 4500.
    uint32_t cap =
        a->heap == nullptr ? (size > kHeapFirst ? size : kHeapFirst) : (uint32_t)a->heap_cap * 2;
    if (cap < size) {
        cap = size;
    }
    double mb = 0;
    void* p = take(env, m, (uint64_t)cap * sizeof(bdta3_sort_item), &mb);
    if (p == nullptr) {
        return kNoMemory;
    }
    // The old items are dropped, not carried over, so callers must fill the heap after this call.
    // Releasing them only now leaves the old heap in place when the new allocation fails.
    give(env, m, a->heap, a->heap_mb);
    a->heap = (bdta3_sort_item*)p;
    a->heap_cap = (int32_t)cap;
    a->heap_mb = mb;
    return 0;
}

/* ---- the per-type passes ---- */

#define XQ_BUCKET_PASS(name, fn, nb, last)                                                         \
    int32_t name(xqenv* env, rt_memobj* m, bdta3_sort_args* a, uint32_t* n,                        \
                 bdta3_sort_item* items, uint32_t* out, uint16_t level)                            \
    {                                                                                              \
        static const Shape s{nb, last};                                                            \
        return pass<fn>(env, m, a, n, items, out, level, s);                                       \
    }

// The last two arguments are the bucket count and the final level. int32_first returns up to 256,
// hence 257 buckets, and four key bytes end at level 3.
XQ_BUCKET_PASS(bdta3_bucket_sort_int32, b_int32, 257, 3)
XQ_BUCKET_PASS(bdta3_bucket_sort_int64, b_int64, 257, 7)
XQ_BUCKET_PASS(bdta3_bucket_sort_float, b_float, 257, 3)
XQ_BUCKET_PASS(bdta3_bucket_sort_double, b_double, 257, 7)
XQ_BUCKET_PASS(bdta3_bucket_sort_date, b_date, 256, 3)
XQ_BUCKET_PASS(bdta3_bucket_sort_datetime, b_datetime, 256, 10)
XQ_BUCKET_PASS(bdta3_bucket_sort_dec, b_dec, 257, 20)

#undef XQ_BUCKET_PASS

int32_t
bdta3_bucket_sort_varchar_zero(xqenv* env, rt_memobj* m, bdta3_sort_args* a,
                               const bdta3_sort_item* items, uint32_t head, uint32_t n,
                               uint32_t* out)
{
    Node* base = nodes(a);
    // The members shared a bucket at every earlier level and end here, so with blanks ignored
    // their keys are equal and list order is kept.
    if (a->blank_sig == 0) {
        uint32_t x = head;
        for (uint32_t i = 0; i < n; i++) {
            out[i] = items[base[x].item].row;
            x = base[x].next;
        }
        return 0;
    }
    int32_t rc = to_heap(env, m, a, items, head, n);
    if (rc < 0) {
        return rc;
    }
    for (uint32_t i = 0; i < n; i++) {
        // Only the scratch items are pointed at the blank count; the shared items keep their
        // cells. As the texts already match, the count alone decides the order.
        a->heap[i].cell = &((bdta3_colstr*)a->heap[i].cell)->n_blanks;
    }
    // The counts follow the key's direction: 3, 0 and 1 blanks come out as 0, 1, 3 when ascending.
    bdta3_sort_col(env, m, 7, n, a->heap, key_col(a), sort2_cmp_simple_ulint, a->dirs[0], 0);
    for (uint32_t i = 0; i < n; i++) {
        out[i] = a->heap[i].row;
    }
    return 0;
}

int32_t
bdta3_quick_sort_col_three_low(xqenv* env, rt_memobj* m, bdta3_sort_args* a, bdta3_sort_item* items,
                               uint32_t head, uint32_t n, uint32_t* out, uint16_t level,
                               uint32_t* n_before, uint32_t* before_head, uint32_t* n_after,
                               uint32_t* after_head, uint32_t* pivot_tail)
{
    (void)m;
    Node* base = nodes(a);
    bool desc = xsort2_is_desc(a->dirs[0]) != 0;
    // The first member is the pivot. Nodes are relinked in place, so no free ones are needed, and
    // each group keeps list order: keys 5, 3, 5, 8 ascending give 3 before, both 5s with the pivot
    // and 8 after.
    uint32_t pv = head;
    const void* pcell = items[base[pv].item].cell;
    uint32_t bh = kNone, bt = kNone, ah = kNone, at = kNone, pt = pv;
    uint32_t nb = 0, na = 0;
    uint32_t x = base[pv].next;
    for (uint32_t i = 1; i < n; i++) {
        // The successor is read first, because x is about to become the tail of its group and link
        // to itself.
        uint32_t nx = base[x].next;
        // The pivot is the left operand, so a positive result puts x before it. A descending key
        // flips the sign and with it the side.
        int32_t r = a->cmp(env, pcell, items[base[x].item].cell, a->key_flags);
        if (desc) {
            r = -r;
        }
        uint32_t *h, *t;
        if (r > 0) {
            h = &bh, t = &bt, nb++;
        } else if (r < 0) {
            h = &ah, t = &at, na++;
        } else {
            h = nullptr, t = &pt;
        }
        // The first member of a partition becomes its head. The pivot group never needs this step,
        // since its tail starts at the pivot, which leaves head as that group's first node.
        if (h != nullptr && *h == kNone) {
            *h = x;
        } else {
            base[*t].next = x;
        }
        *t = x;
        base[x].next = x;
        x = nx;
    }
    // If no member equalled the pivot, its link still leads to the old successor, which now
    // belongs to another partition.
    base[pt].next = pt;
    (void)out;
    (void)level;
    *n_before = nb;
    *before_head = bh;
    *n_after = na;
    *after_head = ah;
    *pivot_tail = pt;
    return 0;
}

int32_t
bdta3_quick_sort_col_three(xqenv* env, rt_memobj* m, bdta3_sort_args* a, bdta3_sort_item* items,
                           uint32_t head, uint32_t n, uint32_t* out, uint16_t level)
{
    uint32_t nb = 0, bh = 0, na = 0, ah = 0, pt = 0;
    int32_t rc = bdta3_quick_sort_col_three_low(env, m, a, items, head, n, out, level, &nb, &bh,
                                                &na, &ah, &pt);
    if (rc < 0) {
        return rc;
    }
    Node* base = nodes(a);
    uint32_t* free_at = a->links_free;
    // The members already share the byte at this level, so the partitions continue with the one
    // after it.
    uint16_t next = (uint16_t)(level + 1);
    uint32_t pos = 0;
    // An empty partition has no valid head, so the count is tested before the head is used.
    if (nb > 0) {
        a->links_free = free_at;
        rc = char_list(env, m, a, items, bh, nb, out, next);
        if (rc < 0) {
            return rc;
        }
        pos = nb;
    }
    /* Members equal to the pivot are final: the comparer saw the whole text. */
    for (uint32_t x = head, i = 0; i < n - nb - na; i++) {
        out[pos++] = items[base[x].item].row;
        x = base[x].next;
    }
    if (na > 0) {
        // Both partitions may use the same free area, because the first is finished before the
        // second starts. The reset is needed since sorting the first can move a->links_free.
        a->links_free = free_at;
        rc = char_list(env, m, a, items, ah, na, out + pos, next);
    }
    return rc;
}

int32_t
bdta3_bucket_sort_varchar(xqenv* env, rt_memobj* m, bdta3_sort_args* a, uint32_t* pn,
                          bdta3_sort_item* items, uint32_t* out, uint16_t level)
{
    uint32_t n = *pn;
    if (n == 0) {
        return 0;
    }
    Node* base = nodes(a);
    uint32_t wbase = (uint32_t)(a->links_free - a->links) / 2;
    if ((uint64_t)wbase + n > a->links_cap) {
        return kNoMemory;
    }
    uint32_t heads[257], tails[257];
    uint32_t* counts = a->counts;
    // Sorting a bucket can run this function again and overwrite a->counts and a->tails, so the
    // loops below rely on these local arrays.
    uint32_t cnt[257];
    for (uint32_t b = 0; b < 257; b++) {
        heads[b] = tails[b] = kNone;
        cnt[b] = 0;
    }
    uint32_t big = kNone, most = 0;
    uint32_t cur = a->head;
    for (uint32_t t = 0; t < n; t++) {
        uint32_t it = t;
        if (level > 0) {
            it = base[cur].item;
            cur = base[cur].next;
        }
        uint32_t b = b_char(a, items[it].cell, level);
        uint32_t idx = wbase + t;
        base[idx] = Node{idx, it};
        if (tails[b] == kNone) {
            heads[b] = idx;
        } else {
            base[tails[b]].next = idx;
        }
        tails[b] = idx;
        cnt[b]++;
        // Bucket 0 is never the dominant one: its members have ended and go to
        // bdta3_bucket_sort_varchar_zero, not to a deeper level.
        if (b != 0 && cnt[b] > most) {
            most = cnt[b];
            big = b;
        }
    }
    memcpy(counts, cnt, sizeof(cnt));
    memcpy(a->tails, tails, sizeof(tails));
    if (most * 2 <= n) {
        big = kNone;
    }
    bool desc = xsort2_is_desc(a->dirs[0]) != 0;
    uint32_t pos = 0, big_pos = 0;
    int32_t rc = 0;
    // Text that has ended sorts before text that goes on, so in ascending order bucket 0 is
    // written ahead of the loop.
    if (!desc && cnt[0] > 0) {
        rc = bdta3_bucket_sort_varchar_zero(env, m, a, items, heads[0], cnt[0], out);
        if (rc < 0) {
            return rc;
        }
        pos = cnt[0];
    }
    uint32_t* fresh = a->links + (size_t)(wbase + n) * 2;
    /* One bucket's members into out: the rules by size, share and depth. */
    auto one = [&](uint32_t b, uint32_t* dst, uint32_t* area) -> int32_t {
        uint32_t c = cnt[b];
        if (c == 1) {
            dst[0] = items[base[heads[b]].item].row;
            return 0;
        }
        a->links_free = area;
        if (c > kSmallBucket && level < kDeepLevel) {
            // Of 1000 members, a bucket of 800 meets the share (8000 >= 8000) and is partitioned
            // by comparison, while one of 700 is split by the next byte until level 8. A long
            // common prefix would otherwise cost a whole pass for each byte.
            if ((uint64_t)c * 10 >= (uint64_t)n * 8 || level >= kQuickLevel) {
                /* The partitions are sorted behind this level's nodes, which hold the
                 * pivot group and the other partition meanwhile. */
                a->links_free = fresh;
                return bdta3_quick_sort_col_three(env, m, a, items, heads[b], c, dst, level);
            }
            return char_list(env, m, a, items, heads[b], c, dst, (uint16_t)(level + 1));
        }
        return heap_bucket(env, m, a, items, heads[b], c, dst);
    };
    for (uint32_t k = 1; k < 257; k++) {
        // Descending order visits 256 down to 1; bucket 0 is outside this loop in both directions.
        uint32_t b = desc ? 257 - k : k;
        if (cnt[b] == 0) {
            continue;
        }
        if (b == big) {
            big_pos = pos;
            pos += cnt[b];
            continue;
        }
        rc = one(b, out + pos, fresh);
        if (rc < 0) {
            return rc;
        }
        pos += cnt[b];
    }
    if (big != kNone) {
        rc = one(big, out + big_pos, a->links + (size_t)wbase * 2);
        if (rc < 0) {
            return rc;
        }
    }
    if (desc && cnt[0] > 0) {
        rc = bdta3_bucket_sort_varchar_zero(env, m, a, items, heads[0], cnt[0], out + pos);
        if (rc < 0) {
            return rc;
        }
    }
    *pn = n;
    return 0;
}

int32_t
bdta3_bucket_sort_col(xqenv* env, rt_memobj* m, bdta3_sort_args* a, uint32_t n,
                      bdta3_sort_item* items, int32_t mode, uint32_t* out, int32_t use_sel)
{
    a->same_flags = nullptr;
    a->same_mb = 0;
    a->same_pos = 0;
    if (n == 0) {
        return 0;
    }
    // A single row needs neither nodes nor flags. The flags stay null here, for character keys,
    // and for a lone key with mode 0, so callers must test the pointer before reading it.
    if (n == 1) {
        out[0] = items[0].row;
        return 0;
    }
    int16_t type = key_type(a);
    bool later = a->n_keys > 1 || mode != 0;
    if (later && numeric_type(type)) {
        double mb = 0;
        // One bit per output row, rounded up to whole bytes: 9 rows take 2.
        uint64_t bytes = ((uint64_t)n + 7) / 8;
        a->same_flags = (uint8_t*)take(env, m, bytes, &mb);
        if (a->same_flags == nullptr) {
            return kNoMemory;
        }
        // mark_same sets bits but never clears one, so the array has to start at zero.
        memset(a->same_flags, 0, (size_t)bytes);
        a->same_mb = mb;
    }
    double links_mb = 0;
    // Two nodes of 8 bytes per row, so 1000 rows take 16,000 bytes. The first level fills one half
    // and deeper levels work in the other.
    a->links = (uint32_t*)take(env, m, (uint64_t)n * 2 * sizeof(Node), &links_mb);
    if (a->links == nullptr) {
        bdta3_sort_args_free_same_flags(env, m, a);
        return kNoMemory;
    }
    a->links_cap = 2 * n;
    a->links_free = a->links;
    a->links_cur = a->links;
    // Level 0 takes its members straight from items and does not follow this list, so the new
    // buffer is written before it is read.
    a->head = 0;
    int32_t rc = kNoMemory;
    uint32_t cnt = n;
    if (char_type(type)) {
        a->heap_cap = 0;
        a->heap = nullptr;
        uint16_t f = a->key_flags;
        // Flag 0x100 turns folding off and 0x200 alone keeps it on. With neither set, the case
        // sensitivity parameter decides, and a value of 1 turns folding off.
        a->fold_case = (f & 0x100) != 0 ? 0 : 1;
        if ((f & 0x300) == 0 && ini_get_value2(env, INI_PARA_GLOBAL_STR_CASE_SENSITIVE) == 1) {
            a->fold_case = 0;
        }
        // Any one of the three settings is enough to make trailing blanks count.
        a->blank_sig = a->cmp == sort2_cmp_simple_str_with_blank ||
                               global_dta_var.blank_cmp_flag == 1 ||
                               dta_var_get_space_compare_mode(env) == 1
                           ? 1
                           : 0;
        rc = bdta3_bucket_sort_varchar(env, m, a, &cnt, items, out, 0);
        // Released after success and failure alike, because a bucket may have grown the heap
        // before a later step failed.
        give(env, m, a->heap, a->heap_mb);
        a->heap = nullptr;
        a->heap_cap = 0;
        if (rc == 0 && later) {
            const bdta3_col* col = key_col(a);
            uint16_t w = col->data->funs->width;
            // Character passes set no same-key flags; here the items are rebuilt in output order.
            // With a row selection the cell address needs the physical row, while the item keeps
            // the row number from out.
            for (uint32_t i = 0; i < n; i++) {
                uint32_t at =
                    use_sel != 0 && col->row_sel != nullptr ? col->row_sel[out[i]] : out[i];
                items[i] = bdta3_sort_item{(uint8_t*)col->data->values + (size_t)at * w, out[i],
                                           DOP_STATE_VALUE};
            }
        }
    } else {
        switch (type) {
        // These four types share one pass, which takes the cell width from the column.
        case 5:
        case 6:
        case 7:
        case 13:
            rc = bdta3_bucket_sort_int32(env, m, a, &cnt, items, out, 0);
            break;
        case 8:
            rc = bdta3_bucket_sort_int64(env, m, a, &cnt, items, out, 0);
            break;
        case 9:
            rc = bdta3_bucket_sort_dec(env, m, a, &cnt, items, out, 0);
            break;
        case 10:
            rc = bdta3_bucket_sort_float(env, m, a, &cnt, items, out, 0);
            break;
        case 11:
            rc = bdta3_bucket_sort_double(env, m, a, &cnt, items, out, 0);
            break;
        case 14:
            rc = bdta3_bucket_sort_date(env, m, a, &cnt, items, out, 0);
            break;
        case 16:
            rc = bdta3_bucket_sort_datetime(env, m, a, &cnt, items, out, 0);
            break;
        default:
            rc = kNoMemory;
            break;
        }
    }
    give(env, m, a->links, links_mb);
    a->links = nullptr;
    a->links_free = a->links_cur = nullptr;
    a->links_cap = 0;
    // After a failure the flags are already released; after success they stay for the caller to
    // read and free.
    if (rc < 0) {
        bdta3_sort_args_free_same_flags(env, m, a);
    }
    return rc;
}

void
bdta3_sort_args_free_same_flags(xqenv* env, rt_memobj* m, bdta3_sort_args* a)
{
    // Clearing the pointer afterwards lets a second call do nothing, since give ignores null.
    give(env, m, a->same_flags, a->same_mb);
    a->same_flags = nullptr;
    a->same_mb = 0;
}

}  // extern "C"
