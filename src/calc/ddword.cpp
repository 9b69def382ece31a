// Double-word value: an unsigned 64-bit quantity in two halves with two sentinels
// that sort as plus and minus infinity.
#include "xq/xqtime2.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

bool
same(ddword a, ddword b)
{
    return a.low == b.low && a.high == b.high;
}

}  // namespace

extern "C" {

ddword
ddword_create(uint32_t high, uint32_t low)
{
    ddword v;
    v.low = low;
    v.high = high;
    return v;
}

ddword
ddword_zero_create(void)
{
    return ddword_create(0, 0);
}
ddword
ddword_max_create(void)
{
    return ddword_create(kAll, kAll);
}
ddword
ddword_min_create(void)
{
    // One below the plus-infinity pattern, so the two largest bit patterns are taken by the
    // sentinels and cannot stand for quantities.
    return ddword_create(kAll, kAll - 1);
}
uint32_t
ddword_get_high(ddword v)
{
    return v.high;
}
uint32_t
ddword_get_low(ddword v)
{
    return v.low;
}
int
ddword_is_max(ddword v)
{
    return same(v, ddword_max_create()) ? 1 : 0;
}
int
ddword_is_min(ddword v)
{
    return same(v, ddword_min_create()) ? 1 : 0;
}

int
ddword_cmp(ddword a, ddword b)
{
    // Equality is settled first, so the sentinel tests below can return a strict order.
    if (same(a, b)) {
        return 0;
    }
    // Both sentinels have a non-zero high half, so two small values skip the sentinel tests.
    if (a.high != 0 || b.high != 0) {
        if (ddword_is_max(a) || ddword_is_min(b)) {
            return 1;
        }
        if (ddword_is_min(a) || ddword_is_max(b)) {
            return -1;
        }
        if (a.high != b.high) {
            return a.high > b.high ? 1 : -1;
        }
    }
    return a.low > b.low ? 1 : -1;
}

ddword
ddword_add(ddword v, uint32_t addend)
{
    // ~v.low is the room left before the low half wraps: with low 0xFFFFFFFE it is 1, so adding 2
    // carries into high and leaves low 0.
    if (addend > ~v.low) {
        v.high++;
    }
    v.low += addend;
    return v;
}

}  // extern "C"
