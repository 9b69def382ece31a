/* Batch data blocks: ordering the sort items of one key column. The heap sorts need
 * no memory; the counting sort of integers, the radix sort of REAL and DOUBLE keys
 * and the keyed records of text sorts reserve their working buffers in the
 * process-wide sort budget first and decline (answer 0) whenever the budget, the
 * memory object or the parameter SORT_OPT_SIZE says no, so the caller falls back to
 * the sort without them. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mbs.h"

namespace {

constexpr uint32_t kCountsPerMb = 262144; /* 4-byte counts in a megabyte */
constexpr uint32_t kCountMinRows = 100;

inline int32_t
call(xqenv* env, sort2_cmp_fun cmp, const bdta3_sort_item& a, const bdta3_sort_item& b,
     uint16_t flags)
{
    return cmp(env, a.cell, b.cell, flags);
}

/* The flag-aware order: NULL below everything, catch-all bounds above. */
inline int32_t
flag_cmp(xqenv* env, sort2_cmp_fun cmp, const bdta3_sort_item& a, const bdta3_sort_item& b)
{
    if (a.state == DOP_STATE_NULL) {
        return b.state == DOP_STATE_NULL ? 0 : -1;
    }
    if (b.state == DOP_STATE_NULL) {
        return 1;
    }
    if (a.state == DOP_STATE_ALL) {
        return b.state == DOP_STATE_ALL ? 0 : 1;
    }
    if (b.state == DOP_STATE_ALL) {
        return -1;
    }
    return cmp(env, a.cell, b.cell, 0);
}

/* A reservation in whole megabytes, returned by the destructor. */
class Budget {
public:
    explicit Budget(uint64_t bytes)
        : mb_((double)(bytes >> 20)), ok_(sort_alloc_global_sort_buf(mb_) == 1)
    {}
    ~Budget()
    {
        if (ok_) {
            sort_free_global_sort_buf(mb_);
        }
    }
    bool ok() const { return ok_; }
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

private:
    double mb_;
    bool ok_;
};

/* A piece of the memory object, given back when the object can free singly. */
class Piece {
public:
    Piece(xqenv* env, rt_memobj* m, size_t bytes)
        : env_(env), m_(m),
          p_(bytes > 0 ? m->alloc_fn(env, m->ctx, bytes, __FILE__, __LINE__) : nullptr)
    {}
    ~Piece()
    {
        if (p_ != nullptr && m_->free_fn != nullptr) {
            m_->free_fn(env_, m_->ctx, p_);
        }
    }
    void* get() const { return p_; }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

private:
    xqenv* env_;
    rt_memobj* m_;
    void* p_;
};

inline int64_t
int_key(uint16_t type, const void* cell)
{
    if (type == 8) {
        int64_t v;
        memcpy(&v, cell, 8);
        return v;
    }
    int32_t v;
    memcpy(&v, cell, 4);
    return v;
}

inline uint32_t
sort_opt_size(xqenv* env)
{
    int32_t v = ini_get_value2(env, INI_PARA_SORT_OPT_SIZE);
    return v > 0 ? (uint32_t)v : 0;
}

/* Stable counting placement of items by key[i] - min into out; ascending walks from
 * the last item, descending from the first and is reversed on the way back, so
 * equal keys keep their input order in both directions. */
template <class KeyOf>
void
count_place(uint32_t n, bdta3_sort_item* items, bdta3_sort_item* scratch, uint32_t* counts,
            uint64_t range, bool asc, KeyOf key_of)
{
    memset(counts, 0, (size_t)range * sizeof(uint32_t));
    for (uint32_t i = 0; i < n; i++) {
        counts[key_of(i)]++;
    }
    for (uint64_t v = 1; v < range; v++) {
        counts[v] += counts[v - 1];
    }
    if (asc) {
        for (uint32_t i = n; i-- > 0;) {
            scratch[--counts[key_of(i)]] = items[i];
        }
        memcpy(items, scratch, (size_t)n * sizeof *items);
    } else {
        for (uint32_t i = 0; i < n; i++) {
            scratch[--counts[key_of(i)]] = items[i];
        }
        for (uint32_t i = 0; i < n; i++) {
            items[i] = scratch[n - 1 - i];
        }
    }
}

/* Stable least-significant-digit placement of items by their keys (key[i] belongs to
 * items[i], at most max): as few passes of at most kDigitBits bits as the largest key
 * needs, each a counting placement; a pass whose digit is the same for every item is
 * skipped. keys2 is scratch of n keys. */
constexpr uint32_t kDigitBits = 11;

void
digit_place(uint32_t n, bdta3_sort_item* items, bdta3_sort_item* scratch, uint64_t* keys,
            uint64_t* keys2, uint64_t max)
{
    const uint32_t bits = 64 - (uint32_t)__builtin_clzll(max | 1);
    const uint32_t passes = (bits + kDigitBits - 1) / kDigitBits;
    const uint32_t width = (bits + passes - 1) / passes;
    const uint64_t mask = (1ull << width) - 1;
    uint32_t counts[1u << kDigitBits];
    bdta3_sort_item* from = items;
    bdta3_sort_item* to = scratch;
    for (uint32_t p = 0; p < passes; p++) {
        const uint32_t shift = p * width;
        memset(counts, 0, (size_t)(mask + 1) * sizeof counts[0]);
        for (uint32_t i = 0; i < n; i++) {
            counts[(keys[i] >> shift) & mask]++;
        }
        if (counts[(keys[0] >> shift) & mask] == n) {
            continue;
        }
        uint32_t sum = 0;
        for (uint64_t d = 0; d <= mask; d++) {
            uint32_t c = counts[d];
            counts[d] = sum;
            sum += c;
        }
        for (uint32_t i = 0; i < n; i++) {
            uint32_t at = counts[(keys[i] >> shift) & mask]++;
            to[at] = from[i];
            keys2[at] = keys[i];
        }
        bdta3_sort_item* t = from;
        from = to;
        to = t;
        uint64_t* tk = keys;
        keys = keys2;
        keys2 = tk;
    }
    if (from != items) {
        memcpy(items, from, (size_t)n * sizeof *items);
    }
}

/* The comparer-driven sort of the method choice: an introspective sort in place and
 * without working memory, like the heap sort, but whose partitions walk the items in
 * order, which keeps large sorts in cache where the heap's sift jumps across the
 * whole array. Short runs go to insertion sort and a run that partitions badly too
 * often to the heap sort, so the cost stays n log n. Every cursor is bounded by its
 * run: a comparer that is not a consistent order gives a wrong order, never a read
 * past the items. Equal keys end in no defined order, as with the heap sort. */
constexpr uint32_t kInsertionRun = 16;

/* The comparer's answer for two cells. Three comparers of plain integers are read
 * in line: their answers are the same, only the call is saved. */
struct CallCmp {
    sort2_cmp_fun cmp;
    bool text; /* the cells are text cells, whose bytes lie elsewhere */
    using Elem = bdta3_sort_item;
    int32_t operator()(xqenv* env, const Elem& a, const Elem& b, uint16_t flags) const
    {
        return cmp(env, a.cell, b.cell, flags);
    }
    void heap(xqenv* env, Elem* a, uint32_t n, uint8_t dir, uint16_t flags) const
    {
        bdta3_heap_sort_col(env, n, a, nullptr, cmp, dir, flags);
    }
    /* A partition cursor at item k moving by step: the cells some items ahead and
     * the text bytes of nearer ones are asked from memory early, so that a large
     * sort waits on many of them at once rather than on one at a time. */
    void ahead(const bdta3_sort_item* a, uint32_t n, uint32_t k, int32_t step) const
    {
        const int64_t cell = (int64_t)k + 16 * step, bytes = (int64_t)k + 8 * step;
        if (cell >= 0 && cell < n) {
            __builtin_prefetch(a[cell].cell);
        }
        if (text && bytes >= 0 && bytes < n) {
            __builtin_prefetch(((const bdta3_colstr*)a[bytes].cell)->data);
        }
    }
};

template <class T> struct ValueCmp {
    sort2_cmp_fun cmp;
    using Elem = bdta3_sort_item;
    int32_t operator()(xqenv*, const Elem& a, const Elem& b, uint16_t) const
    {
        T x, y;
        memcpy(&x, a.cell, sizeof x);
        memcpy(&y, b.cell, sizeof y);
        return (int32_t)(x > y) - (int32_t)(x < y);
    }
    void heap(xqenv* env, Elem* a, uint32_t n, uint8_t dir, uint16_t flags) const
    {
        bdta3_heap_sort_col(env, n, a, nullptr, cmp, dir, flags);
    }
    void ahead(const Elem*, uint32_t, uint32_t, int32_t) const {}
};

inline uint32_t
text_len(const bdta3_colstr* c)
{
    return c->len > 0 ? (uint32_t)c->len : 0;
}

/* The text comparers' answer where their byte comparison is memcmp's (see
 * bytes_compared_as_they_are), worked out in line: the same steps as the comparer,
 * without its chain of calls. */
inline int32_t
text_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b, bool with_blank)
{
    uint32_t la = text_len(a), lb = text_len(b);
    uint32_t n = la < lb ? la : lb;
    int r = n == 0 ? 0 : memcmp(a->data, b->data, n);
    if (r != 0) {
        return r > 0 ? 1 : -1;
    }
    if (la == lb) {
        uint32_t ba = a->n_blanks > 0 ? (uint32_t)a->n_blanks : 0;
        uint32_t bb = b->n_blanks > 0 ? (uint32_t)b->n_blanks : 0;
        if (!with_blank || ba == bb) {
            return 0;
        }
        return ba > bb ? 1 : -1;
    }
    return dta_str_cmp_phase2(env, (const uint8_t*)a->data, la,
                              a->n_blanks > 0 ? (uint32_t)a->n_blanks : 0, (const uint8_t*)b->data,
                              lb, b->n_blanks > 0 ? (uint32_t)b->n_blanks : 0);
}

/* Text items compared in line (see text_cmp). */
struct TextCmp {
    sort2_cmp_fun cmp;
    bool with_blank;
    using Elem = bdta3_sort_item;
    int32_t operator()(xqenv* env, const Elem& a, const Elem& b, uint16_t) const
    {
        return text_cmp(env, (const bdta3_colstr*)a.cell, (const bdta3_colstr*)b.cell, with_blank);
    }
    void heap(xqenv* env, Elem* a, uint32_t n, uint8_t dir, uint16_t flags) const
    {
        bdta3_heap_sort_col(env, n, a, nullptr, cmp, dir, flags);
    }
    void ahead(const Elem* a, uint32_t n, uint32_t k, int32_t step) const
    {
        CallCmp{cmp, true}.ahead(a, n, k, step);
    }
};

/* A text item with eight bytes of its text in front, read once before the sort:
 * seven bytes from the offset that all the texts share, big-endian, then the bytes
 * left from there (at most 255). Most comparisons end on them, without the loads
 * from item to cell to text. */
struct PrefixRec {
    uint64_t key;
    bdta3_sort_item item;
};

inline uint64_t
prefix_key(const bdta3_colstr* c, uint32_t shared)
{
    uint32_t left = text_len(c) - shared;
    const uint8_t* p = (const uint8_t*)c->data + shared;
    uint64_t key = 0;
    for (uint32_t i = 0; i < 7; i++) {
        key = (key << 8) | (i < left ? p[i] : 0);
    }
    return (key << 8) | (left < 255 ? left : 255);
}

/* The comparer's answer from the keys where they tell it: two keys first differing
 * in a text byte that both texts hold order the texts as that byte does, which is
 * what the comparer's byte comparison answers (its only order when bytes are
 * compared as they are); everything else, ties and length questions, goes to the
 * comparer itself. */
struct PrefixCmp {
    sort2_cmp_fun cmp;
    bdta3_sort_item* scratch; /* the caller's items, unused while the records sort */
    uint32_t shared; /* the leading bytes every text holds alike */
    bool with_blank;
    using Elem = PrefixRec;
    int32_t operator()(xqenv* env, const Elem& a, const Elem& b, uint16_t flags) const
    {
        uint64_t d = a.key ^ b.key;
        if (d != 0) {
            uint32_t at = (uint32_t)__builtin_clzll(d) >> 3;
            uint32_t la = (uint32_t)(a.key & 0xFF), lb = (uint32_t)(b.key & 0xFF);
            if (at < 7 && at < la && at < lb) {
                return a.key < b.key ? -1 : 1;
            }
        }
        (void)flags;
        return text_cmp(env, (const bdta3_colstr*)a.item.cell, (const bdta3_colstr*)b.item.cell,
                        with_blank);
    }
    /* The heap sort of the items themselves, so that a run that ends there comes
     * out as it would without the keys. */
    void heap(xqenv* env, Elem* a, uint32_t n, uint8_t dir, uint16_t flags) const
    {
        for (uint32_t i = 0; i < n; i++) {
            scratch[i] = a[i].item;
        }
        bdta3_heap_sort_col(env, n, scratch, nullptr, cmp, dir, flags);
        for (uint32_t i = 0; i < n; i++) {
            a[i].item = scratch[i];
            a[i].key = prefix_key((const bdta3_colstr*)scratch[i].cell, shared);
        }
    }
    void ahead(const Elem*, uint32_t, uint32_t, int32_t) const {}
};

template <class Cmp> class ComparerSort {
    using Elem = typename Cmp::Elem;

public:
    ComparerSort(xqenv* env, Cmp c, sort2_cmp_fun cmp, uint8_t dir, uint16_t key_flags)
        : env_(env), c_(c), cmp_(cmp), dir_(dir), flags_(key_flags),
          sign_(xsort2_is_desc(dir) ? -1 : 1)
    {}

    void sort(Elem* a, uint32_t n)
    {
        uint32_t depth = 0;
        for (uint32_t m = n; m > 1; m >>= 1) {
            depth += 2;
        }
        run(a, n, depth);
    }

private:
    bool less(const Elem& x, const Elem& y) const { return sign_ * c_(env_, x, y, flags_) < 0; }

    void insertion(Elem* a, uint32_t n) const
    {
        for (uint32_t i = 1; i < n; i++) {
            Elem t = a[i];
            uint32_t j = i;
            while (j > 0 && less(t, a[j - 1])) {
                a[j] = a[j - 1];
                j--;
            }
            a[j] = t;
        }
    }

    static void swap(Elem& x, Elem& y)
    {
        Elem t = x;
        x = y;
        y = t;
    }

    /* The median of the first, middle and last items, left in the middle. */
    void median_to_middle(Elem* a, uint32_t n) const
    {
        Elem& x = a[0];
        Elem& y = a[n / 2];
        Elem& z = a[n - 1];
        if (less(y, x)) {
            swap(x, y);
        }
        if (less(z, y)) {
            swap(y, z);
            if (less(y, x)) {
                swap(x, y);
            }
        }
    }

    void run(Elem* a, uint32_t n, uint32_t depth)
    {
        while (n > kInsertionRun) {
            if (depth == 0) {
                c_.heap(env_, a, n, dir_, flags_);
                return;
            }
            depth--;
            median_to_middle(a, n);
            const Elem pivot = a[n / 2];
            /* Both cursors stop on keys equal to the pivot, so runs of equal keys
             * split evenly. */
            uint32_t i = 0, j = n - 1;
            for (;;) {
                while (i < n - 1 && less(a[i], pivot)) {
                    i++;
                    c_.ahead(a, n, i, 1);
                }
                while (j > 0 && less(pivot, a[j])) {
                    j--;
                    c_.ahead(a, n, j, -1);
                }
                if (i >= j) {
                    break;
                }
                swap(a[i], a[j]);
                i++;
                j--;
            }
            /* [0, cut) holds no key above the pivot, [cut, n) none below. */
            uint32_t cut = j + 1;
            if (cut >= n) {
                cut = n - 1;
            }
            if (cut == 0) {
                cut = 1;
            }
            if (cut < n - cut) {
                run(a, cut, depth);
                a += cut;
                n -= cut;
            } else {
                run(a + cut, n - cut, depth);
                n = cut;
            }
        }
        insertion(a, n);
    }

    xqenv* env_;
    Cmp c_;
    sort2_cmp_fun cmp_;
    uint8_t dir_;
    uint16_t flags_;
    int32_t sign_;
};

constexpr uint32_t kPrefixMinRows = 64;

/* Whether the text comparer orders bytes as memcmp does, the one order the keys can
 * stand for: exact bytes asked for, or a comparison without case folding. */
bool
bytes_compared_as_they_are(xqenv* env, uint16_t flags)
{
    if ((flags & MBS_CMP_CASE_SENSITIVE) != 0 ||
        xqenv_attr_flag2_check(env, XQENV_FLAG2_EXACT_BYTES) != 0) {
        return true;
    }
    return (flags & MBS_CMP_IGNORE_CASE) == 0 && xq_mbsncmp_fun == xq_mbs_memcmp;
}

/* The text sort on records of key and item: the same introspective sort over the
 * same answers, so the same order, ties included; false (items untouched) when the
 * sort budget or the memory object gives no room for the records. */
bool
prefix_sort(xqenv* env, rt_memobj* m, uint32_t n, bdta3_sort_item* items, sort2_cmp_fun cmp,
            uint8_t dir, uint16_t key_flags)
{
    if (m == nullptr || m->alloc_fn == nullptr || sort_opt_size(env) == 0) {
        return false;
    }
    Budget budget((uint64_t)n * sizeof(PrefixRec));
    if (!budget.ok()) {
        return false;
    }
    Piece piece(env, m, (size_t)n * sizeof(PrefixRec));
    PrefixRec* r = (PrefixRec*)piece.get();
    if (r == nullptr) {
        return false;
    }
    const bdta3_colstr* first = (const bdta3_colstr*)items[0].cell;
    uint32_t shared = text_len(first);
    for (uint32_t i = 1; i < n && shared > 0; i++) {
        const bdta3_colstr* c = (const bdta3_colstr*)items[i].cell;
        uint32_t len = text_len(c);
        uint32_t k = 0;
        uint32_t lim = len < shared ? len : shared;
        while (k < lim && c->data[k] == first->data[k]) {
            k++;
        }
        shared = k;
    }
    for (uint32_t i = 0; i < n; i++) {
        r[i].key = prefix_key((const bdta3_colstr*)items[i].cell, shared);
        r[i].item = items[i];
    }
    ComparerSort<PrefixCmp>(env, {cmp, items, shared, cmp == sort2_cmp_simple_str_with_blank}, cmp,
                            dir, key_flags)
        .sort(r, n);
    for (uint32_t i = 0; i < n; i++) {
        items[i] = r[i].item;
    }
    return true;
}

}  // namespace

int32_t
xsort2_is_desc(uint8_t dir)
{
    return dir == 'D' || dir == 'd' || dir == 'l';
}

int32_t
xsort2_is_asc(uint8_t dir)
{
    return dir == 'A' || dir == 'a' || dir == 'L';
}

void
bdta3_heap_adjust(xqenv* env, sort2_cmp_fun cmp, uint8_t dir, uint16_t key_flags,
                  bdta3_sort_item* items, uint32_t k, uint32_t last)
{
    bool desc = xsort2_is_desc(dir) != 0;
    int32_t up = desc ? -1 : 1; /* the result that moves a child above its parent */
    bdta3_sort_item keep = items[k];
    uint64_t c = 2 * (uint64_t)k + 1;
    while (c <= last) {
        if (c < last && call(env, cmp, items[c], items[c + 1], key_flags) == -up) {
            c++;
        }
        if (call(env, cmp, items[c], keep, key_flags) != up) {
            break;
        }
        items[k] = items[c];
        k = (uint32_t)c;
        c = 2 * c + 1;
    }
    items[k] = keep;
}

void
bdta3_heap_sort_col(xqenv* env, uint32_t n, bdta3_sort_item* items, const bdta3_col*,
                    sort2_cmp_fun cmp, uint8_t dir, uint16_t key_flags)
{
    if (n < 2) {
        return;
    }
    for (uint32_t k = n / 2; k-- > 0;) {
        bdta3_heap_adjust(env, cmp, dir, key_flags, items, k, n - 1);
    }
    for (uint32_t i = n - 1; i >= 1; i--) {
        bdta3_sort_item t = items[0];
        items[0] = items[i];
        items[i] = t;
        if (i > 1) {
            bdta3_heap_adjust(env, cmp, dir, key_flags, items, 0, i - 1);
        }
    }
}

void
bdta3_heap_part_sort_col(xqenv* env, uint32_t n, uint32_t k, bdta3_sort_item* items,
                         bdta3_sort_item*, sort2_cmp_fun cmp, uint8_t dir, uint32_t* count)
{
    if (k == 0 || n == 0) {
        *count = 0;
        return;
    }
    if (k > n) {
        k = n;
    }
    /* The heap of the opposite direction brings the wanted end to the root. */
    uint8_t rev = xsort2_is_desc(dir) ? (uint8_t)'A' : (uint8_t)'D';
    for (uint32_t j = n / 2; j-- > 0;) {
        bdta3_heap_adjust(env, cmp, rev, 0, items, j, n - 1);
    }
    uint32_t extracted = 0;
    for (uint32_t i = n - 1; i >= 1; i--) {
        bdta3_sort_item t = items[0];
        items[0] = items[i];
        items[i] = t;
        extracted++;
        if (extracted > k && cmp(env, items[i].cell, items[n - k].cell, 0) != 0) {
            *count = extracted - 1;
            return;
        }
        if (i > 1) {
            bdta3_heap_adjust(env, cmp, rev, 0, items, 0, i - 1);
        }
    }
    /* The root left over is the last one in order; it ties with the k-th or k is n. */
    if (k < n && cmp(env, items[0].cell, items[n - k].cell, 0) != 0) {
        *count = n - 1;
        return;
    }
    *count = n;
}

void
bdta3_heap_adjust_with_null_flag(xqenv* env, sort2_cmp_fun cmp, uint8_t dir, bdta3_sort_item* items,
                                 uint32_t k, uint32_t last)
{
    int32_t sign = xsort2_is_desc(dir) ? -1 : 1;
    bdta3_sort_item keep = items[k];
    uint64_t c = 2 * (uint64_t)k + 1;
    while (c <= last) {
        if (c < last && sign * flag_cmp(env, cmp, items[c], items[c + 1]) < 0) {
            c++;
        }
        if (sign * flag_cmp(env, cmp, items[c], keep) <= 0) {
            break;
        }
        items[k] = items[c];
        k = (uint32_t)c;
        c = 2 * c + 1;
    }
    items[k] = keep;
}

void
bdta3_heap_sort_col_with_null_flag(xqenv* env, uint32_t n, bdta3_sort_item* items,
                                   sort2_cmp_fun cmp, uint8_t dir)
{
    if (n < 2) {
        return;
    }
    for (uint32_t k = n / 2; k-- > 0;) {
        bdta3_heap_adjust_with_null_flag(env, cmp, dir, items, k, n - 1);
    }
    for (uint32_t i = n - 1; i >= 1; i--) {
        bdta3_sort_item t = items[0];
        items[0] = items[i];
        items[i] = t;
        if (i > 1) {
            bdta3_heap_adjust_with_null_flag(env, cmp, dir, items, 0, i - 1);
        }
    }
}

int32_t
bdta3_count_sort_col_int_with_space(xqenv*, rt_memobj*, uint16_t type, uint32_t n,
                                    bdta3_sort_item* items, uint8_t dir, bdta3_sort_item* scratch,
                                    uint32_t* counts, const int64_t* min, const int64_t* max)
{
    if (n < 2 || *max <= *min) {
        return 1;
    }
    uint64_t range = (uint64_t)*max - (uint64_t)*min + 1;
    int64_t lo = *min;
    count_place(n, items, scratch, counts, range, xsort2_is_asc(dir) != 0,
                [&](uint32_t i) { return (uint64_t)int_key(type, items[i].cell) - (uint64_t)lo; });
    return 1;
}

int32_t
bdta3_count_sort_col_int(xqenv* env, rt_memobj* m, uint16_t type, uint32_t n,
                         bdta3_sort_item* items, uint8_t dir)
{
    if (n < 2) {
        return 1;
    }
    int64_t lo = int_key(type, items[0].cell), hi = lo;
    for (uint32_t i = 1; i < n; i++) {
        int64_t v = int_key(type, items[i].cell);
        if (v < lo) {
            lo = v;
        }
        if (v > hi) {
            hi = v;
        }
    }
    if (lo == hi) {
        return 1;
    }
    int64_t span;
    if (__builtin_sub_overflow(hi, lo, &span)) {
        return 0;
    }
    uint64_t range = (uint64_t)span + 1;
    if (range > (uint64_t)sort_opt_size(env) * kCountsPerMb) {
        return 0;
    }
    /* The reservation is what a count per value of the range would take, so that the
     * budget accepts or declines this sort exactly as for the plain counting sort. */
    uint64_t bytes = 4 * range + 16 * (uint64_t)n;
    Budget budget(bytes);
    if (!budget.ok()) {
        return 0;
    }
    /* The keys are placed a digit at a time, so the cost follows the rows and the
     * number of digits of the range, never the range itself. */
    Piece scratch(env, m, (size_t)n * sizeof(bdta3_sort_item));
    Piece keys(env, m, (size_t)n * 2 * sizeof(uint64_t));
    if (scratch.get() == nullptr || keys.get() == nullptr) {
        return 0;
    }
    uint64_t* k = (uint64_t*)keys.get();
    const bool asc = xsort2_is_asc(dir) != 0;
    for (uint32_t i = 0; i < n; i++) {
        uint64_t v = (uint64_t)int_key(type, items[i].cell);
        k[i] = asc ? v - (uint64_t)lo : (uint64_t)hi - v;
    }
    digit_place(n, items, (bdta3_sort_item*)scratch.get(), k, k + n, (uint64_t)span);
    return 1;
}

namespace {

/* Field bits, from the most significant bit 0, least significant field first. */
constexpr uint8_t kFloatFields[] = {20, 31, 9, 19, 1, 8};
constexpr uint8_t kDoubleFields[] = {48, 63, 30, 47, 12, 29, 1, 11};
constexpr uint32_t kFloatCountArea = 16384;
constexpr uint32_t kDoubleCountArea = 1048576;

inline uint64_t
value_bits(const void* cell, bool is_float)
{
    if (is_float) {
        uint32_t b;
        memcpy(&b, cell, 4);
        return b;
    }
    uint64_t b;
    memcpy(&b, cell, 8);
    return b;
}

inline double
value_of(const void* cell, bool is_float)
{
    if (is_float) {
        float f;
        memcpy(&f, cell, 4);
        return f;
    }
    double d;
    memcpy(&d, cell, 8);
    return d;
}

/* One counting pass over part [from, from + len) by the keys. */
bool
key_pass(xqenv* env, uint32_t len, bdta3_sort_item* items, bdta3_sort_item* scratch,
         const uint32_t* keys, uint32_t* counts, uint32_t area_counts, bool asc)
{
    if (len < 2) {
        return true;
    }
    uint32_t lo = keys[0], hi = keys[0];
    for (uint32_t i = 1; i < len; i++) {
        if (keys[i] < lo) {
            lo = keys[i];
        }
        if (keys[i] > hi) {
            hi = keys[i];
        }
    }
    if (lo == hi) {
        return true;
    }
    uint64_t range = (uint64_t)hi - lo + 1;
    if (range > (uint64_t)sort_opt_size(env) * kCountsPerMb || range > area_counts) {
        return false;
    }
    count_place(len, items, scratch, counts, range, asc,
                [&](uint32_t i) { return (uint64_t)(keys[i] - lo); });
    return true;
}

int32_t
radix_sort(xqenv* env, rt_memobj* m, uint32_t n, bdta3_sort_item* items, uint8_t dir, bool is_float)
{
    if (n <= 1) {
        return 1;
    }
    /* Negative values in front for ascending requests, positive ones for descending;
     * zeros end on either side and the passes place them at the border. */
    bool asc = xsort2_is_desc(dir) == 0;
    auto front = [&](uint32_t i) {
        double v = value_of(items[i].cell, is_float);
        return asc ? v < 0 : v > 0;
    };
    uint32_t i = 0, j = n;
    for (;;) {
        while (i < j && front(i)) {
            i++;
        }
        while (j > i && !front(j - 1)) {
            j--;
        }
        if (j - i < 2) {
            break;
        }
        bdta3_sort_item t = items[i];
        items[i] = items[j - 1];
        items[j - 1] = t;
        i++;
        j--;
    }
    uint32_t split = i;
    if (is_float) {
        return bdta3_count_sort_col_right_move_to_int_cmp(env, m, n, split, items, 1, kFloatFields,
                                                          3);
    }
    return bdta3_count_sort_col_right_move_to_int_cmp(env, m, n, split, items, 0, kDoubleFields, 4);
}

}  // namespace

int32_t
bdta3_count_sort_col_right_move_to_int_cmp(xqenv* env, rt_memobj* m, uint32_t n, uint32_t split,
                                           bdta3_sort_item* items, int32_t is_float,
                                           const uint8_t* fields, uint32_t n_fields)
{
    if (n <= 1) {
        return 1;
    }
    if (split > n) {
        return 0;
    }
    uint32_t bits = is_float != 0 ? 32 : 64;
    uint32_t area = is_float != 0 ? kFloatCountArea : kDoubleCountArea;
    uint32_t larger = split > n - split ? split : n - split;
    uint64_t bytes = 4 * (uint64_t)larger + 32 * (uint64_t)n + area;
    Budget budget(bytes);
    if (!budget.ok()) {
        return 0;
    }
    Piece keys(env, m, (size_t)larger * sizeof(uint32_t));
    Piece scratch(env, m, (size_t)n * sizeof(bdta3_sort_item));
    Piece work(env, m, (size_t)n * sizeof(bdta3_sort_item));
    Piece counts(env, m, area);
    if (keys.get() == nullptr || scratch.get() == nullptr || work.get() == nullptr ||
        counts.get() == nullptr) {
        return 0;
    }
    /* The passes run on a working copy so that a declined pass leaves the items as
     * they came. */
    bdta3_sort_item* w = (bdta3_sort_item*)work.get();
    memcpy(w, items, (size_t)n * sizeof *items);
    uint32_t* k = (uint32_t*)keys.get();
    for (uint32_t f = 0; f < n_fields; f++) {
        uint32_t first = fields[2 * f], last = fields[2 * f + 1];
        if (first > last || last >= bits || last - first + 1 > 31) {
            return 0;
        }
        uint32_t shift = bits - 1 - last;
        uint64_t mask = (1ull << (last - first + 1)) - 1;
        const uint32_t part_from[2] = {0, split};
        const uint32_t part_len[2] = {split, n - split};
        for (int p = 0; p < 2; p++) {
            bdta3_sort_item* part = w + part_from[p];
            for (uint32_t r = 0; r < part_len[p]; r++) {
                k[r] = (uint32_t)((value_bits(part[r].cell, is_float != 0) >> shift) & mask);
            }
            if (!key_pass(env, part_len[p], part, (bdta3_sort_item*)scratch.get(), k,
                          (uint32_t*)counts.get(), area / 4, p == 1)) {
                return 0;
            }
        }
    }
    memcpy(items, w, (size_t)n * sizeof *items);
    return 1;
}

int32_t
bdta3_count_sort_col_float(xqenv* env, rt_memobj* m, uint16_t, uint32_t n, bdta3_sort_item* items,
                           uint8_t dir)
{
    return radix_sort(env, m, n, items, dir, true);
}

int32_t
bdta3_count_sort_col_double(xqenv* env, rt_memobj* m, uint16_t, uint32_t n, bdta3_sort_item* items,
                            uint8_t dir)
{
    return radix_sort(env, m, n, items, dir, false);
}

void
bdta3_sort_col(xqenv* env, rt_memobj* m, uint16_t type, uint32_t n, bdta3_sort_item* items,
               const bdta3_col* col, sort2_cmp_fun cmp, uint8_t dir, uint16_t key_flags)
{
    if (n == 0) {
        return;
    }
    if (n >= kCountMinRows && type >= 5 && type <= 8 && sort_opt_size(env) != 0 &&
        bdta3_count_sort_col_int(env, m, type, n, items, dir) == 1) {
        return;
    }
    (void)col;
    if (cmp == sort2_cmp_simple_int) {
        ComparerSort<ValueCmp<int32_t>>(env, {cmp}, cmp, dir, key_flags).sort(items, n);
    } else if (cmp == sort2_cmp_simple_ulint) {
        ComparerSort<ValueCmp<uint32_t>>(env, {cmp}, cmp, dir, key_flags).sort(items, n);
    } else if (cmp == sort2_cmp_simple_int64) {
        ComparerSort<ValueCmp<int64_t>>(env, {cmp}, cmp, dir, key_flags).sort(items, n);
    } else {
        const bool text = cmp == sort2_cmp_simple_str || cmp == sort2_cmp_simple_str_with_blank;
        if (text && bytes_compared_as_they_are(env, key_flags)) {
            if (n >= kPrefixMinRows && prefix_sort(env, m, n, items, cmp, dir, key_flags)) {
                return;
            }
            const bool blank = cmp == sort2_cmp_simple_str_with_blank;
            ComparerSort<TextCmp>(env, {cmp, blank}, cmp, dir, key_flags).sort(items, n);
            return;
        }
        ComparerSort<CallCmp>(env, {cmp, text}, cmp, dir, key_flags).sort(items, n);
    }
}

void*
bdta3_get_data_arr_by_type(const bdta3_col* col, uint16_t type)
{
    bool holds = type <= 3 || (type >= 5 && type <= 29) || type == 52 || type == 53;
    if (!holds || col == nullptr || col->data == nullptr) {
        return nullptr;
    }
    return col->data->values;
}
