// Outside text as comparison operands of INT and BIGINT columns: for a plain decimal
// text t and an integer v, "v op t" evaluated exactly equals "v op bound" or the
// meaning of state 5 (below every value) or 6 (above every value, equal to none);
// the batch casts leave only states 0, 1, 5 and 6 and read no cell past its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// The text is the right operand: the operators act as v op t, and a bound for the mirrored form
// would round the other way.
const uint16_t kOps[6] = {60, 61, 62, 1013, 1014, 1016};

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

// Used at two scales, with v and the bound as plain integers and with v and t both times 10^12.
// Both arguments must share one scale.
bool
holds(__int128 a, uint16_t op, __int128 b)
{
    switch (op) {
    case 60:
        return a < b;
    case 62:
        return a > b;
    case 1013:
        return a <= b;
    case 1014:
        return a >= b;
    case 61:
        return a == b;
    default:
        return a != b;
    }
}

// State 6 lies above every v, so v < t and v <= t hold. State 5 lies below, so v > t and v >= t
// hold. Neither equals any v, which settles 61 as false and 1016 as true.
bool
holds_state(uint16_t op, int32_t st)
{
    switch (op) {
    case 60:
    case 1013:
        return st == 6;
    case 62:
    case 1014:
        return st != 6;
    case 61:
        return false;
    default:
        return true;
    }
}

/* A plain decimal text of at most 24 integer and 12 fraction digits as value times
 * 10^12; false for any other text. */
bool
exact_value(const char* t, size_t n, __int128* out)
{
    size_t i = 0;
    bool neg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        neg = t[i++] == '-';
    }
    __int128 ip = 0, fp = 0;
    int id = 0, fd = 0;
    // With 24 integer digits and 12 fraction digits the scaled result stays below 10^36, within
    // __int128. A 25th digit is left unread and makes the i != n test refuse the text.
    while (i < n && t[i] >= '0' && t[i] <= '9' && id < 24) {
        ip = ip * 10 + (t[i++] - '0');
        id++;
    }
    // An integer digit is required, so .5 is refused while 5. is accepted.
    if (id == 0) {
        return false;
    }
    if (i < n && t[i] == '.') {
        i++;
        while (i < n && t[i] >= '0' && t[i] <= '9' && fd < 12) {
            fp = fp * 10 + (t[i++] - '0');
            fd++;
        }
    }
    if (i != n) {
        return false;
    }
    // Pads the fraction to 12 places: in -1.5 the 5 becomes 5 * 10^11, and the result is -1.5 *
    // 10^12.
    for (int k = fd; k < 12; k++) {
        fp *= 10;
    }
    __int128 s = 1;
    for (int k = 0; k < 12; k++) {
        s *= 10;
    }
    *out = (ip * s + fp) * (neg ? -1 : 1);
    return true;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    // One byte for the operator and flags and eight for v must be present. The text may be empty.
    if (size < 9) {
        return 0;
    }
    const uint16_t op = kOps[data[0] % 6];
    int64_t v;
    memcpy(&v, data + 1, 8);
    // Narrowing makes v fit the INT check below, which few random 64-bit values would reach.
    if (data[0] & 0x80) {
        v = (int32_t)v;
    }
    const size_t n = size - 9 > 60 ? 60 : size - 9;
    std::unique_ptr<char[]> text(new char[n != 0 ? n : 1]);
    memcpy(text.get(), data + 9, n);

    xqenv env;
    xqenv_init(&env);
    __int128 t = 0;
    const bool plain = exact_value(text.get(), n, &t);
    __int128 s = 1;
    for (int k = 0; k < 12; k++) {
        s *= 10;
    }

    int32_t st = 0, b32 = 0;
    int32_t rc =
        bcast_varchar_to_int_directly_low(&env, text.get(), (uint16_t)n, op, '.', &st, &b32);
    check(rc <= 0);
    if (rc == 0) {
        // INT32_MIN in st means that the bound holds the answer. With 5 or 6 the state alone
        // decides and the bound is not read.
        check(st == INT32_MIN || st == 5 || st == 6);
        if (plain && v >= INT32_MIN && v <= INT32_MAX) {
            bool got = st == INT32_MIN ? holds(v, op, b32) : holds_state(op, st);
            // For v < 2.5 a bound of 3 agrees at v = 2, while a bound of 2 would give 2 < 2 and
            // abort.
            check(got == holds((__int128)v * s, op, t));
        }
    }
    int64_t b64 = 0;
    // Cleared so that the state left by the INT call cannot pass for a result of this one.
    st = 0;
    rc = bcast_varchar_to_int64_directly_low(&env, text.get(), (uint16_t)n, op, &st, &b64);
    check(rc <= 0);
    if (rc == 0) {
        check(st == INT32_MIN || st == 5 || st == 6);
        if (plain) {
            bool got = st == INT32_MIN ? holds(v, op, b64) : holds_state(op, st);
            check(got == holds((__int128)v * s, op, t));
        }
    }

    /* The batch forms over the text as one row, with and without a NULL row. */
    rt_memobj* m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 14, __FILE__, __LINE__);
    const uint16_t st_type = 2, types[3] = {7, 8, 9};
    bdta3* sb = bdta3_create_with_col_data_ex(&env, m, 1, &st_type, 2, __FILE__, __LINE__);
    // One source block serves all three targets, and its cells and states are set again on each
    // pass.
    for (uint16_t k = 0; sb != nullptr && k < 3; k++) {
        bdta3* db = bdta3_create_with_col_data_ex(&env, m, 1, &types[k], 2, __FILE__, __LINE__);
        if (db == nullptr) {
            break;
        }
        bdta3_col* src = &sb->cols[0];
        bdta3_col* dst = &db->cols[0];
        bdta3_colstr* c = (bdta3_colstr*)src->data->values;
        c[0] = bdta3_colstr{(int32_t)n, 0, text.get()};
        c[1] = bdta3_colstr{0, 0, nullptr};
        src->data->states[0] = 1;
        src->data->states[1] = (data[0] & 0x40) ? 0 : 1;
        // Row 0 always has a value, so the flag follows row 1, which is either NULL or an empty
        // text with a null pointer.
        src->all_not_null = src->data->states[1];
        int32_t errs[2] = {0, 0};
        int32_t r;
        if (k == 0) {
            r = bcast_varchar_to_int_directly(&env, m, op, src, 0, dst, 2, nullptr, nullptr);
        } else if (k == 1) {
            r = bcast_varchar_to_int64_directly(&env, m, op, src, 0, dst, 2, nullptr, nullptr);
        } else {
            // Precision and scale reuse two bytes of v and range from 0 to 38 independently, so
            // the scale may exceed the precision.
            r = bcast_varchar_to_dec_directly(&env, m, op, src, data[1] % 39, data[2] % 39, dst, 2,
                                              errs, nullptr);
        }
        check(r <= 0);
        uint8_t s0 = dst->data->states[0];
        check(s0 == 0 || s0 == 1 || s0 == 5 || s0 == 6);
        // The integer forms get no error array here, so a failing return is accepted only if row 0
        // was left NULL.
        if (r < 0 && k < 2) {
            check(s0 == 0);
        }
        if (k == 2) {
            check(errs[0] == 0 || s0 == 0);
        }
    }
    rt_memobj_destroy(&env, m);
    return 0;
}
