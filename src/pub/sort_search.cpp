/* Binary searches over sorted element arrays and in-place heap sorts of integer
 * keys with their payloads. */
#include "xq/dta.h"

namespace {

/* The halving shared by both searches; elem(mid) gives the element's key. */
template <typename Elem>
int64_t
search(xqenv* env, const void* key, int64_t n, int32_t* found, sort2_cmp_fun cmp, Elem elem)
{
    *found = 0;
    // An empty array gives position 0 with *found at 0, which is also the right place to insert.
    if (n <= 0) {
        return 0;
    }
    int64_t lo = 0, hi = n - 1;
    for (;;) {
        int64_t mid = lo + (hi - lo) / 2;
        // The element is the left operand and the key the right one, so a positive result means
        // the key lies further left. The array has to be ascending under this same comparer.
        int32_t r = cmp(env, elem(mid), key, 0);
        if (r == 0) {
            *found = 1;
            // Among equal elements this is whichever one the halving meets first, not necessarily
            // the first of the run.
            return mid;
        }
        if (r > 0) {
            hi = mid - 1;
            // Without a match the result is the insertion position. For 10, 20, 30 and key 25, 20
            // moves lo to 2, then 30 is greater and 2 is returned; key 40 returns 3, one past the
            // end.
            if (hi < lo) {
                return mid;
            }
        } else {
            lo = mid + 1;
            if (hi < lo) {
                return lo;
            }
        }
    }
}

// The upper half of an element is its sort key; the lower half travels with it and does not affect
// the order.
inline uint32_t
high_key(uint64_t v)
{
    return (uint32_t)(v >> 32);
}

}  // namespace

int64_t
search_binary_generic(xqenv* env, const void* base, const void* key, int64_t n, int32_t* found,
                      const search_desc* desc)
{
    const char* b = (const char*)base;
    int64_t size = desc->elem_size;
    uint16_t off = desc->key_offset;
    // The comparer gets the address of the key field: with elements of 24 bytes and a key offset
    // of 8, element 2 is read at byte 56.
    return search(env, key, n, found, desc->cmp,
                  [=](int64_t mid) { return (const void*)(b + mid * size + off); });
}

int64_t
search_binary_generic_pnt_arr(xqenv* env, const void* const* elems, const void* key, int64_t n,
                              int32_t* found, const search_desc* desc)
{
    // Here the comparer gets the stored pointer itself; key_offset and elem_size are not used.
    return search(env, key, n, found, desc->cmp, [=](int64_t mid) { return elems[mid]; });
}

// Sifts a[k] down a max-heap whose last index, inclusive, is last. Both subtrees of k have to be
// heaps already.
void
sort2_heap_adjust(uint64_t* a, uint32_t k, uint32_t last)
{
    if (k >= last) {
        return;
    }
    uint64_t saved = a[k];
    // Kept in 64 bits because 2k + 1 can exceed 32 bits for a large k and would wrap to a small
    // index.
    uint64_t c = 2 * (uint64_t)k + 1;
    while (c <= last) {
        if (c < last && high_key(a[c]) < high_key(a[c + 1])) {
            c++;
        }
        if (high_key(a[c]) <= high_key(saved)) {
            break;
        }
        // The larger child moves up into the gap, and saved is written once, after the loop.
        a[k] = a[c];
        k = (uint32_t)c;
        c = 2 * c + 1;
    }
    a[k] = saved;
}

// Sorts ascending by the upper 32 bits, in place; elements with equal keys may change their order.
void
sort2_heap_ulint(uint32_t n, uint64_t* a)
{
    if (n <= 1) {
        return;
    }
    // Starts at the last parent, since leaves are heaps already: for n = 5 that is index 1, with
    // children 3 and 4.
    for (uint32_t k = n / 2; k-- > 0;) {
        sort2_heap_adjust(a, k, n - 1);
    }
    // The largest remaining element goes to index i, and the heap shrinks to end at i - 1.
    for (uint32_t i = n - 1; i >= 1; i--) {
        uint64_t t = a[0];
        a[0] = a[i];
        a[i] = t;
        sort2_heap_adjust(a, 0, i - 1);
    }
}

// The same sift over separate arrays; key and payload have to move together at each step to stay
// paired.
void
sort2_heap_adjust_ex2(uint32_t* keys, int32_t* pay, uint32_t k, uint32_t last)
{
    if (k >= last) {
        return;
    }
    uint32_t key = keys[k];
    int32_t p = pay[k];
    uint64_t c = 2 * (uint64_t)k + 1;
    while (c <= last) {
        if (c < last && keys[c] < keys[c + 1]) {
            c++;
        }
        if (keys[c] <= key) {
            break;
        }
        keys[k] = keys[c];
        pay[k] = pay[c];
        k = (uint32_t)c;
        c = 2 * c + 1;
    }
    keys[k] = key;
    pay[k] = p;
}

void
sort2_heap_ulint_ex2(uint32_t n, uint32_t* keys, int32_t* pay)
{
    if (n <= 1) {
        return;
    }
    for (uint32_t k = n / 2; k-- > 0;) {
        sort2_heap_adjust_ex2(keys, pay, k, n - 1);
    }
    for (uint32_t i = n - 1; i >= 1; i--) {
        uint32_t tk = keys[0];
        keys[0] = keys[i];
        keys[i] = tk;
        int32_t tp = pay[0];
        pay[0] = pay[i];
        pay[i] = tp;
        sort2_heap_adjust_ex2(keys, pay, 0, i - 1);
    }
}

// As sort2_heap_adjust_ex2, with a second payload array kept in step.
void
sort2_heap_adjust_ex3(uint32_t* keys, int32_t* pay1, int32_t* pay2, uint32_t k, uint32_t last)
{
    if (k >= last) {
        return;
    }
    uint32_t key = keys[k];
    int32_t p1 = pay1[k], p2 = pay2[k];
    uint64_t c = 2 * (uint64_t)k + 1;
    while (c <= last) {
        if (c < last && keys[c] < keys[c + 1]) {
            c++;
        }
        if (keys[c] <= key) {
            break;
        }
        keys[k] = keys[c];
        pay1[k] = pay1[c];
        pay2[k] = pay2[c];
        k = (uint32_t)c;
        c = 2 * c + 1;
    }
    keys[k] = key;
    pay1[k] = p1;
    pay2[k] = p2;
}

void
sort2_heap_ulint_ex3(uint32_t n, uint32_t* keys, int32_t* pay1, int32_t* pay2)
{
    if (n <= 1) {
        return;
    }
    for (uint32_t k = n / 2; k-- > 0;) {
        sort2_heap_adjust_ex3(keys, pay1, pay2, k, n - 1);
    }
    for (uint32_t i = n - 1; i >= 1; i--) {
        uint32_t tk = keys[0];
        keys[0] = keys[i];
        keys[i] = tk;
        int32_t t1 = pay1[0];
        pay1[0] = pay1[i];
        pay1[i] = t1;
        int32_t t2 = pay2[0];
        pay2[0] = pay2[i];
        pay2[i] = t2;
        sort2_heap_adjust_ex3(keys, pay1, pay2, 0, i - 1);
    }
}

// The comparisons are reversed here: the smaller child moves up, giving a min-heap.
void
sort2_heap_down_lint64(int64_t* a, uint32_t k, uint32_t last)
{
    if (k >= last) {
        return;
    }
    int64_t saved = a[k];
    uint64_t c = 2 * (uint64_t)k + 1;
    while (c <= last) {
        if (c < last && a[c + 1] < a[c]) {
            c++;
        }
        if (a[c] >= saved) {
            break;
        }
        a[k] = a[c];
        k = (uint32_t)c;
        c = 2 * c + 1;
    }
    a[k] = saved;
}

// Leaves the smallest value in a[0]; the rest is in heap order, not sorted.
void
sort2_build_heap(uint32_t n, int64_t* a)
{
    if (n <= 1) {
        return;
    }
    for (uint32_t k = n / 2; k-- > 0;) {
        sort2_heap_down_lint64(a, k, n - 1);
    }
}

// Sorts descending, unlike the other sorts here, because the min-heap sends the smallest value to
// the end first: 3, 1, 2 becomes 3, 2, 1.
void
sort2_heap_lint64(uint32_t n, int64_t* a)
{
    if (n <= 1) {
        return;
    }
    sort2_build_heap(n, a);
    for (uint32_t i = n - 1; i >= 1; i--) {
        int64_t t = a[0];
        a[0] = a[i];
        a[i] = t;
        sort2_heap_down_lint64(a, 0, i - 1);
    }
}
