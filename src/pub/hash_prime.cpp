#include "xq/hash.h"

namespace {

/* Largest prime below 2^32. */
constexpr uint64_t kLargestPrime = 4294967291u;

bool
is_prime(uint64_t n)
{
    if (n < 2) {
        return false;
    }
    if (n % 2 == 0) {
        return n == 2;
    }
    for (uint64_t d = 3; d * d <= n; d += 2) {
        if (n % d == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint32_t
xq_hash_find_prime(uint32_t n)
{
    uint64_t m = (uint64_t)n + 100;
    uint64_t pow2 = 1;
    while (pow2 * 2 <= m) {
        pow2 *= 2;
    }
    /* Keep clear of both neighbouring powers of two by a sixteenth of them. */
    if (m < pow2 + pow2 / 16) {
        m = pow2 + pow2 / 16;
    } else if (m > 2 * pow2 - (2 * pow2) / 16) {
        m = 2 * pow2 + (2 * pow2) / 16;
    }
    if (m >= kLargestPrime) {
        return (uint32_t)kLargestPrime;
    }
    while (!is_prime(m)) {
        m++;
    }
    return (uint32_t)m;
}
