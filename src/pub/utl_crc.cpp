/*
 * Computes checksums and hashes over raw bytes: CRC-32, two multiplicative hashes and a
 * case-folding byte sum. The CRC runs through a register that starts as all ones and is inverted
 * at the end; on x86-64 a long input is folded with carry-less multiplication first, and the
 * tables then finish the folded lane and the tail. Both CRC routes must give the same value for
 * the same bytes. Input words are assembled byte by byte as little-endian, so results do not
 * depend on the host's byte order or on alignment.
 */
#include <string.h>

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "xq/utl.h"

namespace {

/* Slicing-by-16 tables: kCrc[k][b] is the CRC of byte b followed by k zero bytes,
 * so sixteen bytes fold into the register with sixteen independent look-ups. */
constexpr int kSlices = 16;

constexpr std::array<std::array<uint32_t, 256>, kSlices>
make_tables()
{
    std::array<std::array<uint32_t, 256>, kSlices> t{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = b;
        for (int k = 0; k < 8; k++) {
            // One step divides by the bit-reflected CRC-32 polynomial: the lowest bit is the next
            // coefficient, so the register shifts right and the polynomial is XORed in when a one
            // falls out.
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        t[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; b++) {
        for (int k = 1; k < kSlices; k++) {
            // Appends one more zero byte to the CRC held in slice k - 1. Slice 0 must be complete
            // before this pass, which is why it has its own loop.
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
        }
    }
    return t;
}

// Built at compile time, so the tables are ready even for a CRC taken during static
// initialization.
constexpr auto kCrc = make_tables();

inline uint32_t
load_le32(const uint8_t* p)
{
    // Each byte is widened before the shift; p[3] << 24 as a signed int could overflow.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The register after the bytes, without the final inversion. */
uint32_t
crc_tables(uint32_t crc, const uint8_t* p, size_t length)
{
    while (length >= 16) {
        // The running register concerns just the first four bytes of a block; the other twelve
        // enter unchanged. The first byte has fifteen bytes after it in the block, hence slice 15,
        // and the last has none, hence slice 0.
        uint32_t w0 = load_le32(p) ^ crc;
        uint32_t w1 = load_le32(p + 4);
        uint32_t w2 = load_le32(p + 8);
        uint32_t w3 = load_le32(p + 12);
        crc = kCrc[15][w0 & 0xFF] ^ kCrc[14][(w0 >> 8) & 0xFF] ^ kCrc[13][(w0 >> 16) & 0xFF] ^
              kCrc[12][w0 >> 24] ^ kCrc[11][w1 & 0xFF] ^ kCrc[10][(w1 >> 8) & 0xFF] ^
              kCrc[9][(w1 >> 16) & 0xFF] ^ kCrc[8][w1 >> 24] ^ kCrc[7][w2 & 0xFF] ^
              kCrc[6][(w2 >> 8) & 0xFF] ^ kCrc[5][(w2 >> 16) & 0xFF] ^ kCrc[4][w2 >> 24] ^
              kCrc[3][w3 & 0xFF] ^ kCrc[2][(w3 >> 8) & 0xFF] ^ kCrc[1][(w3 >> 16) & 0xFF] ^
              kCrc[0][w3 >> 24];
        p += 16;
        length -= 16;
    }
    // Takes what the block loop left, 0 to 15 bytes: a length of 37 gives two blocks and 5 single
    // steps.
    while (length-- > 0) {
        crc = (crc >> 8) ^ kCrc[0][(crc ^ *p++) & 0xFF];
    }
    return crc;
}

#if defined(__x86_64__)
/* Carry-less multiply folding: four 128-bit lanes folded 512 bits at a time, then
 * into one lane, which the tables finish from a zero register with the tail. The
 * constants are x^k mod P (bit-reflected) for the fold distances 512 + 32 +/- 32
 * and 128 + 32 +/- 32. REQUIRES: length >= 64. */
__attribute__((target("pclmul,sse4.1"))) inline __m128i
fold(__m128i x, __m128i k, __m128i next)
{
    // The low and high halves of the lane are each multiplied by their own constant, because they
    // lie 64 bits apart in the message. XORing both products into next moves the lane forward
    // without changing the remainder.
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t
crc_clmul(uint32_t crc, const uint8_t* p, size_t length)
{
    const __m128i k4 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k1 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    // The first message bytes sit in the low end of the lane, so the starting register is XORed in
    // there, as the table loop does with its first word.
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)p), _mm_cvtsi32_si128((int)crc));
    __m128i x1 = _mm_loadu_si128((const __m128i*)(p + 16));
    __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 32));
    __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 48));
    p += 64;
    length -= 64;
    while (length >= 64) {
        x0 = fold(x0, k4, _mm_loadu_si128((const __m128i*)p));
        x1 = fold(x1, k4, _mm_loadu_si128((const __m128i*)(p + 16)));
        x2 = fold(x2, k4, _mm_loadu_si128((const __m128i*)(p + 32)));
        x3 = fold(x3, k4, _mm_loadu_si128((const __m128i*)(p + 48)));
        p += 64;
        length -= 64;
    }
    // The lanes are merged in message order, each step moving the sum 128 bits on, so the constant
    // changes from k4 to k1.
    __m128i x = fold(x0, k1, x1);
    x = fold(x, k1, x2);
    x = fold(x, k1, x3);
    while (length >= 16) {
        x = fold(x, k1, _mm_loadu_si128((const __m128i*)p));
        p += 16;
        length -= 16;
    }
    uint8_t rest[16];
    _mm_storeu_si128((__m128i*)rest, x);
    // The starting register is already inside the lane, so the tables begin at zero here. For a
    // length of 200 the 64-byte loop runs twice and 8 tail bytes remain for the outer call.
    return crc_tables(crc_tables(0, rest, 16), p, length);
}

bool
have_clmul()
{
    // The CPU is asked once, on first use. This answer must guard each call of crc_clmul, whose
    // instructions are enabled by its target attribute and may not exist on the running machine.
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return yes;
}
#endif

}  // namespace

uint32_t
utl_calc_crc32(const void* data, size_t length)
{
    const uint8_t* p = (const uint8_t*)data;
    if (p == nullptr) {
        return 0;
    }
#if defined(__x86_64__)
    // 128 bytes satisfy the 64 that crc_clmul requires and give its four-lane loop at least one
    // round.
    if (length >= 128 && have_clmul()) {
        return crc_clmul(0xFFFFFFFFu, p, length) ^ 0xFFFFFFFFu;
    }
#endif
    return crc_tables(0xFFFFFFFFu, p, length) ^ 0xFFFFFFFFu;
}

uint32_t
utl_hash_get_bkdr_fold(const void* bytes, uint32_t length)
{
    const uint8_t* p = (const uint8_t*)bytes;
    uint32_t h = 16777619u;
    for (uint32_t i = 0; i < length; i++) {
        // XOR comes before the multiplication, which wraps modulo 2^32; swapping the two changes
        // each non-empty result.
        h = (h ^ p[i]) * 16777619u;
    }
    return h ^ 0x62946a4fu;
}

uint64_t
utl_murmurhash64a(const void* bytes, uint32_t length, uint32_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    const int r = 47;
    const uint8_t* p = (const uint8_t*)bytes;
    uint64_t h = (uint64_t)seed ^ ((uint64_t)length * m);

    uint32_t blocks = length / 8;
    for (uint32_t i = 0; i < blocks; i++, p += 8) {
        uint64_t k = (uint64_t)load_le32(p) | (uint64_t)load_le32(p + 4) << 32;
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    uint32_t tail = length & 7;
    if (tail != 0) {
        for (uint32_t i = tail; i-- > 0;) {
            // The 1 to 7 left-over bytes enter as a little-endian number: with a tail of 3 they
            // are shifted by 0, 8 and 16 bits.
            h ^= (uint64_t)p[i] << (8 * i);
        }
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

// A plain sum of upper-cased bytes, so order does not matter: "ab" and "BA" both give 65 + 66 =
// 131. A byte of 0xFF counts as -1 and lowers the sum, modulo 2^32.
uint32_t
hash_get_fold_ex(const char* bytes, uint32_t length)
{
    uint32_t fold = 0;
    if (bytes == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < length; i++) {
        signed char c = (signed char)bytes[i];
        if (c >= 'a' && c <= 'z') {
            c = (signed char)(c - ('a' - 'A'));
        }
        /* Signed bytes: the stored check word of encrypted values was made this way. */
        fold += (uint32_t)(int32_t)c;
    }
    return fold;
}

uint32_t
xq_hash_get_fold(const char* text)
{
    return text == nullptr ? 0 : hash_get_fold_ex(text, (uint32_t)strlen(text));
}
