// Pairs of parsed vectors through every operation. The first byte picks the
// element formats of both (bits 0-1 and 2-3: float32, float64, int8, binary) and
// the storage (bit 4: sparse); the rest is two texts split at the first '|'. Each
// operation must return without reading outside the values, leave nothing
// allocated behind and, for the order, be antisymmetric.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/vec.h"

#include "../vec_count.h"

namespace {

// Shared by all vector calls here and initialised again for each input that is long enough to use.
xqenv g_env;

// A private copy of v of exactly its stored size.
uint8_t*
copy_of(const uint8_t* v, uint16_t storage, uint32_t* size)
{
    // The block has no slack, so an access past the value leaves it and AddressSanitizer can
    // report it.
    vec_get_size(&g_env, v, storage, size);
    auto* c = static_cast<uint8_t*>(malloc(*size));
    memcpy(c, v, *size);
    return c;
}

// Most return codes are ignored, since a pair with different shapes may rightly be refused.
// Conversion, normalisation and arithmetic work on copies of a, so a and b stay intact for later
// steps and remain the caller's to free.
void
run_pair(rt_memobj* m, Count* count, uint8_t* a, uint8_t* b, uint16_t st)
{
    for (uint16_t metric = 0; metric <= 11; metric++) {
        double d = 0;
        vec_distance(&g_env, a, b, st, metric, &d);
        const uint8_t* cands[] = {b, a, b};
        const uint8_t* nearest = nullptr;
        int32_t idx = 0;
        vec_min_distance(&g_env, a, cands, 3, st, metric, &d, &nearest, &idx);
        vec_distance_fn fn = nullptr;
        // fn receives only the two pointers, so it is called directly just when the dimension
        // count (bytes 0-1, low byte first) and the format (bytes 2-3) agree.
        if (vec_get_distance_fun(&g_env, metric, static_cast<uint16_t>(a[2] | (a[3] << 8)), &fn) ==
                0 &&
            a[2] == b[2] && a[3] == b[3] && a[0] == b[0] && a[1] == b[1]) {
            fn(a, b);
        }
    }
    double n = 0;
    vec_norm(&g_env, a, st, &n);
    vec_equal(&g_env, a, b, st);
    int32_t ab = 0, ba = 0;
    // If one order gives 1 the other must give -1, and 0 must give 0; pairs that either call
    // refuses are skipped.
    if (vec_compare(a, b, st, &ab) == 0 && vec_compare(b, a, st, &ba) == 0 && ab != -ba) {
        abort();
    }
    uint32_t size = 0;
    // 257 to 260 are 1 to 4 with 256 added, which sets the second format byte.
    for (uint16_t tw : {1, 2, 3, 4, 257, 258, 259, 260}) {
        uint8_t* c = copy_of(a, st, &size);
        uint8_t* out = nullptr;
        const uint16_t dims = static_cast<uint16_t>(c[0] | (c[1] << 8));
        // A successful conversion may hand back c itself. That block came from malloc, not from m,
        // so releasing it through count_free would free it twice and push the live count below
        // zero.
        if (vec_convert(&g_env, m, c, dims, tw, &out, 1) == 0 && out != c) {
            count_free(&g_env, count, out);
        }
        free(c);
    }
    uint8_t* c = copy_of(a, st, &size);
    vec_normalization(&g_env, c, st);
    free(c);
    const bool same = memcmp(a, b, 4) == 0;
    for (int op = 0; op < 7; op++) {
        if (op < 3 && !same) {
            continue;  // two-vector operations trust the caller's shape check
        }
        c = copy_of(a, st, &size);
        uint8_t* out = nullptr;
        int32_t rc;
        switch (op) {
        case 0:
            rc = vec_add(&g_env, m, c, b, st, &out);
            break;
        case 1:
            rc = vec_sub(&g_env, m, c, b, st, &out);
            break;
        case 2:
            rc = vec_mul(&g_env, m, c, b, st, &out);
            break;
        case 3:
            rc = vec_add_double(&g_env, m, c, st, &out, 1.5);
            break;
        case 4:
            rc = vec_sub_double(&g_env, m, c, st, &out, -2.0);
            break;
        case 5:
            rc = vec_mul_double(&g_env, m, c, st, &out, 0.5);
            break;
        default:
            rc = vec_div_double(&g_env, m, c, st, &out, 3.0);
            break;
        }
        // Only a sparse result is released as a block of its own. A dense operation that left a
        // block from m behind would show in the final live count.
        if (rc == 0 && st != 0 && out != nullptr) {
            count_free(&g_env, count, out);
        }
        free(c);
    }
    const uint16_t dims = static_cast<uint16_t>(a[0] | (a[1] << 8));
    // The accumulator has 4 header bytes and one zeroed 8-byte sum per dimension, so 3 dimensions
    // take 28 bytes. Its header takes the count from a but float64 as format, whatever the format
    // of a.
    auto* acc = static_cast<uint8_t*>(calloc(1, 4 + 8u * dims));
    acc[0] = a[0], acc[1] = a[1], acc[2] = VEC_FMT_FLOAT64;
    vec_add_for_sum(&g_env, acc, a);
    free(acc);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The error system is set up once per process, while the environment is set up per input.
    static bool ready = false;
    if (!ready) {
        xqerr_sys_init(0, 1);
        ready = true;
    }
    if (size < 2) {
        return 0;
    }
    xqenv_init(&g_env);
    Count count;
    rt_memobj m{};
    m.alloc_fn = count_alloc;
    m.free_fn = count_free;
    m.ctx = &count;
    m.kind = RT_MEMOBJ_POOL;
    // Two bits, 0 to 3, become formats 1 to 4. A first byte of 0x1B gives fa 4, fb 3 and st 1.
    const uint8_t fa = static_cast<uint8_t>(1 + (data[0] & 3));
    const uint8_t fb = static_cast<uint8_t>(1 + ((data[0] >> 2) & 3));
    const uint16_t st = (data[0] >> 4) & 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t len = size - 1;
    const char* bar = static_cast<const char*>(memchr(text, '|', len));
    // Nothing has been allocated yet, so leaving here needs no cleanup.
    if (bar == nullptr) {
        return 0;
    }
    // The bar belongs to neither text: "1,2|3" gives la 3 and lb 1. Either length may be 0.
    const uint32_t la = static_cast<uint32_t>(bar - text);
    const uint32_t lb = static_cast<uint32_t>(len - la - 1);
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    // b is parsed only once a exists; if b then fails, a is still released below.
    if (vec_from_string(&g_env, &m, text, la, 0, fa, st, &a) >= 0 && a != nullptr &&
        vec_from_string(&g_env, &m, bar + 1, lb, 0, fb, st, &b) >= 0 && b != nullptr) {
        run_pair(&m, &count, a, b, st);
    }
    if (a != nullptr) {
        count_free(&g_env, &count, a);
    }
    if (b != nullptr) {
        count_free(&g_env, &count, b);
    }
    xqerr_stk_clear(&g_env);
    // A positive count is a leak, a negative one a block released through count_free that m never
    // handed out.
    if (count.live != 0) {
        abort();
    }
    return 0;
}
