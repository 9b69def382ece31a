/* Byte folds shared by the block-column folds, the operand folds and the hash-join
 * keys. The server computes the same folds, so the odd-looking rules (two bytes read
 * as a number, signed bytes in the case-sensitive loop, sampling of long values) stay
 * exactly as they are. */
#include <string.h>

#include "xq/bfd.h"
#include "xq/hc.h"
#include "xq/mbs.h"
#include "xq/os.h"

namespace {

constexpr uint32_t kFnvPrime = 16777619u;
/* Values below this length are upper-cased in a stack copy. */
constexpr uint32_t kUpperStack = 32768u;

// The first byte is the low one on any platform, since the bytes are added as numbers: 0x41, 0x42
// give 65 + 256 * 66 = 16961.
inline uint32_t
two_bytes(const uint8_t* b)
{
    return (uint32_t)b[0] + 256u * (uint32_t)b[1];
}

// The loops raise k by 3 after each byte, so equal bytes weigh differently by position. From h =
// 1, k = 4 the byte 97 gives 1 ^ (5 * 97 + 256) = 1 ^ 741 = 740; the arithmetic wraps modulo 2^32.
inline uint32_t
classic_step(uint32_t h, uint32_t k, uint32_t b)
{
    return h ^ ((((h & 63u) + k) * b) + (h << 8));
}

uint32_t
classic_loop_signed(const uint8_t* b, uint32_t len)
{
    uint32_t h = 1, k = 4;
    for (uint32_t i = 0; i < len; i++) {
        // The widening keeps the sign, so 0xE9 enters the step as 0xFFFFFFE9. Bytes below 0x80
        // fold as in the unsigned loop.
        h = classic_step(h, k, (uint32_t)(int32_t)(int8_t)b[i]);
        k += 3;
    }
    return h;
}

uint32_t
classic_loop_unsigned(const uint8_t* b, uint32_t len)
{
    uint32_t h = 1, k = 4;
    for (uint32_t i = 0; i < len; i++) {
        h = classic_step(h, k, b[i]);
        k += 3;
    }
    return h;
}

template <bool Signed>
uint32_t
classic_sampled(const uint8_t* b, uint32_t len)
{
    // The length must be at least 64: a shorter one makes step 0, and the next line divides by it.
    uint32_t step = len >> 6;
    // For 200 bytes step is 3 and 8 bytes remain, so there are 32 + (8 / 3) / 2 = 33 pairs, or 66
    // sampled bytes.
    uint32_t pairs = 32u + ((len % 64u) / step) / 2u;
    // Both cursors start at the middle and walk outwards: with 200 bytes back reads 99, 96 down to
    // 3 and fwd 100, 103 up to 196. back is signed because it may pass below 0 after its last
    // read.
    int64_t back = (int64_t)(len / 2u) - 1;
    uint64_t fwd = len / 2u;
    uint32_t h = 1, k = 4;
    for (uint32_t p = 0; p < pairs; p++) {
        uint32_t v = Signed ? (uint32_t)(int32_t)(int8_t)b[back] : b[back];
        h = classic_step(h, k, v);
        k += 3;
        back -= step;
        v = Signed ? (uint32_t)(int32_t)(int8_t)b[fwd] : b[fwd];
        h = classic_step(h, k, v);
        k += 3;
        fwd += step;
    }
    return h;
}

uint32_t
fnv_loop(const uint8_t* b, uint32_t len)
{
    // The start value is 0, so an empty value folds to 0 and leading zero bytes leave no trace.
    uint32_t h = 0;
    for (uint32_t i = 0; i < len; i++) {
        h = (h ^ b[i]) * kFnvPrime;
    }
    return h;
}

/* An upper-cased, zero-terminated copy of the bytes: the stack area below 32768
 * bytes, else a heap block (null when it cannot be had). */
class UpperCopy {
public:
    UpperCopy(xqenv* env, const uint8_t* bytes, uint32_t len)
    {
        p_ = len < kUpperStack ? stack_ : (uint8_t*)os_malloc((size_t)len + 1);
        if (p_ == nullptr) {
            return;
        }
        memcpy(p_, bytes, len);
        p_[len] = 0;
        xq_mbsupper_ex(env, (char*)p_, len);
    }
    ~UpperCopy()
    {
        if (p_ != stack_) {
            os_free(p_);
        }
    }
    // A copied object would hold a pointer into the other's stack area, or free the same heap
    // block twice.
    UpperCopy(const UpperCopy&) = delete;
    UpperCopy& operator=(const UpperCopy&) = delete;
    const uint8_t* get() const { return p_; }

private:
    uint8_t stack_[kUpperStack];
    uint8_t* p_;
};

}  // namespace

extern "C" {

uint32_t
bfd_varlen_low_cs_max(const uint8_t* bytes, uint32_t len)
{
    return classic_sampled<true>(bytes, len);
}

uint32_t
bfd_varlen_low_ncs_max(const uint8_t* bytes, uint32_t len)
{
    return classic_sampled<false>(bytes, len);
}

uint32_t
hc_get_varlen_fold_cs_low(const uint8_t* bytes, uint32_t len)
{
    if (len == 0) {
        return 1;
    }
    if (len == 2) {
        return two_bytes(bytes);
    }
    if (len > 64) {
        return bfd_varlen_low_cs_max(bytes, len);
    }
    return classic_loop_signed(bytes, len);
}

uint32_t
hc_get_varlen_fold_ncs_low(xqenv* env, const uint8_t* bytes, int32_t len)
{
    if (len <= 0) {
        return 1;
    }
    uint32_t n = (uint32_t)len;
    UpperCopy up(env, bytes, n);
    const uint8_t* b = up.get();
    if (b == nullptr) {
        return 1;
    }
    // A single byte is its own fold here, while the case-sensitive fold sends it through the loop:
    // "A" gives 65 here and 1 ^ (5 * 65 + 256) = 580 there.
    if (n == 1) {
        return b[0];
    }
    if (n == 2) {
        return two_bytes(b);
    }
    if (n > 64) {
        return bfd_varlen_low_ncs_max(b, n);
    }
    return classic_loop_unsigned(b, n);
}

uint32_t
hc_get_varlen_fold_cs_low_fnv1a(const uint8_t* bytes, uint32_t len)
{
    if (len == 2) {
        return two_bytes(bytes);
    }
    return fnv_loop(bytes, len);
}

uint32_t
hc_get_varlen_fold_ncs_low_fnv1a(xqenv* env, const uint8_t* bytes, int32_t len)
{
    if (len <= 0) {
        return 0;
    }
    uint32_t n = (uint32_t)len;
    UpperCopy up(env, bytes, n);
    const uint8_t* b = up.get();
    if (b == nullptr) {
        return 0;
    }
    if (n == 1) {
        return b[0];
    }
    if (n == 2) {
        return two_bytes(b);
    }
    return fnv_loop(b, n);
}

uint32_t
hc_get_varlen_cs_fold_fnv1a_low(const uint8_t* bytes, uint32_t len)
{
    return bfd_varlen_low_cs_fnv1a(bytes, len);
}

}  // extern "C"
