// Outside values and direction codes through the directed casts of integer, decimal
// and floating columns: every row ends in state 0, 1, 5 or 6 (0 only for a NULL or
// a failing row), a value is written only with state 1, and the values written are
// the exact value, the ceiling (upward) or the floor (downward) of the source (0 for
// NaN, which lies on neither side).
#include <math.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xdec.h"

namespace {

// The last two codes, 43 and 0, are neither upward nor downward nor one of the equality codes, so
// they drive the casts' handling of other codes.
const uint16_t kCodes[8] = {60, 61, 62, 1013, 1014, 1016, 43, 0};
constexpr uint16_t kRows = 4;
// Written over the target before the cast, so a cell that still begins with this byte shows that
// no value was stored there.
constexpr uint8_t kPoison = 0x5A;

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

// Reads past the end yield zeros, so a short input still fills all rows. u64 puts the first byte
// highest: 01 02 at the end of the input gives 0x0102000000000000.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n != 0 ? (n--, *p++) : 0; }
    uint64_t u64()
    {
        uint64_t v = 0;
        for (int k = 0; k < 8; k++) {
            v = v << 8 | byte();
        }
        return v;
    }
};

// Returns the single column of a new block, or null when the block could not be created. The block
// is made from m, which the caller destroys.
bdta3_col*
column(xqenv* env, rt_memobj* m, uint16_t type)
{
    bdta3* b = bdta3_create_with_col_data_ex(env, m, 1, &type, kRows, __FILE__, __LINE__);
    return b != nullptr ? &b->cols[0] : nullptr;
}

// For an integer v, v < 2.5 equals v < 3 and v >= 2.5 equals v >= 3, so these two operators need
// the ceiling.
bool
upward(uint16_t c)
{
    return c == 60 || c == 1014;
}

// The mirror case: v > 2.5 equals v > 2 and v <= 2.5 equals v <= 2, so the floor keeps the
// comparison's meaning.
bool
downward(uint16_t c)
{
    return c == 62 || c == 1013;
}

/* A written integer value v of source x (as long double) under code c. */
void
check_int(long double x, int64_t v, uint16_t c, bool other_as_up)
{
    /* NaN is on neither side of 0, so it is 0 upward and downward alike. */
    if (isnan(x)) {
        check(v == 0);
        return;
    }
    // Codes 61 and 1016 stay out of the rounding branches, since a rounded bound would change an
    // equality. With other_as_up set, the unlisted codes 43 and 0 are expected to round up.
    if (upward(c) || (other_as_up && !downward(c) && c != 61 && c != 1016)) {
        check((long double)v == ceill(x));
    } else if (downward(c)) {
        check((long double)v == floorl(x));
    } else {
        // State 1 under these codes is accepted only when the source is itself an integer.
        check((long double)v == x);
    }
}

// A NULL source must stay NULL, and state 0 on a row with a value needs a nonzero row code.
// Passing null for errs therefore means that no row may fail.
void
check_states(const bdta3_col* src, const bdta3_col* dst, const int32_t* errs)
{
    for (uint16_t r = 0; r < kRows; r++) {
        const uint8_t s = dst->data->states[r];
        check(s == 0 || s == 1 || s == 5 || s == 6);
        if (s == 0) {
            check(src->data->states[r] == 0 || (errs != nullptr && errs[r] != 0));
        }
        if (src->data->states[r] == 0) {
            check(s == 0);
        }
    }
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
    Reader in{data, size};
    const uint8_t which = in.byte() % 6;
    const uint16_t code = kCodes[in.byte() % 8];
    const uint8_t nulls = in.byte();
    // The precision, 1 to 38, sits in the second byte and the scale, never above it, is added in
    // the low byte: precision 10 and scale 3 make 2563.
    const int32_t word = (int32_t)(1 + in.byte() % 38) << 8;
    const int32_t scale = (int32_t)(in.byte() % ((word >> 8) + 1));
    xqenv env;
    xqenv_init(&env);
    rt_memobj* m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 14, __FILE__, __LINE__);
    if (m == nullptr) {
        return 0;
    }
    // Both tables are indexed by which and must match the cast in the switch below, because the
    // cells are filled and read back through these types.
    static const uint16_t src_types[6] = {8, 8, 9, 11, 10, 11};
    static const uint16_t dst_types[6] = {7, 5, 7, 8, 7, 9};
    bdta3_col* src = column(&env, m, src_types[which]);
    bdta3_col* dst = column(&env, m, dst_types[which]);
    if (src == nullptr || dst == nullptr) {
        rt_memobj_destroy(&env, m);
        return 0;
    }
    src->all_not_null = 1;
    long double xs[kRows];
    for (uint16_t r = 0; r < kRows; r++) {
        // Bit r makes row r NULL, so 0x05 clears rows 0 and 2. Such rows still receive a source
        // value.
        src->data->states[r] = (nulls >> r) & 1 ? 0 : 1;
        if (src->data->states[r] == 0) {
            src->all_not_null = 0;
        }
        uint64_t bits = in.u64();
        switch (src_types[which]) {
        case 8: {
            // The shift of 0 to 63 bits spreads the magnitudes from the full 64-bit range down to
            // 0 or -1.
            int64_t v = (int64_t)bits >> (in.byte() % 64);
            ((int64_t*)src->data->values)[r] = v;
            xs[r] = (long double)v;
            break;
        }
        case 9: {
            char text[48];
            int len = snprintf(text, sizeof text, "%lld.%03u",
                               (long long)((int64_t)bits >> (in.byte() % 64)),
                               (unsigned)(in.byte() % 4) * 250u);
            // Turns a negative text positive without changing its length: -12.500 becomes 012.500.
            if (bits & 1) {
                text[0] = text[0] == '-' ? '0' : text[0];
            }
            xdec* x = (xdec*)src->data->values + r;
            if (xdec_from_char(x, text, (uint32_t)len) < 0) {
                xdec_fill_zero(x);
            }
            xs[r] = strtold(text, nullptr);
            char back[64];
            uint32_t bl = 0;
            // The expected value is taken from what the decimal really holds, so a parse that fell
            // back to zero is compared with zero and not with the text.
            if (xdec_to_char(x, back, 47, &bl) == 0) {
                xs[r] = strtold(back, nullptr);
            }
            break;
        }
        case 10: {
            float f;
            uint32_t b = (uint32_t)bits;
            memcpy(&f, &b, 4);
            ((float*)src->data->values)[r] = f;
            xs[r] = (long double)f;
            break;
        }
        default: {
            double d;
            memcpy(&d, &bits, 8);
            // Raw bit patterns mostly have huge or tiny exponents. Scaling an integer by 2 to the
            // power 0 to -69 gives more values near the target ranges, with fractions.
            if (bits & 0x8000) {
                d = ldexp((double)(int64_t)bits, -(int)(in.byte() % 70));
            }
            ((double*)src->data->values)[r] = d;
            xs[r] = (long double)d;
            break;
        }
        }
    }
    // The fill must precede the cast and cover full cells, so its size choice has to agree with
    // the cell address computed in the check loop.
    memset(dst->data->values, kPoison,
           (size_t)kRows * (dst_types[which] == 9   ? sizeof(xdec)
                            : dst_types[which] == 8 ? 8
                                                    : 4));
    int32_t errs[kRows] = {0, 0, 0, 0};
    int32_t rc = 0;
    switch (which) {
    case 0:
        rc = bcast_int64_to_int_directly(&env, m, code, src, 0, dst, kRows, nullptr, nullptr);
        break;
    case 1:
        rc = bcast_int64_to_tinyint_directly(&env, m, code, src, 0, dst, kRows, nullptr, nullptr);
        break;
    case 2:
        rc = bcast_dec_to_int_directly(&env, m, code, src, 0, dst, kRows, nullptr, nullptr);
        break;
    case 3:
        rc = bcast_double_to_int64_directly(&env, m, code, src, 0, dst, kRows, errs, nullptr);
        break;
    case 4:
        rc = bcast_float_to_int_directly(&env, m, code, src, 0, dst, kRows, nullptr, nullptr);
        break;
    default:
        rc = bcast_double_to_dec_directly(&env, m, code, src, word | scale, dst, kRows, errs,
                                          nullptr);
        break;
    }
    check(rc <= 0);
    // Only the decimal target may report a failure. The integer targets must express an
    // out-of-range source through states 5 and 6 and return 0.
    if (which != 5) {
        check(rc == 0);
    }
    check_states(src, dst, which >= 3 ? errs : nullptr);
    for (uint16_t r = 0; r < kRows; r++) {
        const uint8_t s = dst->data->states[r];
        const uint8_t* cell =
            (const uint8_t*)dst->data->values + r * (dst_types[which] == 9   ? sizeof(xdec)
                                                     : dst_types[which] == 8 ? 8
                                                                             : 4);
        if (s != 1) {
            /* No value is written for a NULL, failing or bound row. */
            check(cell[0] == kPoison);
            continue;
        }
        if (which == 5) {
            char text[64];
            uint32_t tl = 0;
            check(xdec_to_char((const xdec*)cell, text, 47, &tl) == 0);
            const long double v = strtold(text, nullptr);
            /* The decimal casts read the value's "%.15g" text (DOUBLE_TO_DEC_MASK 0 of
             * a client), so the ceiling and floor are those of that text. */
            char shown[40];
            snprintf(shown, sizeof shown, "%.15g", (double)xs[r]);
            const long double x = strtold(shown, nullptr);
            if (isnan(x)) {
                check(v == 0);
                continue;
            }
            // One step at the target scale, for example 0.001 for scale 3.
            long double unit = powl(10.0L, -(long double)scale);
            /* Within one unit at the scale, on the side the class asks for. */
            if (upward(code)) {
                // With scale 2 and x = 1.234, 1.24 passes and 1.23 fails. The small tolerances
                // absorb the binary error of powl and strtold, which cannot hold most decimal
                // fractions exactly.
                check(v >= x - unit * 1e-9L && v - x < unit * 1.000001L);
            } else if (downward(code)) {
                check(v <= x + unit * 1e-9L && x - v < unit * 1.000001L);
            }
            // For codes that are neither upward nor downward the decimal is only required to
            // print, and its value is not compared.
            continue;
        }
        // Targets 5 and 7 both keep their values in 4-byte cells and are widened here for the
        // common check.
        int64_t v =
            dst_types[which] == 8 ? ((const int64_t*)cell)[0] : (int64_t)((const int32_t*)cell)[0];
        // Only the float cast is held to the ceiling for codes 43 and 0. The other integer casts
        // must be exact there if they write a value.
        check_int(xs[r], v, code, which == 4);
    }
    rt_memobj_destroy(&env, m);
    return 0;
}
